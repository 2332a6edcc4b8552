#pragma once

class QLabel;
class QProgressBar;
class QWidget;

// Fetches the installer from the update server into "update" beside the
// program, showing its progress in the given status line and progress bar.
// False (and a status saying so) when the server cannot be reached, refuses
// the login or the transfer fails; then no file is replaced.
bool downloadInstaller(QLabel *status, QProgressBar *gauge);

// Starts the downloaded installer and ends the program. When the installer
// cannot be started, the user is told so, the program goes on and the
// result is false.
bool startInstaller();

// The menu's "Перевірити оновлення": says whether a newer version exists; if
// one does, where to get it, and then ends the program.
void checkForUpdate(QWidget *parent);
