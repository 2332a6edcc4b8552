#pragma once

// A benchmark's private servers: a Firebird server of its own
// (server/fbserver.sh) on a loopback address and in a state folder that no
// other run uses, and, for a benchmark that downloads, an FTP documents
// server beside it. Whatever was started is stopped when this goes out of
// scope, however the run ends.
//
//   rp::bench::PrivateServer server(QStringLiteral(RP_BENCH_STATE), rp::bench::PrivateServer::host(u"127.0.0.18"_s));
//   if (!server.start({rp::bench::PrivateServer::sourceFile(u"server/demo/data.sql"_s)})
//       || !server.generate({u"--models"_s, u"50000"_s}))
//       return 1;
//
// The including benchmark defines RP_SOURCE_DIR, the checkout's folder.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>

#ifndef RP_SOURCE_DIR
#error "a benchmark with a private server defines RP_SOURCE_DIR"
#endif

namespace rp::bench {

class PrivateServer
{
public:
    // RP_BENCH_HOST when set, else the benchmark's own address.
    static QString host(const QString &defaultAddress)
    {
        const QString h = qEnvironmentVariable("RP_BENCH_HOST");
        return h.isEmpty() ? defaultAddress : h;
    }

    // A file of the checkout, by its path there ("server/demo/data.sql").
    static QString sourceFile(const QString &path) { return QStringLiteral(RP_SOURCE_DIR "/") + path; }

    PrivateServer(QString state, QString host) : m_state(std::move(state)), m_host(std::move(host)) {}
    ~PrivateServer() { stop(); }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    const QString &host() const { return m_host; }
    const QString &state() const { return m_state; }

    // Starts the Firebird server; a running one is left alone, unless fresh.
    // A missing database is made from the schema and the data scripts, and
    // fresh makes it again even when it is there.
    bool start(const QStringList &data = {}, bool fresh = false)
    {
        QStringList args{QStringLiteral("start"), QStringLiteral("--state"), m_state, QStringLiteral("--host"), m_host};
        for (const QString &script : data)
            args << QStringLiteral("--data") << script;
        if (fresh)
            args << QStringLiteral("--fresh");
        // Before the launcher runs: a start that fails halfway may leave a server behind.
        m_database = true;
        return launch(args, 600000);
    }

    // tools/gendata on the server with these further options; its progress
    // shows as it goes, and the generator's own work bounds its time.
    bool generate(const QStringList &options) const
    {
        const QStringList args =
            QStringList{QStringLiteral("--host"), m_host, QStringLiteral("--state"), m_state} + options;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/gendata"), args);
        return finished(p, -1, QStringLiteral("gendata ") + args.join(u' '));
    }

    // The client's documents FTP server (port 4042) serving folder.
    bool startDocuments(const QString &folder)
    {
        m_documents.start(QStringLiteral("/usr/bin/python3"),
                          {sourceFile(QStringLiteral("server/ftp_server.py")), QStringLiteral("--host"), m_host,
                           QStringLiteral("--port"), QStringLiteral("4042"), QStringLiteral("--user"),
                           QStringLiteral("ftp_rportal_user"), QStringLiteral("--password"), QStringLiteral("vurat4"),
                           QStringLiteral("--dir"), folder});
        if (m_documents.waitForReadyRead(10000) && m_documents.readLine().startsWith("READY"))
            return true;
        std::fprintf(stderr, "the FTP server on %s:4042 did not start\n", qPrintable(m_host));
        return false;
    }

    // The owner's password, which the launcher keeps with the state; empty
    // when it cannot be read.
    QString sysdbaPassword() const
    {
        QFile f(m_state + QStringLiteral("/firebird/sysdba.password"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
    }

    void stop()
    {
        if (m_documents.state() != QProcess::NotRunning) {
            m_documents.terminate();
            m_documents.waitForFinished(5000);
        }
        if (m_database)
            launch({QStringLiteral("stop"), QStringLiteral("--state"), m_state}, 60000);
        m_database = false;
    }

private:
    bool launch(const QStringList &args, int timeoutMs) const
    {
        QProcess p;
        // Its complaints show at once; what it says when all is well is not
        // the benchmark's output, and is shown only with a failure.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), QStringList{sourceFile(QStringLiteral("server/fbserver.sh"))} + args);
        return finished(p, timeoutMs, QStringLiteral("fbserver.sh ") + args.join(u' '));
    }

    static bool finished(QProcess &p, int timeoutMs, const QString &what)
    {
        if (p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        const QString why = p.error() == QProcess::UnknownError ? QStringLiteral("exit code %1").arg(p.exitCode())
                                                                 : p.errorString();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
        std::fprintf(stderr, "%s failed (%s)\n%s", qPrintable(what), qPrintable(why), p.readAllStandardOutput().constData());
        return false;
    }

    QString m_state;
    QString m_host;
    bool m_database = false;
    QProcess m_documents;
};

} // namespace rp::bench
