#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace rp::test {

// An X server of the test's own (Xvfb, on the first free display number),
// for what only a real window system shows: captions as the window system
// gets them, the program's end when the display goes away, keyboard input to
// a running program. Needs no application object, so a test can start it
// before its own QApplication connects to it.
class PrivateDisplay
{
public:
    PrivateDisplay();  // started; display() is empty when Xvfb could not start
    ~PrivateDisplay(); // stopped
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;

    QString display() const { return m_display; } // ":N"
    bool isRunning() const { return m_pid > 0; }
    // The display goes away at once, as when the X server dies.
    void kill();

    // Runs xdotool on this display; its output, trimmed ("" after a failure).
    QString xdotool(const QStringList &arguments, int timeoutMs = 10000) const;
    // The caption a window shows on this display (_NET_WM_NAME, UTF-8).
    QString windowName(unsigned long window) const;

private:
    pid_t m_pid = -1;
    QString m_display;
};

} // namespace rp::test
