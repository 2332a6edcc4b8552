#include "platform/ftp.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace rp;

namespace {

FtpSettings updateServer()
{
    return {test::serverHost(), 4041, QStringLiteral("ftp_rportal_update"), QStringLiteral("kelmo7"), true};
}

FtpSettings documentsServer()
{
    return {test::serverHost(), 4042, QStringLiteral("ftp_rportal_user"), QStringLiteral("vurat4"), true};
}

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
        const QString docs = test::stateDir() + QStringLiteral("/ftp/documents/");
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
        FtpSettings wrong = updateServer();
        wrong.password = QStringLiteral("wrong");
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
        QCOMPARE(ftp.connect(), connects);
        QCOMPARE(ftp.isConnected(), connects);
        QCOMPARE(ftp.lastError().isEmpty(), connects);
    }

    void sizeAndDownloadWithProgress()
    {
        FtpClient ftp(updateServer());
        QVERIFY(ftp.connect());
        const QByteArray expected = readAll(QStringLiteral(RP_SOURCE_DIR "/server/ftp/RPortal_installer.exe"));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(ftp.size(QStringLiteral("RPortal_installer.exe")), qint64(expected.size()));

        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/update/RPortal_installer.exe");
        QFile old(target);
        QList<qint64> seen;
        QVERIFY2(ftp.download(QStringLiteral("RPortal_installer.exe"), target,
                              [&](qint64 received, qint64) { seen << received; return true; }),
                 qPrintable(ftp.lastError()));
        QCOMPARE(readAll(target), expected);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), qint64(expected.size()));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    }

    void missingFile()
    {
        FtpClient ftp(updateServer());
        QVERIFY(ftp.connect());
        QCOMPARE(ftp.size(QStringLiteral("no_such_file.exe")), qint64(-1));
        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/x.exe");
        QVERIFY(!ftp.download(QStringLiteral("no_such_file.exe"), target));
        QVERIFY(!ftp.lastError().isEmpty());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    }

    void listWithMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one order") << QStringLiteral("7001*") << QStringList{QStringLiteral("7001_1.jpg"), QStringLiteral("7001_2.jpg")};
        QTest::newRow("no match") << QStringLiteral("999999*") << QStringList{};
    }
    void listWithMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, names);
        FtpClient ftp(documentsServer());
        QVERIFY(ftp.connect());
        QStringList got = ftp.list(mask);
        got.sort();
        QCOMPARE(got, names);
        QVERIFY(ftp.lastError().isEmpty());
    }

    // A transfer that breaks half-way must leave the earlier file untouched
    // and report the failure.
    void brokenTransferKeepsTheOldFile()
    {
        QTemporaryDir served;
        QByteArray big(2 * 1024 * 1024, 'x');
        {
            QFile f(served.path() + QStringLiteral("/big.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(big);
        }
        QProcess server;
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(RP_SOURCE_DIR "/server/ftp_server.py"), QStringLiteral("--host"), test::serverHost(),
                      QStringLiteral("--port"), QStringLiteral("4048"), QStringLiteral("--user"), QStringLiteral("u"),
                      QStringLiteral("--password"), QStringLiteral("p"), QStringLiteral("--dir"), served.path(),
                      QStringLiteral("--rate"), QStringLiteral("200000")});
        QVERIFY(server.waitForReadyRead(10000));
        QVERIFY(server.readLine().startsWith("READY"));

        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/big.bin");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
        }
        FtpClient ftp({test::serverHost(), 4048, QStringLiteral("u"), QStringLiteral("p"), true});
        QVERIFY(ftp.connect());
        const bool ok = ftp.download(QStringLiteral("big.bin"), target, [&](qint64 received, qint64) {
            if (received > 100000 && server.state() == QProcess::Running)
                server.kill();
            return true;
        });
        server.waitForFinished();
        QVERIFY(!ok);
        QVERIFY(!ftp.lastError().isEmpty());
        QCOMPARE(readAll(target), QByteArray("old"));
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
    }
};

QTEST_GUILESS_MAIN(TstFtp)
#include "tst_ftp.moc"
