/*
 * Drives a PreviewWindow through its named actions over a three-page report, checking navigation,
 * zoom, search, saving, opening, PDF export, help and closing. setUp replaces the window's message
 * and file-dialog services with lambdas. Messages go into m_messages, and every dialog answers
 * m_fileAnswer, so a test sets that answer before it fires a file action. Each test builds its own
 * window and calls setUp first.
 */
#include "tests/reportengine/enginetest.h"

#include "reports/engine/previewwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace rp::report;
using namespace rp::report::test;

namespace {

// Seven rows over three A5 pages; every row says which it is.
PreparedReport threePages()
{
    ReportTemplate t;
    ErrorDetails e;
    // A5's 210 less two margins of 10 leaves 190, room for three 60-high bands, so seven records
    // fall as 3, 3 and 1 per page; the search test's page numbers rely on that split.
    t.loadFromData("<report title=\"Акт\"><page size=\"A5\" margins=\"10\">"
                   "<band type=\"masterData\" height=\"60\" dataset=\"d\"><text x=\"0\" y=\"0\" w=\"100\" h=\"10\">рядок [LINE#]</text></band>"
                   "</page></report>", &e);
    ReportEngine engine;
    engine.setTemplate(t);
    CountingDataset ds(7);
    engine.addDataset(u"d"_s, &ds);
    PreparedReport r;
    engine.prepare(&r, &e);
    return r;
}

} // namespace

class TstPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Texts passed to the message service, in order; setUp clears them for each window.
    QStringList m_messages;
    // The answer every file dialog gives; an empty answer is how a test cancels a dialog.
    QString m_fileAnswer;

    void setUp(PreviewWindow &w)
    {
        m_messages.clear();
        PreviewWindow::Services s;
        s.message = [this](const QString &text, bool) { m_messages << text; };
        s.saveFileName = [this](const QString &, const QString &) { return m_fileAnswer; };
        s.openFileName = [this](const QString &, const QString &) { return m_fileAnswer; };
        w.setServices(s);
        w.setReport(threePages());
        w.resize(800, 700);
        w.show();
        // Waits until the window is shown, so the scroll viewport has its final size before the
        // zoom test measures it.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

    // A missing action fails the test through QVERIFY2, which returns only from this helper; the
    // calling test goes on after the failure is recorded.
    static void trigger(PreviewWindow &w, const char *name)
    {
        auto *a = w.findChild<QAction *>(QString::fromLatin1(name));
        QVERIFY2(a, name);
        a->trigger();
    }

private slots:
    void navigation()
    {
        PreviewWindow w;
        setUp(w);
        QCOMPARE(w.pageCount(), 3);
        QCOMPARE(w.findChild<QLabel *>(u"pageCount"_s)->text(), u" з 3 "_s);
        trigger(w, "actNext");
        QCOMPARE(w.currentPage(), 1);
        trigger(w, "actLast");
        QCOMPARE(w.currentPage(), 2);
        trigger(w, "actNext"); // stays on the last page
        QCOMPARE(w.currentPage(), 2);
        // The current page is zero-based while the spin box shows one-based numbers: index 2 reads
        // 3, and setting the spin to 2 selects index 1.
        QCOMPARE(w.findChild<QSpinBox *>(u"pageSpin"_s)->value(), 3);
        w.findChild<QSpinBox *>(u"pageSpin"_s)->setValue(2);
        QCOMPARE(w.currentPage(), 1);
        trigger(w, "actFirst");
        // Prev on the first page leaves it at 0, as Next does on the last.
        trigger(w, "actPrev");
        QCOMPARE(w.currentPage(), 0);
    }

    void zoom()
    {
        PreviewWindow w;
        setUp(w);
        auto *scroll = w.findChild<QScrollArea *>(u"pageScroll"_s);
        auto *view = scroll->widget();
        // Whole page must fit the viewport both ways; page width fills only the width, so it is
        // wider than the whole-page view yet no wider than the viewport.
        trigger(w, "actWholePage");
        QVERIFY(view->width() <= scroll->viewport()->width());
        QVERIFY(view->height() <= scroll->viewport()->height());
        const int whole = view->width();
        trigger(w, "actPageWidth");
        QVERIFY(view->width() <= scroll->viewport()->width());
        QVERIFY(view->width() > whole);
        // From 100%, one zoom-in step lands on 150 and two zoom-out steps land on 75.
        w.setZoomPercent(100);
        const int hundred = view->width();
        trigger(w, "actZoomIn");
        QCOMPARE(qRound(w.zoomFactor() * 100), 150);
        QVERIFY(view->width() > hundred);
        trigger(w, "actZoomOut");
        trigger(w, "actZoomOut");
        QCOMPARE(qRound(w.zoomFactor() * 100), 75);
    }

    void searchShowsEachHitInTurn()
    {
        PreviewWindow w;
        setUp(w);
        auto *edit = w.findChild<QLineEdit *>(u"searchEdit"_s);
        // Search ignores letter case: capitals find the lower-case text of row 7, on the third
        // page, index 2.
        edit->setText(u"РЯДОК 7"_s);
        trigger(w, "actFind");
        QCOMPARE(w.currentPage(), 2);
        QCOMPARE(w.hits().size(), 1);
        edit->setText(u"рядок"_s);
        // A new search text starts again at the first hit. Repeating the same text steps on, and
        // three more steps reach hit four, row 4, the first row of the second page.
        trigger(w, "actFind");
        QCOMPARE(w.hits().size(), 7);
        QCOMPARE(w.currentPage(), 0);
        for (int i = 0; i < 3; ++i)
            trigger(w, "actFind");
        QCOMPARE(w.currentPage(), 1); // the fourth hit
        edit->setText(u"немає такого"_s);
        trigger(w, "actFind");
        // A search with no hit shows exactly one message naming the text.
        QCOMPARE(m_messages, QStringList{u"Текст «немає такого» не знайдено"_s});
    }

    void saveOpenAndExport()
    {
        PreviewWindow w;
        setUp(w);
        m_fileAnswer = m_dir.filePath(u"акт"_s);
        // Save and PDF export add their own extensions to the name the dialog answers.
        trigger(w, "actSave");
        QVERIFY(QFile::exists(m_fileAnswer + u".rpr"_s));
        trigger(w, "actPdf");
        QVERIFY(pdfText(m_fileAnswer + u".pdf"_s).contains(u"рядок 7"_s));

        PreviewWindow other;
        setUp(other);
        // The second window starts empty, so the page count after opening proves the load.
        other.setReport({});
        m_fileAnswer = m_dir.filePath(u"акт.rpr"_s);
        trigger(other, "actOpen");
        QCOMPARE(other.pageCount(), 3);
        QCOMPARE(pageTexts(other.report().pages[2]), QStringList{u"рядок 7"_s});

        m_fileAnswer = m_dir.filePath(u"акт.pdf"_s);
        trigger(other, "actOpen");
        QCOMPARE(other.pageCount(), 3); // a PDF is no prepared report; nothing changes
        // The refusal of the PDF is the only message, because setUp for this window cleared the
        // first window's messages.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].contains(u"не є збереженим звітом"_s));

        // Cancelled dialogs do nothing.
        m_fileAnswer.clear();
        // With an empty answer the save does nothing and shows no message.
        trigger(other, "actSave");
        QCOMPARE(m_messages.size(), 1);
    }

    void helpAndClose()
    {
        PreviewWindow w;
        setUp(w);
        // Help opens as a visible child message box named previewHelp without blocking, so the
        // test can read it and close it.
        trigger(w, "actHelp");
        auto *help = w.findChild<QMessageBox *>(u"previewHelp"_s);
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(help->text().contains(u"Пошук"_s));
        help->close();
        trigger(w, "actClose");
        QVERIFY(!w.isVisible());
        // Closing hides the window and leaves the dialog result Rejected.
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
