// The documents a preview keeps: a PDF and the prepared report under the
// user's data folder, per order, list or user, named by template and time
// and never written over; the window that lists them and reopens them; a
// folder that cannot be written still lets the preview open.

#include "counter/counterwindows.h"
#include "counter/priyomf.h"
#include "counter/vydachaf.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/spisokform.h"
#include "lists/viewspisokform.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "reports/archive.h"
#include "reports/archivewindow.h"
#include "session/usercontext.h"
#include "tests/counter/counterfixture.h"
#include "tests/lists/listfixture.h"
#include "tests/reportengine/enginetest.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace rp;

// Registers ArchiveKind with Qt's meta-type system, so that folders_data can declare it as a QTest
// column and folders can read it back with QFETCH.
Q_DECLARE_METATYPE(rp::ArchiveKind)

namespace {

// What a report shows, page by page.
QList<QStringList> pageTexts(const report::PreparedReport &r)
{
    // Only the text of each item is kept, page by page and in item order; rectangles and other
    // item fields are left out, so a reopened report counts as the printed one when its texts
    // match.
    QList<QStringList> out;
    for (const report::PreparedPage &p : r.pages) {
        QStringList texts;
        for (const report::PreparedItem &item : p.items)
            texts << item.text;
        out << texts;
    }
    return out;
}

// A report of one page holding one item at a fixed rectangle; neverWrittenOver reads back that
// first item's text to tell which kept document is which.
report::PreparedReport smallReport(const QString &text)
{
    report::PreparedReport r;
    report::PreparedPage page;
    report::PreparedItem item;
    item.rect = QRectF(10, 10, 100, 10);
    item.text = text;
    page.items << item;
    r.pages << page;
    return r;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so to a caller it looks the same as an
    // empty file; neverWrittenOver uses this to check that the first PDF keeps its bytes after
    // later keeps.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The list view's act of a list, as its print button runs it.
void printList(const QString &number)
{
    // Opens the list view for the given number, loads its rows and prints, the same steps as the
    // print button; whatever gets archived lands under the data folder that init or the test has
    // set.
    TViewSpisokForm f(nullptr, number, u"1"_s);
    f.LoadList();
    f.Print();
}

} // namespace

class TstArchive : public QObject
{
    Q_OBJECT

    counter::test::RowsOfThisRun m_rows;
    // One temporary data folder for the whole suite; init points the user data folder back at it
    // before every test, so documents kept by one test are still present in later tests of the
    // same run.
    QTemporaryDir m_data;
    // Created afresh in init and dropped in cleanup, so each test sees only the messages it caused
    // itself.
    std::unique_ptr<test::MessageRecorder> m_messages;
    // Counts previews and keeps the last report shown; init resets it, so each test's counts start
    // at zero.
    counter::test::Previews m_previews;
    QStringList m_opened; // what the desktop was asked to open

    // Builds a place under the logged-in user's database code, which initTestCase checks is
    // positive after the login.
    ArchivePlace place(ArchiveKind kind, const QString &number) const
    {
        return {kind, userContext().DB_COD, number};
    }

private slots:
    void initTestCase()
    {
        // The documents are drawn in this font; its coverage of code point 0x0407 is checked once,
        // before any PDF text is compared.
        QVERIFY(QFontMetrics(QFont(u"DejaVu Sans"_s)).inFontUcs4(0x0407));
        QVERIFY(m_data.isValid());
        counter::test::loginAs(u"DEMO"_s, u"demo123"_s);
        QVERIFY(userContext().DB_COD > 0);
        // Opening a path on the desktop is replaced by recording it in m_opened and reporting
        // success, so the folder button can be checked without launching anything; cleanupTestCase
        // removes the opener.
        setDesktopOpener([this](const QString &path) {
            m_opened << path;
            return true;
        });
        // Two lists of one day: the second never gets a document.
        listtest::List l;
        // Both lists share 2011-04-10 09:00, so in listActKept one search limited to that day
        // finds both of them.
        l.data = QDateTime(QDate(2011, 4, 10), QTime(9, 0));
        l.number = 8710001;
        const qint64 list = listtest::insertList(l);
        // The second line's number is what listActKept looks for in the list act's PDF.
        listtest::insertLine(list, 8710101, u"Nokia 6300"_s, 120);
        listtest::insertLine(list, 8710102, u"Nokia 3310"_s, 80.5);
        l.number = 8710002;
        // Same date and fields with a new number and no lines; it is never printed, so its
        // documents menu entry must stay disabled.
        listtest::insertList(l);
    }
    void init()
    {
        // Set again before each test, because folders and unwritableFolder point the data folder
        // elsewhere.
        setUserDataDir(m_data.path());
        m_messages = std::make_unique<test::MessageRecorder>();
        m_previews.reset();
        m_opened.clear();
    }
    void cleanup()
    {
        // Undoes per-test settings: the modal handler, the message recorder and the frozen clock
        // that listActKept sets.
        counter::setModalHandler({});
        m_messages.reset();
        Clock::freezeAt({});
    }
    void cleanupTestCase()
    {
        setDesktopOpener({});
        setUserDataDir({});
        db::Connection::main().close();
    }

