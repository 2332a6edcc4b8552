/*
 * Qt Test cases for the list window TSpisokForm: it is opened, searched by period and by number,
 * made to confirm a list and open a view, drawn, sorted, and opened from the main window.
 * initTestCase must run first. It logs in and inserts seven rows around a five-day period, keeping
 * the ids of the three that fall inside it in m_a, m_b and m_c. Each later test builds its own
 * window over those rows, or over rows set by hand in the grid's memory data. cleanupTestCase
 * drops the inserted rows through m_newRows and closes the main connection.
 */
#include "app/mainform.h"
#include "grid/view/mgview.h"
#include "grid/view/vaedit.h"
#include "lists/newspisokform.h"
#include "lists/spisokform.h"
#include "lists/viewspisokform.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "platform/formats.h"
#include "tests/lists/listfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace rp;
using namespace rp::grid;
using namespace listtest;

namespace {

// The period of the period tests: no other rows of the run fall into it.
const QDate kD1(2011, 3, 1);
// The period runs from 1 to 5 March 2011, both days included.
const QDate kD2(2011, 3, 5);

// Only writes both date fields as day serials; no search runs until the caller starts one.
void setPeriod(TSpisokForm &f, const QDate &first, const QDate &last)
{
    f.e_data->Value()->SetAsDate(toDaySerial(first));
    f.e_data2->Value()->SetAsDate(toDaySerial(last));
}

// Reads one named field from every row of the grid's memory data, as text, in the order the memory
// grid holds them; sorting changes that order.
QStringList column(TSpisokForm &f, const QString &name)
{
    QStringList out;
    for (int r = 0; r < f.View->Data().RowCount(); ++r)
        out << f.View->Data().ValueByName(name, r)->AsString();
    return out;
}

// Gives the zero-based data row of a list number, or -1 when it is absent. SetRow and the drawing
// calls take row 1 for data row 0, so callers add one.
int rowOf(TSpisokForm &f, qint32 number)
{
    return int(column(f, u"n_nakl"_s).indexOf(QString::number(number)));
}

// What the window's drawing requests answer for one cell.
struct Drawn
{
    QColor background = Qt::white;
    QList<QPair<QString, QColor>> pieces;
};
// Calls the view's colour and highlight-text handlers directly and collects what they report. The
// background starts white, so a handler that leaves it alone reads as white.
Drawn drawn(TMGView *v, int col, int row)
{
    Drawn d;
    v->OnGetCellColor(v, col, row, d.background);
    v->OnDrawHighlightText(v, col, row, [&](const QString &t, const QColor &c) { d.pieces.append({t, c}); }, Qt::black,
                           {}, false);
    return d;
}

// Opens the editor and selects its text so the typed digits replace any earlier number; Return
// then commits them.
void typeNumber(TVAEdit *edit, const QString &digits)
{
    edit->setFocus();
    edit->OpenEditor();
    edit->LineEditor()->selectAll();
    QTest::keyClicks(edit->LineEditor(), digits);
    QTest::keyClick(edit->LineEditor(), Qt::Key_Return);
}

} // namespace

class TstSpisokForm : public QObject
{
    Q_OBJECT

    std::optional<test::NewOperations> m_newRows;

