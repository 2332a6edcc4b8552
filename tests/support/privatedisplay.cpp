/*
 * Starts Xvfb in a forked child and learns the display it took through a pipe passed with
 * -displayfd; m_pid and m_display then hold the process and ":N". The destructor ends it with
 * SIGTERM and waits for it; kill() uses SIGKILL and also removes the lock and socket files it
 * leaves. xdotool() and windowName() run those tools as child processes with DISPLAY set to
 * m_display, so both depend on the constructor having found a display.
 */
#include "tests/support/privatedisplay.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace rp::test {

PrivateDisplay::PrivateDisplay()
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // The write end's number as text, made before fork so the child only passes it on.
    const QByteArray fd = QByteArray::number(fds[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The child's standard streams go to /dev/null so Xvfb's output never mixes with the
        // test's.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // Xvfb writes the display number it took into fds[1] once it listens.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Fork failed: m_pid stays -1 and display() stays empty.
    if (pid < 0) {
        ::close(fds[0]);
        return;
    }
    m_pid = pid;
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    // Reads one byte at a time up to a newline; each wait for data is bounded at 15 s, and end of
    // file or an error ends the loop, as when Xvfb exits without writing.
    while (!number.endsWith('\n') && ::poll(&p, 1, 15000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    ::close(fds[0]);
    // Nothing read means Xvfb reported no display, so the child is killed and display() stays
    // empty.
    if (number.trimmed().isEmpty()) {
        kill();
        return;
    }
    // A reported "99\n" becomes ":99".
    m_display = u":"_s + QString::fromLatin1(number.trimmed());
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

void PrivateDisplay::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    if (!m_display.isEmpty()) {
        // A killed server leaves its lock and socket behind.
        const QString n = m_display.mid(1);
        QFile::remove(u"/tmp/.X%1-lock"_s.arg(n));
        QFile::remove(u"/tmp/.X11-unix/X%1"_s.arg(n));
    }
}

QString PrivateDisplay::xdotool(const QStringList &arguments, int timeoutMs) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, m_display);
    p.setProcessEnvironment(env);
    p.start(u"xdotool"_s, arguments);
    // A tool that outlives the timeout is killed and reaped, and "" returned.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()).trimmed() : QString();
}

QString PrivateDisplay::windowName(unsigned long window) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, m_display);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s); // xprop escapes what the locale cannot show
    p.setProcessEnvironment(env);
    p.start(u"xprop"_s, {u"-id"_s, QString::number(window), u"_NET_WM_NAME"_s});
    if (!p.waitForFinished(10000))
        return {};
    // _NET_WM_NAME(UTF8_STRING) = "Caption"
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // For _NET_WM_NAME(UTF8_STRING) = "a \"b\"", mid drops the outer quotes and the replacements
    // unescape the rest to a "b"; output without a closing quote at its end, as when the property
    // is absent, gives "".
    const qsizetype first = out.indexOf(u'"');
    if (first < 0 || !out.endsWith(u'"'))
        return {};
    QString name = out.mid(first + 1, out.size() - first - 2);
    name.replace(u"\\\""_s, u"\""_s).replace(u"\\\\"_s, u"\\"_s);
    return name;
}

} // namespace rp::test