    // A folder per database, kind and number; a number that is not made of
    // digits names no folder and nothing is written for it.
    void folders_data()
    {
        QTest::addColumn<ArchiveKind>("kind");
        QTest::addColumn<qint64>("database");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("folder"); // under the data folder; empty: refused
        // The folder is database code, then a folder for the kind, then the number, all under the
        // data folder: an order with number 1234 in database 1 goes to 1/orders/1234.
        QTest::newRow("order") << ArchiveKind::Order << qint64(1) << u"1234"_s << u"1/orders/1234"_s;
        // Leading zeros are dropped, so "0084" and "84" share the folder 7/lists/84.
        QTest::newRow("list, leading zeros") << ArchiveKind::List << qint64(7) << u"0084"_s << u"7/lists/84"_s;
        // Blanks around the number are trimmed before the check.
        QTest::newRow("user, blanks around") << ArchiveKind::Statistics << qint64(1) << u" 15 "_s
                                             << u"1/statistics/15"_s;
        // From here every row is refused: letters, a path step, a slash, an empty text and a minus
        // sign all leave no folder.
        QTest::newRow("letters") << ArchiveKind::Order << qint64(1) << u"12a"_s << QString();
        QTest::newRow("a way up") << ArchiveKind::Order << qint64(1) << u"../5"_s << QString();
        QTest::newRow("a subfolder") << ArchiveKind::List << qint64(1) << u"5/6"_s << QString();
        QTest::newRow("empty") << ArchiveKind::Order << qint64(1) << QString() << QString();
        QTest::newRow("negative") << ArchiveKind::Order << qint64(1) << u"-5"_s << QString();
        // Digits of another script are refused, although Unicode counts them as digits.
        QTest::newRow("other digits") << ArchiveKind::Order << qint64(1) << u"١٢"_s << QString();
        // Nineteen digits are refused, though the value would still fit in a qint64.
        QTest::newRow("too long") << ArchiveKind::Order << qint64(1) << u"1234567890123456789"_s << QString();
    }
    void folders()
    {
        QFETCH(ArchiveKind, kind);
        QFETCH(qint64, database);
        QFETCH(QString, number);
        QFETCH(QString, folder);
        // Each row gets its own temporary folder, so the check that nothing was written sees only
        // this row's effects.
        QTemporaryDir data;
        setUserDataDir(data.path());
        const ArchivePlace where{kind, database, number};
        QString error;
        // folder() gives the absolute path for a valid place and an empty string for a refused
        // one, with the reason in error.
        QCOMPARE(DocumentArchive::folder(where, &error), folder.isEmpty() ? QString() : data.filePath(folder));
        QString written;
        // The template path uses backslashes; only its base name "zvit" reaches the file names,
        // followed by the time as yyyy-MM-dd_hh-mm-ss.
        const bool kept = DocumentArchive::keep(smallReport(u"x"_s), u"\\Source\\zvit.frf"_s, where,
                                                QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), &written, &error);
        QCOMPARE(kept, !folder.isEmpty());
        if (folder.isEmpty()) {
            // A refusal must name the number it refused, and the data folder must stay empty.
            QVERIFY2(error.contains(number), qPrintable(error));
            QCOMPARE(QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        } else {
            // Each kept document is a pair with one stem: the PDF and the .rpr prepared report.
            QCOMPARE(QDir(data.filePath(folder)).entryList(QDir::Files),
                     (QStringList{u"zvit_2026-01-02_03-04-05.pdf"_s, u"zvit_2026-01-02_03-04-05.rpr"_s}));
        }
    }