    // Ids returned by insertList. The third one lies half a second before the end of D2 and checks
    // the upper bound.
    qint64 m_a = 0; // D1 00:00:00
    qint64 m_b = 0; // D2 23:59:59
    qint64 m_c = 0; // D2 23:59:59.5

private slots:
    void initTestCase()
    {
        // Must exist before the inserts so they can all be dropped in cleanupTestCase.
        m_newRows.emplace();
        login();
        List l;
        l.number = 8100001;
        l.data = QDateTime(kD1, QTime(0, 0));
        l.suma = 150.5;
        // The first instant of D1, so the lower bound is inclusive.
        m_a = insertList(l);
        l.number = 8100002;
        l.data = QDateTime(kD2, QTime(23, 59, 59));
        // Every field set here carries over to the later rows, because l is reused.
        l.optype = 3;
        l.suma = 1200;
        m_b = insertList(l);
        l.number = 8100003;
        l.data = QDateTime(kD2, QTime(23, 59, 59, 500));
        l.optype = 0;
        l.isExecr = 0;
        l.suma = 0;
        // The rows inserted after this one inherit optype 0, isExecr 0 and suma 0.
        m_c = insertList(l);
        // Outside: the day after, the day before, another point, an intake.
        l.number = 8100004;
        // 00:00:00 of the next day lies outside the period, and so does 23:59:59.9 of the day
        // before.
        l.data = QDateTime(kD2.addDays(1), QTime(0, 0));
        insertList(l);
        l.number = 8100005;
        l.data = QDateTime(kD1.addDays(-1), QTime(23, 59, 59, 900));
        insertList(l);
        l.number = 8100006;
        l.data = QDateTime(kD1, QTime(12, 0));
        // Inside the period, but for another point, so the window's search must leave it out.
        l.point = kOtherPoint;
        insertList(l);
        Intake i;
        i.number = 8100007;
        i.data = QDateTime(kD1, QTime(12, 0));
        // An intake with its own number in the period, which must never show up among lists.
        insertIntake(i);
    }
    void cleanupTestCase()
    {
        // Rows are dropped before the connection closes, since the drop needs it.
        m_newRows->drop();
        db::Connection::main().close();
    }

    void opensWithoutSearch()
    {
        TSpisokForm f;
        QCOMPARE(f.objectName(), u"SpisokForm"_s);
        QCOMPARE(f.windowTitle(), u"Списки / Рахунки / Відправка телефонів"_s);
        // Opening alone runs no search, so the table and the counter start at zero.
        QCOMPARE(f.View->Data().RowCount(), 0);
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 0"_s);
        const QDate today = Clock::now().date();
        // The default period runs from 30 days before the clock's today up to today.
        QCOMPARE(fromDaySerial(f.e_data->Value()->AsDate()).date(), today.addDays(-30));
        QCOMPARE(fromDaySerial(f.e_data2->Value()->AsDate()).date(), today);
        QCOMPARE(f.sb_search->toolTip(), u"Пошук по фільтру"_s);
        QCOMPARE(f.VAEdit1->Caption(), u"№ Накладної"_s);
        QCOMPARE(f.Button2->text(), u"Додати"_s);
        QStringList captions;
        // Captions are taken from column 1 on.
        for (int c = 1; c < f.View->ColCount(); ++c)
            captions << f.View->GridColumn(c)->Caption();
        QCOMPARE(captions, (QStringList{u"*"_s, u"№ накл."_s, u"Дата"_s, u"Клієнт"_s, u"Виконавець"_s, u"Сума"_s,
                                        u"Тип рахунку"_s}));
        // The window's entries come first, the grid's own after them.
        const QList<QAction *> actions = f.PopupMenu1->actions();
        // The window's three entries sit at positions 0 to 2 of the popup menu.
        QCOMPARE(actions.at(0)->text(), u"Переглянути вміст"_s);
        QCOMPARE(actions.at(1)->text(), u"Сформувати відправку"_s);
        QCOMPARE(actions.at(2)->text(), u"Підтвердити отримання"_s);
        // Of the grid's commands, filter and property stay visible, while delete_row and paste are
        // hidden.
        QVERIFY(f.View->CommandAction(u"filter"_s)->isVisible());
        QVERIFY(!f.View->CommandAction(u"delete_row"_s)->isVisible());
        QVERIFY(!f.View->CommandAction(u"paste"_s)->isVisible());
        QVERIFY(f.View->CommandAction(u"property"_s)->isVisible());
    }

