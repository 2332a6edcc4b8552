/*
 * Controls one of the test run's fixture FTP servers and can put a Python FTP server of the test's
 * own on its port instead. stop() signals the fixture's server through the pid file under
 * stateDir() and waits up to ten seconds for its port to close; replace() calls it first, then
 * starts ftp_server.py with the same port and user. m_replaced records that the fixture is down,
 * so stop() acts only once and restore(), also run by the destructor, ends any replacement and
 * restarts the fixture servers with ftpservers.sh only when it was stopped.
 */
#include "tests/support/ftpstandin.h"

#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace rp::test {

namespace {

struct Kind
{
    QString name; // the launcher's name: its pid file and folder
    int port;
    QString user;
};

Kind kind(FtpStandIn::Server s)
{
    // Update listens on 4041 and Documents on 4042, each with a user of its own.
    return s == FtpStandIn::Update ? Kind{u"update"_s, 4041, u"ftp_rportal_update"_s}
                                   : Kind{u"documents"_s, 4042, u"ftp_rportal_user"_s};
}

// A port counts as open when a TCP connect to serverHost() on it succeeds; the socket is closed
// either way.
bool portOpen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, serverHost().toLatin1().constData(), &a.sin_addr);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return open;
}

} // namespace

FtpStandIn::FtpStandIn(Server server)
    : m_server(server)
{
}

FtpStandIn::~FtpStandIn()
{
    restore();
}

int FtpStandIn::port() const
{
    return kind(m_server).port;
}

QString FtpStandIn::folder() const
{
    return stateDir() + u"/ftp/"_s + kind(m_server).name + u'/';
}

qint64 FtpStandIn::fixturePid() const
{
    // A missing pid file, or one whose text does not parse, gives 0, which signal() ignores.
    QFile f(stateDir() + u"/ftp/"_s + kind(m_server).name + u".pid"_s);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

void FtpStandIn::signal(int sig)
{
    if (const qint64 pid = fixturePid(); pid > 0)
        ::kill(pid_t(pid), sig);
}

void FtpStandIn::stop()
{
    if (m_replaced)
        return;
    // Set before signalling, so a second stop() does nothing and the destructor still restarts the
    // fixture even when the check below fails.
    m_replaced = true;
    signal(SIGTERM);
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms, for at most 10 s, letting events run in between.
    while (portOpen(port()) && t.elapsed() < 10000)
        QTest::qWait(50);
    QVERIFY(!portOpen(port()));
    // The launcher takes a pid it can still signal for a running server,
    // and a killed one may linger until it is reaped.
    QFile::remove(stateDir() + u"/ftp/"_s + kind(m_server).name + u".pid"_s);
}

void FtpStandIn::replace(const QString &password, int rate, const QString &dir)
{
    stop();
    m_other = std::make_unique<QProcess>();
    QStringList args{QStringLiteral(RP_SOURCE_DIR "/server/ftp_server.py"), u"--host"_s, serverHost(), u"--port"_s,
                     QString::number(port()), u"--user"_s, kind(m_server).user, u"--password"_s, password,
                     u"--dir"_s, dir.isEmpty() ? folder() : dir};
    // A rate of 0 or less adds no --rate, leaving transfers unlimited.
    if (rate > 0)
        args << u"--rate"_s << QString::number(rate);
    m_other->start(u"/usr/bin/python3"_s, args);
    // The replacement must print a line starting with READY within 10 s before the test goes on.
    QVERIFY(m_other->waitForReadyRead(10000));
    QVERIFY(m_other->readLine().startsWith("READY"));
}

void FtpStandIn::killReplacement()
{
    if (m_other && m_other->state() == QProcess::Running) {
        m_other->kill();
        m_other->waitForFinished();
    }
}

void FtpStandIn::stopReplacement()
{
    if (m_other && m_other->state() == QProcess::Running) {
        m_other->terminate();
        m_other->waitForFinished();
    }
}

void FtpStandIn::restore()
{
    killReplacement();
    // The process object is dropped even when it had already ended.
    m_other.reset();
    if (!m_replaced)
        return;
    m_replaced = false;
    // Blocks until the script returns.
    QProcess::execute(u"bash"_s, {QStringLiteral(RP_SOURCE_DIR "/server/ftpservers.sh"), u"start"_s, u"--state"_s,
                                  stateDir(), u"--host"_s, serverHost()});
}

} // namespace rp::test