    // The files are written after keep() returns: a write that fails then
    // leaves neither file and tells its reason once, on the GUI thread.
    void writeFailingLaterLeavesNothing()
    {
        const ArchivePlace order = place(ArchiveKind::Order, u"556"_s);
        QString folder, error;
        QStringList reasons;
        // keep() returns true even for a report with no pages, because the writing happens after
        // it returns; the last argument receives the reason of a write that fails later.
        QVERIFY(DocumentArchive::keep(report::PreparedReport(), u"gartalon.frf"_s, order, QDateTime(QDate(2026, 3, 1), QTime(9, 0)),
                                      &folder, &error, [&reasons](const QString &reason) { reasons << reason; }));
        // Waits for the pending write; the reason is then delivered through the event loop, which
        // QTRY_COMPARE keeps spinning until it arrives.
        DocumentArchive::waitForWrites();
        QTRY_COMPARE(reasons, QStringList{u"Звіт не має сторінок"_s});
        // Order 556 is used only here, so a false hasDocuments shows that the failed write left
        // nothing behind.
        QVERIFY(!DocumentArchive::hasDocuments(order));
        QCOMPARE(QDir(DocumentArchive::folder(order)).entryList(QDir::Files), QStringList());
    }

    // Two documents of one template in one second both stay; the list puts
    // the newest first, the later of the same second before the earlier.
    void neverWrittenOver()
    {
        // Order 555 belongs to this test alone, so hasDocuments is false before the first keep.
        const ArchivePlace order = place(ArchiveKind::Order, u"555"_s);
        const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0, 0));
        QVERIFY(!DocumentArchive::hasDocuments(order));
        QString folder, error;
        QVERIFY(DocumentArchive::keep(smallReport(u"перший"_s), u"gartalon.frf"_s, order, t0, &folder, &error));
        // After one keep, documents() has a single entry, the first PDF.
        const QString first = DocumentArchive::documents(order).first().pdf;
        const QByteArray firstBytes = contents(first);
        // Same template and same second as the first: the second file gets the suffix _2 rather
        // than replacing the first, whose bytes are then checked unchanged.
        QVERIFY(DocumentArchive::keep(smallReport(u"другий"_s), u"gartalon.frf"_s, order, t0, &folder, &error));
        QVERIFY(DocumentArchive::keep(smallReport(u"третій"_s), u"vydacha.frf"_s, order, t0.addSecs(1), &folder, &error));
        QVERIFY(DocumentArchive::hasDocuments(order));
        QCOMPARE(contents(first), firstBytes);