    // The whole last day counts, up to 00:00:00 of the next one.
    void periodSearch()
    {
        TSpisokForm f;
        setPeriod(f, kD1, kD2);
        f.sb_search->click();
        // Only the three rows inside the period come back, in the server's order. The day-after,
        // day-before, other-point and intake rows are absent.
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8100001"_s, u"8100002"_s, u"8100003"_s}));
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 3"_s);
        QCOMPARE(column(f, u"id"_s), (QStringList{QString::number(m_a), QString::number(m_b), QString::number(m_c)}));
        // Sums arrive as text with a decimal comma and a currency suffix.
        QCOMPARE(column(f, u"suma"_s), (QStringList{u"150,5 грн."_s, u"1200 грн."_s, u"0 грн."_s}));
        // The first row keeps List's defaults, optype 1 and is_execr 1, since initTestCase never
        // set them.
        QCOMPARE(column(f, u"optype"_s), (QStringList{u"1"_s, u"3"_s, u"0"_s}));
        QCOMPARE(column(f, u"client_name"_s), QStringList(3, kPoint));
        QCOMPARE(column(f, u"priyom_cod"_s), QStringList(3, kDemoClient));
        QCOMPARE(column(f, u"is_execr"_s), (QStringList{u"1"_s, u"1"_s, u"0"_s}));
        QCOMPARE(column(f, u"is_execv"_s), (QStringList{u"0"_s, u"0"_s, u"0"_s}));
        // The date cell is formatted by Formats::dateTimeToText.
        QCOMPARE(column(f, u"data"_s).first(), Formats::dateTimeToText(QDateTime(kD1, QTime(0, 0))));
        QCOMPARE(column(f, u"opercode"_s), QStringList(3, QString()));

        // The window is shown and the second data row selected so keepPicture can store a picture
        // of it.
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.View->SetRow(2);
        test::keepPicture(&f, u"lists_window"_s);

        // One day only: the list at 23:59:59.5 of that day as well.
        setPeriod(f, kD2, kD2);
        // Calling PeriodSearch directly does the same as clicking the search button.
        f.PeriodSearch();
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8100002"_s, u"8100003"_s}));
    }

