#pragma once

#include <QString>

#include <functional>

namespace rp {

// Opens a file in the program the desktop associates with its type (the
// spreadsheet program for .xlsx and .ods). False when none could be started.
bool openWithDesktop(const QString &path);
// Tests install a handler that records the path instead; an empty handler
// restores the desktop.
void setDesktopOpener(std::function<bool(const QString &path)> opener);

} // namespace rp
