/*
 * Tests the platform helpers. They cover Ukrainian date and number formats, parsing date text,
 * case-insensitive comparison, day serials and Windows colour values. They also cover resolving
 * stored program paths, the filter reported by the save dialog through a replaceable handler, and
 * a path that does not exist. programPaths sets the process-wide program dir, and
 * saveDialogReportsItsFilter sets the process-wide file dialog handler; each resets its setting
 * before it ends.
 */
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/wincolor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;

class TstPlatform : public QObject
{
    Q_OBJECT

private slots:
    void ukrainianFormats()
    {
        // The test runs under LC_ALL=uk_UA.UTF-8, as the program at a point does.
        QCOMPARE(Formats::locale().language(), QLocale::Ukrainian);
        QCOMPARE(Formats::shortDateFormat(), u"dd.MM.yyyy"_s);
        QCOMPARE(Formats::decimalSeparator(), QLatin1Char(','));
        QCOMPARE(Formats::dateToText(QDate(2008, 2, 1)), u"01.02.2008"_s);
        QCOMPARE(Formats::dateTimeToText(QDateTime(QDate(2008, 2, 1), QTime(9, 5, 7))), u"01.02.2008 09:05:07"_s);
        // A midnight time prints the date alone.
        QCOMPARE(Formats::dateTimeToText(QDateTime(QDate(2008, 2, 1), QTime(0, 0))), u"01.02.2008"_s);
    }

    void floatToText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Comma separator, no trailing zeros, exponent form like "1E20", and at most 15
        // significant digits. 1.1f as a double prints as 1,10000002384186, and 999999999999999.9
        // rounds to 1E15. 0.00001 is the smallest value shown in fixed form, while 0.000001
        // becomes 1E-6.
        QTest::newRow("fraction") << 12.5 << u"12,5"_s;
        QTest::newRow("tenth") << 0.1 << u"0,1"_s;
        QTest::newRow("whole") << 1234567.0 << u"1234567"_s;
        QTest::newRow("negative") << -3.25 << u"-3,25"_s;
        QTest::newRow("huge") << 1e20 << u"1E20"_s;
        QTest::newRow("float noise") << double(1.1f) << u"1,10000002384186"_s;
        QTest::newRow("rounds up to 1E15") << 999999999999999.9 << u"1E15"_s;
        QTest::newRow("smallest fixed") << 0.00001 << u"0,00001"_s;
        QTest::newRow("small") << 0.000001 << u"1E-6"_s;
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
        QTest::newRow("date") << u"01.02.2008"_s << QDateTime(QDate(2008, 2, 1), QTime(0, 0));
        // Parsing accepts single-digit parts and two-digit years (08 gives 2008); an impossible
        // day, other text or empty text gives a null QDateTime.
        QTest::newRow("short parts") << u"1.2.2008"_s << QDateTime(QDate(2008, 2, 1), QTime(0, 0));
        QTest::newRow("with time") << u"01.02.2008 13:14:15"_s << QDateTime(QDate(2008, 2, 1), QTime(13, 14, 15));
        QTest::newRow("two-digit year") << u"01.02.08"_s << QDateTime(QDate(2008, 2, 1), QTime(0, 0));
        QTest::newRow("no such day") << u"31.02.2008"_s << QDateTime();
        QTest::newRow("not a date") << u"abc"_s << QDateTime();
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
        QCOMPARE(Formats::compareText(u"ґанок"_s, u"ҐАНОК"_s), 0);
        // г sorts before ґ regardless of case.
        QVERIFY(Formats::compareText(u"Гора"_s, u"ґанок"_s) < 0); // г before ґ
        QVERIFY(Formats::compareText(u"ЄВА"_s, u"жук"_s) < 0);
    }

    void daySerials_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QDateTime>("dateTime");
        // The serial counts days from 30 Dec 1899 and its fraction is the time of day. 39448.5 is
        // 1 Jan 2008 at 12:00, and -1.25 is one day back plus 6 hours, 29 Dec 1899 at 06:00.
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
        // Each row is checked both ways, so the two conversions must invert each other.
        QCOMPARE(toDaySerial(dateTime), serial);
    }

    void winColors()
    {
        // A Windows colour keeps red in the low byte and blue in the third: 0x00FF8000 gives red
        // 0, green 0x80, blue 0xFF.
        QCOMPARE(fromWinColor(0x000000FF), QColor(255, 0, 0));
        QCOMPARE(fromWinColor(0x00FF8000), QColor(0, 0x80, 0xFF));
        QCOMPARE(toWinColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    }

    void programPaths_data()
    {
        QTest::addColumn<QString>("written");
        // Backslashes, different letter case and a missing leading separator must all resolve to
        // the file as spelled on disk.
        QTest::newRow("as stored") << u"\\Source\\X.frf"_s;
        QTest::newRow("other case") << u"\\source\\x.FRF"_s;
        QTest::newRow("no leading slash") << u"SOURCE/x.frf"_s;
    }
    void programPaths()
    {
        QFETCH(QString, written);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(u"Source"_s));
        QFile f(dir.path() + u"/Source/X.frf"_s);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The program dir is process-wide, so it is reset after the comparison.
        setProgramDir(dir.path());
        QCOMPARE(resolveProgramPath(written), dir.path() + u"/Source/X.frf"_s);
        setProgramDir({});
    }

    // The save dialog tells which filter was chosen; a handler that gives only
    // a path gets the filter a dialog would have shown for it.
    void saveDialogReportsItsFilter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("answeredFilter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chosen") << u"/tmp/list.txt"_s << u"DBF (*.dbf)"_s << u"DBF (*.dbf)"_s;
        QTest::newRow("by extension") << u"/tmp/list.TXT"_s << QString() << u"Text File (*.txt)"_s;
        QTest::newRow("second pattern") << u"/tmp/list.text"_s << QString() << u"Text File (*.txt *.text)"_s;
        QTest::newRow("no extension") << u"/tmp/list"_s << QString() << u"DBF (*.dbf)"_s;
        QTest::newRow("cancelled") << QString() << QString() << QString();
    }
    void saveDialogReportsItsFilter()
    {
        QFETCH(QString, path);
        QFETCH(QString, answeredFilter);
        QFETCH(QString, expected);
        // The handler answers with the path only when it receives exactly these filters, so
        // passing on the wrong filter string shows up as a cancelled dialog.
        QString filters = u"DBF (*.dbf);;Text File (*.txt);;Memory grid data (*.mgd)"_s;
        if (QTest::currentDataTag() == QByteArray("second pattern"))
            filters = u"DBF (*.dbf);;Text File (*.txt *.text)"_s;
        setFileDialogHandler([&](const FileDialogRequest &r) {
            return FileDialogAnswer(r.filter == filters ? path : QString(), answeredFilter);
        });
        // Starts non-empty so the test can see it overwritten, including with an empty string on
        // cancel.
        QString chosen = u"untouched"_s;
        QCOMPARE(getSaveFileName(nullptr, u"Зберегти"_s, {}, filters, &chosen), path);
        setFileDialogHandler({});
        QCOMPARE(chosen, expected);
    }

    void missingPathKeepsItsSpelling()
    {
        QTemporaryDir dir;
        // Nothing exists under the directory, so the path keeps its spelling and only its
        // backslashes become slashes.
        QCOMPARE(resolvePath(dir.path(), u"\\update\\RPortal_installer.exe"_s),
                 dir.path() + u"/update/RPortal_installer.exe"_s);
    }
};

QTEST_GUILESS_MAIN(TstPlatform)
#include "tst_platform.moc"