    void numberSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // The number search ignores the period and the point. Any non-digit text, or a number past
        // the 32-bit signed range, finds nothing and must raise no message.
        QTest::newRow("own list") << u"8100003"_s << QStringList{u"8100003"_s};
        // Leading blanks and a trailing CR LF are trimmed before the search.
        QTest::newRow("blanks and a scanner's line break") << u" 8100001\r\n"_s << QStringList{u"8100001"_s};
        QTest::newRow("another point's list") << u"8100006"_s << QStringList();
        QTest::newRow("an intake's number") << u"8100007"_s << QStringList();
        QTest::newRow("letters") << u"abc"_s << QStringList();
        QTest::newRow("a quote") << u"12'3"_s << QStringList();
        QTest::newRow("a blank inside") << u"1 000"_s << QStringList();
        QTest::newRow("beyond INTEGER") << u"99999999999"_s << QStringList();
    }
    void numberSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        test::MessageRecorder messages;
        TSpisokForm f;
        setPeriod(f, kD1, kD2);
        // The table is filled first and the period then moved to an empty one, so each result
        // comes from the number alone, and an empty result shows that the old rows were replaced.
        f.PeriodSearch();
        // The period plays no part.
        setPeriod(f, QDate(2001, 1, 1), QDate(2001, 1, 2));
        f.VAEdit1->SetFromText(typed);
        QCOMPARE(column(f, u"n_nakl"_s), found);
        QCOMPARE(f.lb_count->text(), u"Кількість записів: %1"_s.arg(found.size()));
        // On failure, the texts of any messages are joined with '|' into the report.
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'|')));
    }

    void emptyNumberDoesNothing()
    {
        TSpisokForm f;
        setPeriod(f, kD1, kD2);
        f.PeriodSearch();
        // Input of only whitespace leaves the three rows from the period search in place.
        f.VAEdit1->SetFromText(u"  \r\n"_s);
        QCOMPARE(f.View->Data().RowCount(), 3);
    }

    // Enter searches every time, also for the number already there.
    void enterSearchesAgain()
    {
        TSpisokForm f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        typeNumber(f.VAEdit1, u"8100002"_s);
        QCOMPARE(column(f, u"n_nakl"_s), QStringList{u"8100002"_s});
        // The rows are cleared so the repeated search for the same number has something to prove.
        f.View->Data().SetRowCount(0);
        f.View->RefreshData();
        typeNumber(f.VAEdit1, u"8100002"_s);
        QCOMPARE(column(f, u"n_nakl"_s), QStringList{u"8100002"_s});
        // Enter on the editor opened afresh, nothing typed.
        f.View->Data().SetRowCount(0);
        f.View->RefreshData();
        // processEvents lets the opened editor take focus before the second Return reaches it.
        QTest::keyClick(f.VAEdit1, Qt::Key_Return); // opens the editor
        QVERIFY(f.VAEdit1->IsEditing());
        QCoreApplication::processEvents();
        QTest::keyClick(f.VAEdit1->LineEditor(), Qt::Key_Return);
        QCOMPARE(column(f, u"n_nakl"_s), QStringList{u"8100002"_s});
        // Leaving the field with the same number searches nothing.
        f.View->Data().SetRowCount(0);
        f.View->RefreshData();
        // Opening the editor and then moving focus away closes it, and with the number unchanged
        // no search runs.
        f.VAEdit1->OpenEditor();
        f.View->setFocus();
        QVERIFY(!f.VAEdit1->IsEditing());
        QCOMPARE(f.View->Data().RowCount(), 0);
    }

    void badDates_data()
    {
        QTest::addColumn<bool>("first");
        QTest::addColumn<QString>("typed");
        // An empty date field holds the zero date.
        QTest::newRow("e_data empty") << true << u"0"_s;
        QTest::newRow("e_data unreadable") << true << u"32.13.2011"_s;
        QTest::newRow("e_data2 empty") << false << u"0"_s;
        QTest::newRow("e_data2 unreadable") << false << u"сьогодні"_s;
    }
    void badDates()
    {
        QFETCH(bool, first);
        QFETCH(QString, typed);
        test::MessageRecorder messages;
        TSpisokForm f;
        setPeriod(f, kD1, kD2);
        f.PeriodSearch();
        (first ? f.e_data : f.e_data2)->SetFromText(typed);
        f.sb_search->click();
        // There is exactly one error message, and it names the label of the bad field. The table
        // stays as it was and the search button is enabled again.
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        QVERIFY(messages.messages().first().text.contains(first ? u"«Дата:»"_s : u"«по:»"_s));
        QCOMPARE(f.View->Data().RowCount(), 3); // the table as it was
        QVERIFY(f.sb_search->isEnabled());
    }

    void confirmation_data()
    {
        QTest::addColumn<int>("optype");
        QTest::addColumn<int>("isExecv");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("after");
        // Only optype 1 asks the question, and it does so even when the list is already confirmed.
        // Types 3 and 0 get the rights message and nothing changes.
        QTest::newRow("shipment list, yes") << 1 << 0 << true << true << 1;
        QTest::newRow("shipment list, no") << 1 << 0 << false << true << 0;
        QTest::newRow("financial report") << 3 << 0 << true << false << 0;
        QTest::newRow("type 0") << 0 << 0 << true << false << 0;
        QTest::newRow("confirmed already") << 1 << 1 << true << true << 1;
    }
    void confirmation()
    {
        QFETCH(int, optype);
        QFETCH(int, isExecv);
        QFETCH(bool, yes);
        QFETCH(bool, asked);
        QFETCH(int, after);
        // The static counter gives each data row its own day and numbers. For example run 1 gives
        // 11 April with lists 8100102 and 8100103, and run 2 gives 12 April with 8100104 and
        // 8100105.
        static int run = 0;
        ++run;
        const QDate day(2011, 4, 10 + run);
        List l;
        l.number = 8100100 + run * 2;
        l.data = QDateTime(day, QTime(9, 0));
        l.optype = optype;
        l.isExecv = isExecv;
        const qint64 id = insertList(l);
        // An unconfirmed optype-1 neighbour on the same day, so the test can check that only the
        // chosen row changes.
        List neighbour = l;
        neighbour.number = l.number + 1;
        neighbour.optype = 1;
        neighbour.isExecv = 0;
        const qint64 other = insertList(neighbour);

        test::MessageRecorder messages;
        // The recorder answers the window's question with Yes or No as the data row says.
        messages.answer(yes ? MsgResult::Yes : MsgResult::No);
        TSpisokForm f;
        setPeriod(f, day, day);
        // Found by number: the confirmation refills the table by period.
        f.VAEdit1->SetFromText(QString::number(l.number));
        QCOMPARE(f.View->Data().RowCount(), 1);
        f.View->SetRow(1);
        f.mi_confirm->trigger();

        QCOMPARE(messages.messages().size(), 1);
        const MessageRequest &m = messages.messages().first();
        if (asked) {
            QCOMPARE(m.caption, u"Увага"_s);
            QCOMPARE(m.buttons, MsgButtons::YesNo);
            QCOMPARE(m.text, u"Ви дійсно підтверджуєте отримання телефонів по рахунку №%1 ?"_s.arg(l.number));
        } else {
            QCOMPARE(m.caption, u"Недостатньо прав"_s);
            QCOMPARE(m.text, u"Ви неможете підтвердити фінансовий звіт."_s);
        }
        // Reads is_execv straight from the database, not from the grid.
        const auto execv = [](qint64 row) {
            return test::adminValue(u"select is_execv from operate where id = :id"_s, {{u"id"_s, row}}).toInt();
        };
        QCOMPARE(execv(id), after);
        QCOMPARE(execv(other), 0);
        // Only an accepted confirmation refills the table by period, which brings in the
        // neighbour: 2 rows instead of 1.
        QCOMPARE(f.View->Data().RowCount(), asked && yes ? 2 : 1);
        if (asked && yes)
            QCOMPARE(f.View->Data().ValueByName(u"is_execv"_s, rowOf(f, l.number))->AsString(), u"1"_s);
    }

    // Without a data row the row commands do nothing.
    void rowCommandsNeedARow()
    {
        test::MessageRecorder messages;
        TSpisokForm f;
        // With an empty table both commands return without any message.
        f.mi_confirm->trigger();
        f.mi_view->trigger();
        QVERIFY(messages.messages().isEmpty());
    }

    void viewOpensForTheRow()
    {
        TSpisokForm f;
        setPeriod(f, kD1, kD2);
        f.PeriodSearch();
        // rowOf gives the data row, and SetRow takes it one higher.
        f.View->SetRow(rowOf(f, 8100002) + 1);
        QString title;
        QString type;
        // The handler is registered before the trigger. It reads the dialog and rejects it so the
        // modal call returns.
        whenModal<TViewSpisokForm>([&](TViewSpisokForm *v) {
            title = v->windowTitle();
            type = v->Label2->text();
            v->reject();
        });
        f.mi_view->trigger();
        QCOMPARE(title, u"Перегляд рахунку №8100002"_s);
        // The view dialog shows the raw optype, 3 for this list.
        QCOMPARE(type, u"3"_s);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("execr");
        QTest::addColumn<QString>("execv");
        QTest::addColumn<QColor>("background");
        // is_execv wins over is_execr: a confirmed row is green whether or not it was sent.
        QTest::newRow("sent, not confirmed") << u"1"_s << u"0"_s << QColor(253, 196, 187);
        QTest::newRow("confirmed") << u"0"_s << u"1"_s << QColor(206, 239, 194);
        QTest::newRow("both") << u"1"_s << u"1"_s << QColor(206, 239, 194);
        QTest::newRow("neither") << u"0"_s << u"0"_s << QColor(Qt::white);
    }
    void colours()
    {
        QFETCH(QString, execr);
        QFETCH(QString, execv);
        QFETCH(QColor, background);
        TSpisokForm f;
        TMemoryGrid &d = f.View->Data();
        // One row set by hand, with no database behind it.
        d.SetRowCount(1);
        d.ValueByName(u"is_execr"_s, 0)->SetAsString(execr);
        d.ValueByName(u"is_execv"_s, 0)->SetAsString(execv);
        f.View->RefreshData();
        QCOMPARE(drawn(f.View, 2, 1).background, background);
        // Only view column 2 takes the state colour.
        QCOMPARE(drawn(f.View, 3, 1).background, QColor(Qt::white)); // column 2 only
    }

    void typePieces_data()
    {
        QTest::addColumn<QString>("optype");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("1") << u"1"_s << u"Відправка телефонів"_s << QColor(0, 128, 0);
        QTest::newRow("3") << u"3"_s << u"Фінансова звітність"_s << QColor(0, 0, 255);
        // Type 0 draws a single blank in blue. Any other value, empty included, draws no piece at
        // all, marked here by a null string.
        QTest::newRow("0") << u"0"_s << u" "_s << QColor(0, 0, 255);
        QTest::newRow("other") << u"2"_s << QString() << QColor();
        QTest::newRow("empty") << QString() << QString() << QColor();
    }
    void typePieces()
    {
        QFETCH(QString, optype);
        QFETCH(QString, piece);
        QFETCH(QColor, colour);
        TSpisokForm f;
        f.View->Data().SetRowCount(1);
        f.View->Data().ValueByName(u"optype"_s, 0)->SetAsString(optype);
        f.View->RefreshData();
        // View columns are one past their index in Columns, so the lookup adds one.
        const int col = f.View->Columns().IndexOfName(u"optype"_s) + 1;
        const Drawn d = drawn(f.View, col, 1);
        if (piece.isNull()) {
            QVERIFY(d.pieces.isEmpty());
        } else {
            QCOMPARE(d.pieces.size(), 1);
            QCOMPARE(d.pieces.first().first, piece);
            QCOMPARE(d.pieces.first().second, colour);
        }
    }

    // The icon and the colours belong to the first two positions, the type
    // pieces to the optype column wherever it is.
    void movedColumns()
    {
        TSpisokForm f;
        TMemoryGrid &d = f.View->Data();
        d.SetRowCount(1);
        d.ValueByName(u"is_execr"_s, 0)->SetAsString(u"1"_s);
        d.ValueByName(u"optype"_s, 0)->SetAsString(u"1"_s);
        d.ValueByName(u"client_name"_s, 0)->SetAsString(kPoint);
        f.View->RefreshData();
        // Moving optype to index 0 and client_name to index 1 puts them in view columns 1 and 2.
        f.View->Columns().Move(f.View->Columns().IndexOfName(u"optype"_s), 0);
        f.View->Columns().Move(f.View->Columns().IndexOfName(u"client_name"_s), 1);
        QCOMPARE(f.View->GridColumn(1)->Name(), u"optype"_s);
        QCOMPARE(f.View->GridColumn(2)->Name(), u"client_name"_s);
        // The colour follows view column 2 even though it now shows client_name.
        QCOMPARE(drawn(f.View, 2, 1).background, QColor(253, 196, 187));
        // The type piece follows the optype column to view column 1.
        QCOMPARE(drawn(f.View, 1, 1).pieces.size(), 1);

        // A white 20×16 image stands in for one cell, so the drawn pixels can be inspected.
        QImage cell(20, 16, QImage::Format_ARGB32);
        cell.fill(Qt::white);
        {
            QPainter p(&cell);
            f.View->OnDrawCell(f.View, p, 1, 1, QRect(0, 0, 20, 16), {});
        }
        // A pixel near the top left matches the first of the window's images, and a pixel on the
        // right stays white.
        QCOMPARE(QColor(cell.pixel(QPoint(8, 1))), f.Images().first().toImage().pixelColor(8, 1));
        QCOMPARE(cell.pixelColor(18, 8), QColor(Qt::white)); // drawn at the top left only

        // No icon on the empty line of an empty table.
        d.SetRowCount(0);
        f.View->RefreshData();
        cell.fill(Qt::white);
        {
            QPainter p(&cell);
            f.View->OnDrawCell(f.View, p, 1, 1, QRect(0, 0, 20, 16), {});
        }
        // With no rows, view row 1 draws no icon and the cell stays white.
        QCOMPARE(cell.pixelColor(8, 1), QColor(Qt::white));
    }

    void titleSortByValue_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("sorted");
        // Sorting compares values, not text. Dates order by time, and a date without a time sorts
        // among the others. Numbers order numerically, so "2" comes before "1000", and sums are
        // read with their decimal comma and currency suffix.
        QTest::newRow("data by date")
            << u"data"_s
            << QStringList{u"05.03.2011 10:00:00"_s, u"01.04.2011"_s, u"10.02.2012 08:00:00"_s, u"28.02.2011 23:00:00"_s}
            << QStringList{u"28.02.2011 23:00:00"_s, u"05.03.2011 10:00:00"_s, u"01.04.2011"_s, u"10.02.2012 08:00:00"_s};
        QTest::newRow("n_nakl by value") << u"n_nakl"_s << QStringList{u"1000"_s, u"999"_s, u"10001"_s, u"2"_s}
                                         << QStringList{u"2"_s, u"999"_s, u"1000"_s, u"10001"_s};
        QTest::newRow("suma by value")
            << u"suma"_s << QStringList{u"1200 грн."_s, u"99,5 грн."_s, u"150,5 грн."_s, u"0 грн."_s}
            << QStringList{u"0 грн."_s, u"99,5 грн."_s, u"150,5 грн."_s, u"1200 грн."_s};
    }
    void titleSortByValue()
    {
        QFETCH(QString, column);
        QFETCH(QStringList, cells);
        QFETCH(QStringList, sorted);
        TSpisokForm f;
        TMemoryGrid &d = f.View->Data();
        d.SetRowCount(int(cells.size()));
        for (int r = 0; r < cells.size(); ++r)
            d.ValueByName(column, r)->SetAsString(cells[r]);
        f.View->RefreshData();
        f.View->SortByColumn(f.View->Columns().IndexOfName(column) + 1);
        QCOMPARE(::column(f, column), sorted);
        // Sorting reorders the rows, yet each cell keeps its original text.
        QCOMPARE(d.ValueByName(column, 0)->AsString(), sorted.first()); // the cells stay text
    }

    // A sort chosen before a search still orders the rows a filter brings
    // back afterwards.
    void sortAfterANewSearch()
    {
        TSpisokForm f;
        setPeriod(f, kD1, kD2);
        f.PeriodSearch();
        // By sum ascending, 0, 150.5 and 1200, the order is 8100003, 8100001, 8100002.
        f.View->SortByColumn(f.View->Columns().IndexOfName(u"suma"_s) + 1);
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8100003"_s, u"8100001"_s, u"8100002"_s}));
        // A new search restores the server's order, yet the chosen sort is kept for later.
        f.PeriodSearch(); // the server's order again
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8100001"_s, u"8100002"_s, u"8100003"_s}));
        TMGColumn *number = f.View->Columns().ColumnByName(u"n_nakl"_s);
        // Filtering on the number leaves one row; clearing the filter brings the rows back in sum
        // order.
        f.View->ApplyFilterText(number, u"8100002"_s);
        QCOMPARE(column(f, u"n_nakl"_s), QStringList{u"8100002"_s});
        f.View->ApplyFilterText(number, QString());
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8100003"_s, u"8100001"_s, u"8100002"_s}));
    }

    void mainWindowReplacesTheWindow()
    {
        TMainForm main;
        // The menu action is found by its object name.
        QAction *open = main.findChild<QAction *>(u"mi_spysky"_s);
        open->trigger();
        QPointer<QMdiSubWindow> first = main.mdiArea()->subWindowList().value(0);
        QVERIFY(first);
        QCOMPARE(first->widget()->objectName(), u"SpisokForm"_s);
        QVERIFY(!first->isMaximized());
        // Triggering again replaces the subwindow: the QPointer goes null once the first is
        // destroyed, and one subwindow remains.
        open->trigger();
        QVERIFY(first.isNull());
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    }
};

// QTEST_MAIN provides main() and runs every private slot in declaration order.
QTEST_MAIN(TstSpisokForm)
#include "tst_spisokform.moc"
