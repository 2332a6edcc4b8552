#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/paths.h"
#include "platform/wincolor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace rp;

class TstPlatform : public QObject
{
    Q_OBJECT

private slots:
    void ukrainianFormats()
    {
        // The test runs under LC_ALL=uk_UA.UTF-8, as the program at a point does.
        QCOMPARE(Formats::locale().language(), QLocale::Ukrainian);
        QCOMPARE(Formats::shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(Formats::decimalSeparator(), QLatin1Char(','));
        QCOMPARE(Formats::dateToText(QDate(2008, 2, 1)), QStringLiteral("01.02.2008"));
        QCOMPARE(Formats::dateTimeToText(QDateTime(QDate(2008, 2, 1), QTime(9, 5, 7))), QStringLiteral("01.02.2008 09:05:07"));
        QCOMPARE(Formats::dateTimeToText(QDateTime(QDate(2008, 2, 1), QTime(0, 0))), QStringLiteral("01.02.2008"));
    }

    void floatToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("fraction") << 12.5 << QStringLiteral("12,5");
        QTest::newRow("tenth") << 0.1 << QStringLiteral("0,1");
        QTest::newRow("whole") << 1234567.0 << QStringLiteral("1234567");
        QTest::newRow("negative") << -3.25 << QStringLiteral("-3,25");
        QTest::newRow("huge") << 1e20 << QStringLiteral("1E20");
        QTest::newRow("float noise") << double(1.1f) << QStringLiteral("1,10000002384186");
        QTest::newRow("rounds up to 1E15") << 999999999999999.9 << QStringLiteral("1E15");
        QTest::newRow("smallest fixed") << 0.00001 << QStringLiteral("0,00001");
        QTest::newRow("small") << 0.000001 << QStringLiteral("1E-6");
    }
    void floatToText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Formats::floatToText(value), text);
    }

    void textToDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        QTest::newRow("date") << QStringLiteral("01.02.2008") << QDateTime(QDate(2008, 2, 1), QTime(0, 0));
        QTest::newRow("short parts") << QStringLiteral("1.2.2008") << QDateTime(QDate(2008, 2, 1), QTime(0, 0));
        QTest::newRow("with time") << QStringLiteral("01.02.2008 13:14:15") << QDateTime(QDate(2008, 2, 1), QTime(13, 14, 15));
        QTest::newRow("two-digit year") << QStringLiteral("01.02.08") << QDateTime(QDate(2008, 2, 1), QTime(0, 0));
        QTest::newRow("no such day") << QStringLiteral("31.02.2008") << QDateTime();
        QTest::newRow("not a date") << QStringLiteral("abc") << QDateTime();
        QTest::newRow("empty") << QString() << QDateTime();
    }
    void textToDateTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QCOMPARE(Formats::textToDateTime(text), expected);
    }

    void compareTextIgnoresCase()
    {
        QCOMPARE(Formats::compareText(QStringLiteral("ґанок"), QStringLiteral("ҐАНОК")), 0);
        QVERIFY(Formats::compareText(QStringLiteral("Гора"), QStringLiteral("ґанок")) < 0); // г before ґ
        QVERIFY(Formats::compareText(QStringLiteral("ЄВА"), QStringLiteral("жук")) < 0);
    }

    void daySerials_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::newRow("epoch") << 0.0 << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("1 Jan 2008") << 39448.0 << QDateTime(QDate(2008, 1, 1), QTime(0, 0));
        QTest::newRow("noon") << 39448.5 << QDateTime(QDate(2008, 1, 1), QTime(12, 0));
        QTest::newRow("before epoch") << -1.25 << QDateTime(QDate(1899, 12, 29), QTime(6, 0));
    }
    void daySerials()
    {
        QFETCH(double, serial);
        QFETCH(QDateTime, dateTime);
        QCOMPARE(fromDaySerial(serial), dateTime);
        QCOMPARE(toDaySerial(dateTime), serial);
    }

    void winColors()
    {
        QCOMPARE(fromWinColor(0x000000FF), QColor(255, 0, 0));
        QCOMPARE(fromWinColor(0x00FF8000), QColor(0, 0x80, 0xFF));
        QCOMPARE(toWinColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    }

    void programPaths_data()
    {
        QTest::addColumn<QString>("written");
        QTest::newRow("as stored") << QStringLiteral("\\Source\\X.frf");
        QTest::newRow("other case") << QStringLiteral("\\source\\x.FRF");
        QTest::newRow("no leading slash") << QStringLiteral("SOURCE/x.frf");
    }
    void programPaths()
    {
        QFETCH(QString, written);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Source")));
        QFile f(dir.path() + QStringLiteral("/Source/X.frf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        setProgramDir(dir.path());
        QCOMPARE(resolveProgramPath(written), dir.path() + QStringLiteral("/Source/X.frf"));
        setProgramDir({});
    }

    void missingPathKeepsItsSpelling()
    {
        QTemporaryDir dir;
        QCOMPARE(resolvePath(dir.path(), QStringLiteral("\\update\\RPortal_installer.exe")),
                 dir.path() + QStringLiteral("/update/RPortal_installer.exe"));
    }
};

QTEST_GUILESS_MAIN(TstPlatform)
#include "tst_platform.moc"