        const QList<ArchivedDocument> docs = DocumentArchive::documents(order);
        QStringList names, texts, templates;
        for (const ArchivedDocument &d : docs) {
            names << QFileInfo(d.pdf).fileName();
            templates << d.templateName;
            report::PreparedReport r;
            // Each prepared report is loaded back and its one item's text is looked for in its
            // PDF, which pairs every PDF with its own .rpr.
            QVERIFY2(r.load(d.prepared, &error), qPrintable(error));
            texts << r.pages.first().items.first().text;
            QVERIFY(report::test::pdfText(d.pdf).contains(texts.last()));
        }
        // The newest time comes first (10:00:01), then within 10:00:00 the _2 file before the one
        // without a suffix.
        QCOMPARE(names, (QStringList{u"vydacha_2026-03-01_10-00-01.pdf"_s, u"gartalon_2026-03-01_10-00-00_2.pdf"_s,
                                     u"gartalon_2026-03-01_10-00-00.pdf"_s}));
        QCOMPARE(templates, (QStringList{u"vydacha"_s, u"gartalon"_s, u"gartalon"_s}));
        QCOMPARE(texts, (QStringList{u"третій"_s, u"другий"_s, u"перший"_s}));
        QCOMPARE(docs.first().time, t0.addSecs(1));
    }

    // A real intake save: its receipt is kept under the order's number, as a
    // PDF that holds the number and a prepared report that the documents
    // window reopens with the same pages.
    void intakeSaveKept()
    {
        counter::test::TestRegister reg;
        counter::TPriyomF w;
        counter::test::showActive(&w);
        counter::test::typeInto(w.e_ime, counter::test::freshImei(u"356789"_s));
        counter::test::pressKey(Qt::Key_Return);
        counter::test::typeInto(w.e_client, u"Дем'янчук Ігор"_s);
        counter::test::typeInto(w.e_telefon, u"0671234567"_s);
        counter::test::typeInto(w.m_adres, u"м. Київ"_s);
        counter::test::typeInto(w.m_nespravnist, u"Не вмикається"_s);
        w.clb_complect->item(0)->setCheckState(Qt::Checked);
        // Read before saving: the number the window shows is the order whose folder must receive
        // the receipt.
        const QString number = w.e_n_nakl->text();
        QTest::mouseClick(w.b_ok, Qt::LeftButton);
        // Any message here would mean the save or the keep complained.
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        QCOMPARE(m_previews.count, 1);
        const report::PreparedReport printed = m_previews.shown;

        const ArchivePlace order = place(ArchiveKind::Order, number);
        const QList<ArchivedDocument> docs = DocumentArchive::documents(order);
        QCOMPARE(docs.size(), 1);
        QCOMPARE(QFileInfo(docs.first().pdf).absolutePath(),
                 m_data.filePath(u"%1/orders/%2"_s.arg(userContext().DB_COD).arg(number)));
        QCOMPARE(docs.first().templateName, u"gartalon"_s);
        QVERIFY(report::test::pdfText(docs.first().pdf).contains(number));

        // The title passed in gets " №" and the order number appended.
        TArchiveForm form(nullptr, order, u"Документи замовлення"_s);
        counter::test::showActive(&form);
        QCOMPARE(form.windowTitle(), u"Документи замовлення №"_s + number);
        QCOMPARE(form.View->topLevelItemCount(), 1);
        // Column 1 shows a readable title for the document, not the template name gartalon.
        QCOMPARE(form.View->topLevelItem(0)->text(1), u"Квитанція про прийом"_s);
        form.View->setFocus();
        // Return on the list reopens the selected document from its prepared report, which counts
        // as the second preview.
        QTest::keyClick(form.View, Qt::Key_Return);
        QCOMPARE(m_previews.count, 2);
        QCOMPARE(m_previews.shown.pages.size(), printed.pages.size());
        QCOMPARE(pageTexts(m_previews.shown), pageTexts(printed));

        QVERIFY(form.b_folder->isEnabled());
        QTest::mouseClick(form.b_folder, Qt::LeftButton);
        // The folder button hands the order's folder to the desktop opener installed in
        // initTestCase.
        QCOMPARE(m_opened, QStringList{DocumentArchive::folder(order)});
    }

    // The issue window's document goes to its order's folder, beside the
    // receipt.
    void issueActKept()
    {
        counter::test::TestRegister reg;
        // An operation stored directly in a state the issue window accepts; its number names the
        // order folder the document must go to.
        const counter::test::Stored s = counter::test::insertOperation(
            {.imei = counter::test::freshImei(u"356789"_s), .model = 2, .state = 2, .isExecr = 1, .isExecv = 1,
             .sumav = 150.5, .data = QDateTime(QDate(2026, 2, 3), QTime(11, 5))});
        auto w = counter::test::openSelected<counter::Tvydachaf>(reg, s.number);
        QVERIFY(w);
        // F8 makes the issue window preview its document, which is kept at the same time.
        counter::test::pressKey(Qt::Key_F8);
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));
        QCOMPARE(m_previews.count, 1);
        const QList<ArchivedDocument> docs =
            DocumentArchive::documents(place(ArchiveKind::Order, QString::number(s.number)));
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs.first().templateName, u"dovidka"_s);
        QVERIFY(report::test::pdfText(docs.first().pdf).contains(QString::number(s.number)));
    }

    // A list's act, printed twice, keeps both; the lists window's menu offers
    // "Документи списку" only for a list that has documents, and reopens the
    // newest with the same pages.
    void listActKept()
    {
        listtest::ActFolder acts;
        const ArchivePlace list = place(ArchiveKind::List, u"8710001"_s);
        // Freezing the clock gives the two prints distinct names, 08:00:00 and 08:05:00; the later
        // one comes first in documents().
        Clock::freezeAt(QDateTime(QDate(2026, 4, 1), QTime(8, 0, 0)));
        printList(u"8710001"_s);
        Clock::freezeAt(QDateTime(QDate(2026, 4, 1), QTime(8, 5, 0)));
        printList(u"8710001"_s);
        QCOMPARE(m_previews.count, 2);
        const report::PreparedReport printed = m_previews.shown;
        QVERIFY2(m_messages->texts().isEmpty(), qPrintable(m_messages->texts().join(u'\n')));

        const QList<ArchivedDocument> docs = DocumentArchive::documents(list);
        QCOMPARE(docs.size(), 2);
        QCOMPARE(QFileInfo(docs.first().pdf).fileName(), u"akt_priyom_pered_2026-04-01_08-05-00.pdf"_s);
        const QString text = report::test::pdfText(docs.first().pdf);
        // The act must show the list number and the number of its second line.
        QVERIFY2(text.contains(u"8710001"_s) && text.contains(u"8710102"_s), qPrintable(text));

        TSpisokForm f;
        // Both bounds of the period are the day of the two lists, given as a day serial.
        f.e_data->Value()->SetAsDate(toDaySerial(QDate(2011, 4, 10)));
        f.e_data2->Value()->SetAsDate(toDaySerial(QDate(2011, 4, 10)));
        f.PeriodSearch();
        // Gives the row as 1-based, as SetRow takes it, or -1 when the number is not in the search
        // result.
        auto rowOf = [&](const QString &number) {
            for (int r = 0; r < f.View->Data().RowCount(); ++r)
                if (f.View->Data().ValueByName(u"n_nakl"_s, r)->AsString() == number)
                    return r + 1;
            return -1;
        };
        QVERIFY(rowOf(u"8710002"_s) > 0);
        f.View->SetRow(rowOf(u"8710002"_s));
        // Emitting aboutToShow runs the menu's enabling code without opening the menu.
        emit f.PopupMenu1->aboutToShow();
        QVERIFY(!f.mi_documents->isEnabled());
        f.View->SetRow(rowOf(u"8710001"_s));
        emit f.PopupMenu1->aboutToShow();
        QVERIFY(f.mi_documents->isEnabled());

        QString title;
        int rows = 0;
        // Set before trigger because the documents window is modal: the checks run inside its
        // loop, and reject ends it so that trigger returns.
        test::whenModal<TArchiveForm>([&](TArchiveForm *form) {
            title = form->windowTitle();
            rows = form->View->topLevelItemCount();
            test::keepPicture(form, u"archive_list_documents"_s);
            form->View->setFocus();
            // Enter on the list reopens the newest document, the third preview of this test.
            QTest::keyClick(form->View, Qt::Key_Enter);
            form->reject();
        });
        f.mi_documents->trigger();
        QCOMPARE(title, u"Документи списку №8710001"_s);
        QCOMPARE(rows, 2);
        QCOMPARE(m_previews.count, 3);
        QCOMPARE(pageTexts(m_previews.shown), pageTexts(printed));
    }

    // A folder that cannot be written: the act is shown all the same, and a
    // warning names the folder and the reason.
    void unwritableFolder_data()
    {
        QTest::addColumn<QString>("blocked"); // a file where a folder should be; empty: the data folder
        QTest::newRow("the data folder") << QString();
        // %1 becomes the database code; a plain file at this path blocks the creation of the
        // list's folder.
        QTest::newRow("the list's folder") << u"%1/lists/8710001"_s;
    }
    void unwritableFolder()
    {
        QFETCH(QString, blocked);
        listtest::ActFolder acts;
        QTemporaryDir data;
        const QString database = QString::number(userContext().DB_COD);
        const QString root = data.filePath(u"data"_s);
        // Creates the parents of the blocking file so that the file itself can be written there.
        QVERIFY(blocked.isEmpty() || QDir().mkpath(QFileInfo(root + u'/' + blocked.arg(database)).absolutePath()));
        // With an empty row the file takes the place of the data folder itself.
        QFile file(blocked.isEmpty() ? root : root + u'/' + blocked.arg(database));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        setUserDataDir(root);

        printList(u"8710001"_s);
        QCOMPARE(m_previews.count, 1);
        QVERIFY(!m_previews.shown.pages.isEmpty());
        // Exactly one message, the warning, while the preview is still counted above.
        QCOMPARE(m_messages->messages().size(), 1);
        const MessageRequest &m = m_messages->messages().first();
        QCOMPARE(m.caption, u"Увага"_s);
        QCOMPARE(m.icon, MsgIcon::Warning);
        // The expected folder in native separators, the form in which the warning quotes it.
        const QString folder = QDir::toNativeSeparators(
            QDir::cleanPath(root + u'/' + database + u"/lists/8710001"_s));
        QVERIFY2(m.text.contains(folder) && m.text.contains(u"не вдалося створити папку"_s), qPrintable(m.text));
        // Nothing is kept for the list when its folder cannot be made.
        QVERIFY(!DocumentArchive::hasDocuments(place(ArchiveKind::List, u"8710001"_s)));
    }
};

QTEST_MAIN(TstArchive)
#include "tst_archive.moc"
