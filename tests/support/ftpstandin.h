#pragma once

// One of the test run's FTP servers (update or documents), and another
// program in its place for the cases that need a broken, throttled or
// refusing server. The fixture's server is started again when the stand-in
// goes, so the suites after a test find it as they expect.

#include <QProcess>
#include <QString>

#include <memory>

namespace rp::test {

class FtpStandIn
{
public:
    enum Server { Update, Documents };
    explicit FtpStandIn(Server server);
    ~FtpStandIn();
    FtpStandIn(const FtpStandIn &) = delete;
    FtpStandIn &operator=(const FtpStandIn &) = delete;

    int port() const;
    // The folder the fixture's server serves.
    QString folder() const;

    qint64 fixturePid() const;
    void signal(int sig); // to the fixture's server
    // Stops the fixture's server and waits until its port is closed.
    void stop();
    // Another server on the port: a user's password, a folder (the
    // fixture's when empty) and a transfer rate (bytes per second, 0 =
    // unlimited).
    void replace(const QString &password, int rate, const QString &folder = {});
    // Ends the stand-in at once, as a server that dies mid-transfer.
    void killReplacement();
    // Stops the stand-in as an administrator stops a server (SIGTERM).
    void stopReplacement();
    // The fixture's server again.
    void restore();

private:
    Server m_server;
    bool m_replaced = false;
    std::unique_ptr<QProcess> m_other;
};

} // namespace rp::test
