/*
 * Opens counter windows modally and registers their openers in the session's window links.
 * execModal runs a dialog's own loop, unless a handler was installed with setModalHandler; in that
 * case the handler gets the dialog instead.
 */
#include "counter/counterwindows.h"

#include "counter/priyomf.h"
#include "counter/updateprf.h"
#include "counter/vydachaf.h"
#include "session/windowlinks.h"

#include <QDialog>

namespace rp::counter {

namespace {
// Empty until setModalHandler is called; passing an empty function there restores exec.
std::function<void(QDialog &)> g_modal;
}

void execModal(QDialog &dialog)
{
    if (g_modal)
        g_modal(dialog);
    else
        dialog.exec();
}

void setModalHandler(std::function<void(QDialog &)> handler)
{
    g_modal = std::move(handler);
}

void showIntake(QWidget *parent)
{
    TPriyomF intake(parent);
    intake.exec();
}

void registerWindows()
{
    session::WindowLinks &links = session::windowLinks();
    links.ShowIntake = showIntake;
    links.ShowIntakeEdit = showIntakeEdit;
    links.ShowIssue = showIssue;
}

} // namespace rp::counter
