/*
 * Tests FtpClient against FTP servers on the test host: two running servers on ports 4041 and
 * 4042, plus a Python server started by a test on its own port for the broken and frozen cases.
 * initTestCase writes three files into the documents server's directory so a mask has a neighbour
 * to reject. Tests cover login, size, download with progress, a missing file, listing by mask, a
 * transfer cut half-way and a server stopped with SIGSTOP. After a download, whether it succeeded
 * or failed, no "<target>.part" file may remain. After a failure, lastError must not be empty.
 */
#include "platform/ftp.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

using namespace rp;

namespace {

// Settings are given by position: host, port, user, password and a flag; login_data changes the
// password and the port of a copy.
FtpSettings updateServer()
{
    return {test::serverHost(), 4041, u"ftp_rportal_update"_s, u"kelmo7"_s, true};
}

FtpSettings documentsServer()
{
    return {test::serverHost(), 4042, u"ftp_rportal_user"_s, u"vurat4"_s, true};
}

// Gives an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstFtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Pictures of one order on the documents server, and a neighbour that
        // only a careless mask would take.
        const QString docs = test::stateDir() + u"/ftp/documents/"_s;
        // 7002_1.jpg is the neighbour that mask "7001*" must not return.
        for (const char *name : {"7001_1.jpg", "7001_2.jpg", "7002_1.jpg"}) {
            QFile f(docs + QString::fromLatin1(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("jpeg");
        }
    }

    void login_data()
    {
        QTest::addColumn<FtpSettings>("settings");
        QTest::addColumn<bool>("connects");
        QTest::newRow("update server") << updateServer() << true;
        QTest::newRow("documents server") << documentsServer() << true;
        // Each failing row copies the update server's settings and changes one field: the
        // password, or port 4049 where nothing listens.
        FtpSettings wrong = updateServer();
        wrong.password = u"wrong"_s;
        QTest::newRow("wrong password") << wrong << false;
        FtpSettings closed = updateServer();
        closed.port = 4049;
        QTest::newRow("nothing listens") << closed << false;
    }
    void login()
    {
        QFETCH(FtpSettings, settings);
        QFETCH(bool, connects);
        FtpClient ftp(settings);
        // connect(), isConnected() and an empty lastError() must all agree with the expected
        // outcome.
        QCOMPARE(ftp.connect(), connects);
        QCOMPARE(ftp.isConnected(), connects);
        QCOMPARE(ftp.lastError().isEmpty(), connects);
    }

    void sizeAndDownloadWithProgress()
    {
        FtpClient ftp(updateServer());
        QVERIFY(ftp.connect());
        const QByteArray expected = readAll(QStringLiteral(RP_SOURCE_DIR "/server/ftp/RPortal_installer.exe"));
        // Without this check, two empty arrays would compare equal and the test would pass for
        // nothing.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ftp.size(u"RPortal_installer.exe"_s), qint64(expected.size()));

        QTemporaryDir dir;
        const QString target = dir.path() + u"/update/RPortal_installer.exe"_s;
        QFile old(target);
        QList<qint64> seen;
        // The progress callback records each received count and returns true to continue; the last
        // count must equal the full file size.
        QVERIFY2(ftp.download(u"RPortal_installer.exe"_s, target,
                              [&](qint64 received, qint64) { seen << received; return true; }),
                 qPrintable(ftp.lastError()));
        QCOMPARE(readAll(target), expected);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), qint64(expected.size()));
        QVERIFY(!QFile::exists(target + u".part"_s));
    }

    void missingFile()
    {
        FtpClient ftp(updateServer());
        QVERIFY(ftp.connect());
        // size() gives -1 for a file the server does not have.
        QCOMPARE(ftp.size(u"no_such_file.exe"_s), qint64(-1));
        QTemporaryDir dir;
        const QString target = dir.path() + u"/x.exe"_s;
        QVERIFY(!ftp.download(u"no_such_file.exe"_s, target));
        QVERIFY(!ftp.lastError().isEmpty());
        // A failed download creates neither the target nor its .part file.
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + u".part"_s));
    }

    void listWithMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one order") << u"7001*"_s << QStringList{u"7001_1.jpg"_s, u"7001_2.jpg"_s};
        QTest::newRow("no match") << u"999999*"_s << QStringList{};
    }
    void listWithMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, names);
        FtpClient ftp(documentsServer());
        QVERIFY(ftp.connect());
        QStringList got = ftp.list(mask);
        // Sorted because the test does not rely on the server's listing order.
        got.sort();
        QCOMPARE(got, names);
        QVERIFY(ftp.lastError().isEmpty());
    }

    // A transfer that breaks half-way must leave the earlier file untouched
    // and report the failure.
    void brokenTransferKeepsTheOldFile()
    {
        QTemporaryDir served;
        // A 2 MiB file served with a --rate limit, so the transfer is still running when the
        // callback passes 100000 bytes.
        QByteArray big(2 * 1024 * 1024, 'x');
        {
            QFile f(served.path() + u"/big.bin"_s);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(big);
        }
        QProcess server;
        server.start(u"/usr/bin/python3"_s,
                     {QStringLiteral(RP_SOURCE_DIR "/server/ftp_server.py"), u"--host"_s, test::serverHost(),
                      u"--port"_s, u"4048"_s, u"--user"_s, u"u"_s,
                      u"--password"_s, u"p"_s, u"--dir"_s, served.path(),
                      u"--rate"_s, u"200000"_s});
        QVERIFY(server.waitForReadyRead(10000));
        // Connects only after the server prints its READY line.
        QVERIFY(server.readLine().startsWith("READY"));

        QTemporaryDir dir;
        const QString target = dir.path() + u"/big.bin"_s;
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The earlier file holds "old", and must still hold exactly that after the failed
            // download.
            f.write("old");
        }
        FtpClient ftp({test::serverHost(), 4048, u"u"_s, u"p"_s, true});
        QVERIFY(ftp.connect());
        const bool ok = ftp.download(u"big.bin"_s, target, [&](qint64 received, qint64) {
            // Kills the server once; the state check keeps later progress calls from killing it
            // again.
            if (received > 100000 && server.state() == QProcess::Running)
                server.kill();
            return true;
        });
        server.waitForFinished();
        QVERIFY(!ok);
        QVERIFY(!ftp.lastError().isEmpty());
        QCOMPARE(readAll(target), QByteArray("old"));
        QVERIFY(!QFile::exists(target + u".part"_s));
    }

    // A server that accepts the connection and then says nothing: the
    // connect timeout ends the login, and the waiting callback can end it
    // sooner.
    void frozenServer()
    {
        QTemporaryDir served;
        QProcess server;
        server.start(u"/usr/bin/python3"_s,
                     {QStringLiteral(RP_SOURCE_DIR "/server/ftp_server.py"), u"--host"_s, test::serverHost(),
                      u"--port"_s, u"4047"_s, u"--user"_s, u"u"_s, u"--password"_s, u"p"_s, u"--dir"_s, served.path()});
        // SIGSTOP after the server is ready: the kernel still accepts connections on its socket,
        // but no greeting arrives.
        QVERIFY(server.waitForReadyRead(10000));
        ::kill(pid_t(server.processId()), SIGSTOP);

        FtpSettings settings{test::serverHost(), 4047, u"u"_s, u"p"_s, true};
        // With a 2-second timeout, the connect must fail well within 6000 ms; aborted() staying
        // false marks it as a timeout, not a stop by the callback.
        settings.connectTimeout = 2;
        QElapsedTimer t;
        t.start();
        FtpClient timedOut(settings);
        QVERIFY(!timedOut.connect());
        QVERIFY(!timedOut.aborted());
        QVERIFY2(t.elapsed() < 6000, qPrintable(QString::number(t.elapsed())));

        settings.connectTimeout = 60;
        FtpClient stopped(settings);
        int calls = 0;
        // The callback returns true on the first call and false on the second (2 < 2 is false), so
        // connect aborts after two calls despite the 60-second timeout.
        stopped.setWaiting([&] { return ++calls < 2; });
        t.restart();
        QVERIFY(!stopped.connect());
        QVERIFY(stopped.aborted());
        QCOMPARE(calls, 2);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));

        ::kill(pid_t(server.processId()), SIGCONT);
        // Resumed first, then killed and reaped, so no stopped process outlives the test.
        server.kill();
        server.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TstFtp)
#include "tst_ftp.moc"
