/*
 * Hands the path to the installed handler when one is set, otherwise to QDesktopServices as a
 * local file URL.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace rp {

namespace {
std::function<bool(const QString &)> g_opener;
}

bool openWithDesktop(const QString &path)
{
    if (g_opener)
        return g_opener(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setDesktopOpener(std::function<bool(const QString &)> opener)
{
    g_opener = std::move(opener);
}

} // namespace rp
