/*
 * Holds the one repair window and the one approval window in QPointers. replace deletes the held
 * window and puts a new one with the given parent in its place.
 */
#include "register/repairwindows.h"

#include "register/pogodform.h"
#include "register/remontform.h"

#include <QPointer>

namespace rp::reestr {

namespace {
QPointer<TRemontForm> g_repair;
QPointer<TPogodForm> g_approval;

template <class Window>
Window *replace(QPointer<Window> &held, QWidget *parent)
{
    // A QPointer turns null once its window is destroyed elsewhere, and deleting null does
    // nothing, so no window is deleted twice.
    delete held.data();
    held = new Window(parent);
    return held;
}
} // namespace

void createRepairWindows(QWidget *mainWindow)
{
    replace(g_approval, mainWindow)->hide();
    replace(g_repair, mainWindow)->hide();
}

TRemontForm *newRepairWindow(QWidget *parent)
{
    return replace(g_repair, parent);
}

TPogodForm *newApprovalWindow(QWidget *parent)
{
    return replace(g_approval, parent);
}

} // namespace rp::reestr
