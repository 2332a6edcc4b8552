/*
 * Runs whole reports against template files written into a temporary program folder, checking what
 * reaches the preview and the message boxes. PreviewSpy replaces the modal preview with a handler
 * that counts shows and keeps the last prepared report, and a message recorder collects texts that
 * would have been shown. Each test writes its template, builds a Report, supplies values through
 * OnGetValue or datasets, and runs the template by a backslash program path. That path is resolved
 * under the folder set in init.
 */
#include "reports/engine/previewwindow.h"
#include "reports/report.h"
#include "session/tabledataset.h"
#include "tests/reportengine/enginetest.h"
#include "tests/support/testsupport.h"

#include "platform/messages.h"
#include "platform/paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::report::test;

namespace {

// Writes a file under the program folder of the test.
void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are made first, and a failed open aborts the run, so no test goes on with a
    // template that was never written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(content);
}

// What the preview would have shown; filled instead of a modal preview.
struct PreviewSpy
{
    int shown = 0;
    report::PreparedReport last;
    PreviewSpy()
    {
        // The handler stands in for showing the window: it counts the call and copies the prepared
        // report so its pages can be inspected after the run.
        report::PreviewWindow::setShowHandler([this](report::PreviewWindow &w) {
            ++shown;
            last = w.report();
        });
    }
    // The handler captures this, so it is cleared on destruction; a later run without a spy would
    // otherwise call into a destroyed object.
    ~PreviewSpy() { report::PreviewWindow::setShowHandler({}); }
    // value() yields a default page instead of failing when the requested page does not exist.
    QStringList texts(int page = 0) const { return pageTexts(last.pages.value(page)); }
};

// A window's table as the grid view will hold it: data rows, and a view
// whose row count includes the title row.
const QByteArray kStatsTemplate =
    "<report><page>\n"
    "<band type=\"masterData\" height=\"6\" dataset=\"InfoDataset\">\n"
    "<text x=\"0\" y=\"0\" w=\"40\" h=\"6\">[ext_type]</text>\n"
    "<text x=\"40\" y=\"0\" w=\"40\" h=\"6\">[ext_n_nakl]</text>\n"
    "</band>\n"
    "</page></report>\n";

} // namespace

class TstReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // removeRecursively deletes the folder itself, so it is made again; every test function
        // thus starts with an empty program folder.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        setProgramDir(m_dir.path());
    }

    void cleanupTestCase()
    {
        // Clears the program folder once all tests have run, since the temporary directory goes
        // away with the test object.
        setProgramDir({});
    }

    void missingTemplateStopsWithTheErrorReport()
    {
        test::MessageRecorder messages;
        PreviewSpy preview;
        Report report;
        // The backslash path maps to Source/zvit.frf under the program folder, as the expected
        // message shows; the failure is reported once and nothing is previewed.
        const bool ok = guarded([&] { runTemplate(report, u"\\Source\\zvit.frf"_s); });
        QVERIFY(!ok);
        QCOMPARE(messages.texts(), QStringList{u"Cannot open file "_s + m_dir.path() + u"/Source/zvit.frf"_s});
        QCOMPARE(preview.shown, 0);

        // A template loaded before does not print in place of the missing one.
        writeFile(m_dir.path() + u"/Source/dovidka.frf"_s,
                  "<report><page><band type=\"reportTitle\" height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">old</text></band></page></report>");
        // A failed load must drop the template loaded before it, so ShowReport then refuses with
        // its own message instead of printing the old form.
        report.LoadFromFile(resolveProgramPath(u"\\Source\\dovidka.frf"_s));
        QVERIFY_THROWS_EXCEPTION(ReportError, report.LoadFromFile(resolveProgramPath(u"\\Source\\zvit.frf"_s)));
        messages.clear();
        QVERIFY(!report.ShowReport());
        QCOMPARE(preview.shown, 0);
        QCOMPARE(messages.texts(), QStringList{u"Шаблон звіту не завантажено"_s});
    }

    void pathIgnoresLetterCase()
    {
        writeFile(m_dir.path() + u"/Source/ZVIT.frf"_s,
                  "<report><page><band type=\"reportTitle\" height=\"5\"><text x=\"0\" y=\"0\" w=\"50\" h=\"5\">ok</text></band></page></report>");
        PreviewSpy preview;
        Report report;
        // The file on disk is ZVIT.frf in Source, while the request uses lower-case source and
        // zvit, so the lookup must ignore letter case.
        QVERIFY(runTemplate(report, u"\\source\\zvit.frf"_s));
        QCOMPARE(preview.texts(), QStringList{u"ok"_s});
    }

    void templateChangedOnDiskPrintsItsNewForm()
    {
        const QString path = m_dir.path() + u"/Source/dovidka.frf"_s;
        auto form = [](const char *title) -> QByteArray {
            return QByteArray("<report><page><band type=\"reportTitle\" height=\"5\"><text x=\"0\" y=\"0\" w=\"90\" h=\"5\">")
                   + title + " [n_nakl]</text></band></page></report>";
        };
        PreviewSpy preview;
        Report report;
        report.OnGetValue = [](Report *, const QString &name, QVariant &v) {
            if (name == u"n_nakl")
                v = u"104578"_s;
        };
        // The same Report runs the path twice with the file rewritten in between, so the template
        // is read again on each run instead of being kept from the first.
        writeFile(path, form("Довідка"));
        QVERIFY(runTemplate(report, u"\\Source\\dovidka.frf"_s));
        QCOMPARE(preview.texts(), QStringList{u"Довідка 104578"_s});
        writeFile(path, form("Акт видачі"));
        QVERIFY(runTemplate(report, u"\\Source\\dovidka.frf"_s));
        QCOMPARE(preview.texts(), QStringList{u"Акт видачі 104578"_s});
    }

    // The statistics table of 3 rows prints 4 lines: the view counts its
    // title row, and the last record reads past the data, where the window
    // answers blanks.
    void tableOfThreeRowsPrintsFourLines()
    {
        writeFile(m_dir.path() + u"/Source/zvit.frf"_s, kStatsTemplate);
        grid::TMemoryGrid t;
        t.Columns().Add(u"n_nakl"_s, grid::vtString);
        t.Columns().Add(u"is_gar"_s, grid::vtInteger);
        t.SetRowCount(3);
        // Row 0 has is_gar 0, and rows 1 and 2 have 2 and 3, giving Платний and then Гарантійний
        // twice.
        for (int r = 0; r < 3; ++r) {
            t.ValueByName(u"n_nakl"_s, r)->SetAsString(QString::number(1001 + r));
            t.ValueByName(u"is_gar"_s, r)->SetAsInteger(r == 0 ? 0 : r + 1);
        }
        session::TableDataset dataset(u"InfoDataset"_s, t);
        Report report;
        report.AddDataset(&dataset);
        QStringList asked;
        // The fourth record reads an empty n_nakl, so ext_type is made empty too; four records
        // with two fields each make the eight names asked.
        report.OnGetValue = [&](Report *, const QString &name, QVariant &v) {
            asked << name;
            const QString n = dataset.ValueByName(u"n_nakl"_s)->AsString();
            if (name == u"ext_n_nakl")
                v = n;
            else if (name == u"ext_type")
                v = n.isEmpty() ? QString() : dataset.ValueByName(u"is_gar"_s)->AsInteger() != 0 ? u"Гарантійний"_s : u"Платний"_s;
        };
        PreviewSpy preview;
        QVERIFY(runTemplate(report, u"\\Source\\zvit.frf"_s));
        QCOMPARE(preview.texts(), (QStringList{u"Платний"_s, u"1001"_s, u"Гарантійний"_s, u"1002"_s, u"Гарантійний"_s,
                                               u"1003"_s, QString(), QString()}));
        QCOMPARE(asked.size(), 8);
        // The dataset's report row ends at 4 after the four printed records.
        QCOMPARE(dataset.ReportRow(), 4);
    }

    void preparationErrorShowsErrorBoxAndNoPreview()
    {
        // The template names a dataset this window does not own.
        writeFile(m_dir.path() + u"/Source/zvit.frf"_s, kStatsTemplate);
        test::MessageRecorder messages;
        PreviewSpy preview;
        Report report;
        // No dataset is added, so preparation fails. The position points at the end of the band's
        // start tag: <band and its three attributes fill 56 characters, giving 57.
        QVERIFY(!runTemplate(report, u"\\Source\\zvit.frf"_s));
        QCOMPARE(preview.shown, 0);
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages()[0].icon, MsgIcon::Error);
        QCOMPARE(messages.messages()[0].caption, u"Помилка"_s);
        QCOMPARE(messages.texts()[0], u"Набір даних «InfoDataset» не надано звіту (рядок 2, позиція 57)"_s);
    }

    void foreignTemplateIsRefused()
    {
        // The file holds binary bytes instead of XML, and it must be refused with the
        // not-a-template text before anything is previewed.
        writeFile(m_dir.path() + u"/Source/pic.frf"_s, QByteArray("\x15\x00\x00\x00TfrReport", 13));
        test::MessageRecorder messages;
        PreviewSpy preview;
        Report report;
        QVERIFY(!guarded([&] { runTemplate(report, u"\\source\\pic.frf"_s); }));
        QCOMPARE(preview.shown, 0);
        QVERIFY2(messages.texts().value(0).contains(u"не є шаблоном звіту цієї програми"_s), qPrintable(messages.texts().value(0)));
    }

    // The documents window's hook: only the object whose text, trimmed, is
    // "V" gets the downloaded picture.
    void pictureHookReplacesOnlyV()
    {
        QImage blue(8, 6, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QVERIFY(blue.save(m_dir.path() + u"/123_1.jpg"_s, "JPEG"));
        QImage green(5, 5, QImage::Format_RGB32);
        green.fill(Qt::green);
        QDir().mkpath(m_dir.path() + u"/Source"_s);
        QVERIFY(green.save(m_dir.path() + u"/Source/own.png"_s));
        writeFile(m_dir.path() + u"/Source/pic.frf"_s,
                  "<report><page><band type=\"reportTitle\" height=\"50\">"
                  "<picture x=\"0\" y=\"0\" w=\"40\" h=\"30\" file=\"own.png\">  V  </picture>"
                  "<picture x=\"50\" y=\"0\" w=\"40\" h=\"30\" file=\"own.png\">v</picture>"
                  "<picture x=\"100\" y=\"0\" w=\"40\" h=\"30\" file=\"own.png\">VV</picture>"
                  "</band></page></report>");
        QString picturePath = m_dir.path() + u"/123_1.jpg"_s;
        QStringList errors;
        PreviewSpy preview;
        Report report;
        report.LoadFromFile(resolveProgramPath(u"\\source\\pic.frf"_s));
        // picturePath is captured by reference, so changing it below takes effect on the next
        // ShowReport without reloading the template.
        report.OnPicture = pictureFileHook([&] { return picturePath; }, [&](const QString &e) { errors << e; });
        QVERIFY(report.ShowReport());
        const auto &items = preview.last.pages[0].items;
        // The downloaded JPEG is 8×6 and the template's own.png is 5×5, so the sizes tell which
        // image each object received.
        QCOMPARE(items[0].picture.size(), QSize(8, 6));
        QCOMPARE(items[1].picture.size(), QSize(5, 5));
        QCOMPARE(items[2].picture.size(), QSize(5, 5));
        QVERIFY(errors.isEmpty());

        // A file that is no JPEG leaves the object alone and is told.
        picturePath = m_dir.path() + u"/Source/pic.frf"_s;
        QVERIFY(report.ShowReport());
        // The hook now points at the template file itself; the error count of exactly one also
        // shows that the first run reported none.
        QCOMPARE(preview.last.pages[0].items[0].picture.size(), QSize(5, 5));
        QCOMPARE(errors.size(), 1);
    }
};

// With QApplication included, QTEST_MAIN creates the application object that the preview and image
// code run under.
QTEST_MAIN(TstReport)
#include "tst_report.moc"
