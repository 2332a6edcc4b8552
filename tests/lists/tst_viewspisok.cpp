/*
 * Tests the list-view form TViewSpisokForm against rows seeded into the test database.
 * initTestCase stores five intake orders (8400001–8400005) and list 8490001 with one priced line
 * per order. It also stores a second list numbered 8400001, one of whose lines names order
 * 8409999, which has no intake. Each test builds the form from a list number and a type string,
 * then loads it by show() or LoadList(). It then checks grid captions and cells, the number
 * column's fonts and highlight colours, row deletion, printing by type and a number that is not
 * digits.
 */
#include "grid/view/mgview.h"
#include "lists/viewspisokform.h"
#include "platform/formats.h"
#include "tests/lists/listfixture.h"

#include <QLabel>
#include <QTest>

#include <optional>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace rp;
using namespace rp::grid;
using namespace listtest;

namespace {

// Intake time shared by all five orders; every expected "data" cell is Formats::dateTimeToText of
// this value, so changing it changes those expectations too.
const QDateTime kTaken(QDate(2011, 5, 3), QTime(11, 20));

// Collects one field's text for each data row, in row order, by field name; before the form loads
// its list this gives an empty list.
QStringList column(TViewSpisokForm &f, const QString &name)
{
    QStringList out;
    for (int r = 0; r < f.View->Data().RowCount(); ++r)
        out << f.View->Data().ValueByName(name, r)->AsString();
    return out;
}

} // namespace

class TstViewSpisok : public QObject
{
    Q_OBJECT

    std::optional<test::NewOperations> m_newRows;

    // Id that insertList returned for list 8490001, kept so deletingRows can count that list's
    // lines on the server.
    qint64 m_list = 0;

private slots:
    void initTestCase()
    {
        // Created before any row is inserted and dropped in cleanupTestCase before the connection
        // closes.
        m_newRows.emplace();
        login();
        // (is_gar, out_gar) of orders 8400001 … 8400005
        const QList<QPair<int, int>> marks{{1, 0}, {2, 0}, {3, 0}, {2, 1}, {0, 1}};
        // Order number and IMEI both follow k: k = 3 gives order 8400004, IMEI 350000000000004 and
        // marks (2, 1).
        for (int k = 0; k < marks.size(); ++k) {
            Intake i;
            i.number = 8400001 + k;
            i.data = kTaken;
            i.imei = u"35000000000000%1"_s.arg(k + 1);
            i.isGar = marks[k].first;
            i.outGar = marks[k].second;
            insertIntake(i);
        }
        List l;
        l.number = 8490001;
        m_list = insertList(l);
        // Line k is priced for order 8400001 + k; the prices add up to 100 + 0.5 + 50 + 200 +
        // 99.99 = 450.49, the total the count label shows as "450,49".
        const QList<double> prices{100, 0.5, 50, 200, 99.99};
        for (int k = 0; k < prices.size(); ++k)
            insertLine(m_list, 8400001 + k, u"Модель %1"_s.arg(k + 1), prices[k]);
        // A list numbered like an order, with a line whose order is gone.
        l.number = 8400001;
        // Type 3 matches the "3" that numberedLikeAnOrder passes to the form; order 8409999 has no
        // intake, so its joined cells come back empty.
        l.optype = 3;
        const qint64 same = insertList(l);
        insertLine(same, 8400001, u"Nokia 6300"_s, 10);
        insertLine(same, 8409999, u"Nokia 3310"_s, 20);
    }
    void cleanupTestCase()
    {
        m_newRows->drop();
        db::Connection::main().close();
    }

    void opening()
    {
        // The arguments are the list number and type as text; nothing is loaded before show(),
        // hence the count of 0.
        TViewSpisokForm f(nullptr, u"8490001"_s, u"1"_s);
        QCOMPARE(f.windowTitle(), u"Перегляд рахунку №8490001"_s);
        QCOMPARE(f.Label1->text(), u"8490001"_s);
        QCOMPARE(f.Label2->text(), u"1"_s);
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 0"_s);
        QCOMPARE(f.sb_print->toolTip(), u"Друк гарантійного талону "_s);
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // Once shown, the two labels holding the number and the type are hidden.
        QVERIFY(f.Label1->isHidden() && f.Label2->isHidden());
        QStringList captions;
        // Grid column 0 carries no field; grid column c shows data column c - 1, the same offset
        // numberMarks adds to IndexOfName.
        for (int c = 1; c < f.View->ColCount(); ++c)
            captions << f.View->GridColumn(c)->Caption();
        QCOMPARE(captions, (QStringList{u"Дата прийому"_s, u"№ накл."_s, u"Модель"_s, u"IMEI"_s, u"Ціна"_s}));
        QCOMPARE(column(f, u"n_nakl"_s),
                 (QStringList{u"8400001"_s, u"8400002"_s, u"8400003"_s, u"8400004"_s, u"8400005"_s}));
        QCOMPARE(column(f, u"model"_s).last(), u"Модель 5"_s);
        // Prices use the locale's comma and drop trailing zeros: 0.5 becomes "0,5" and 100 becomes
        // "100".
        QCOMPARE(column(f, u"cina"_s), (QStringList{u"100"_s, u"0,5"_s, u"50"_s, u"200"_s, u"99,99"_s}));
        QCOMPARE(column(f, u"data"_s), QStringList(5, Formats::dateTimeToText(kTaken)));
        QCOMPARE(column(f, u"imei"_s).first(), u"350000000000001"_s);
        QCOMPARE(column(f, u"is_gar"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"2"_s, u"0"_s}));
        QCOMPARE(column(f, u"out_gar"_s), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"1"_s, u"1"_s}));
        // The count label gains the sum only once rows exist; 450,49 is the sum of the five seeded
        // prices.
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 5 на загальну суму 450,49 грн."_s);
        test::keepPicture(&f, u"lists_view"_s);
    }

    // The sub-selects take the intake operation only; a gone order shows
    // empty cells.
    void numberedLikeAnOrder()
    {
        test::MessageRecorder messages;
        TViewSpisokForm f(nullptr, u"8400001"_s, u"3"_s);
        f.show();
        // A message during loading fails the test, and the joined message texts explain the
        // failure.
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'|')));
        QCOMPARE(column(f, u"n_nakl"_s), (QStringList{u"8400001"_s, u"8409999"_s}));
        QCOMPARE(column(f, u"imei"_s), (QStringList{u"350000000000001"_s, QString()}));
        QCOMPARE(column(f, u"data"_s), (QStringList{Formats::dateTimeToText(kTaken), QString()}));
        QCOMPARE(column(f, u"is_gar"_s), (QStringList{u"1"_s, QString()}));
        QCOMPARE(column(f, u"out_gar"_s), (QStringList{u"0"_s, QString()}));
        // 10 + 20 = 30, shown without a fractional part.
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 2 на загальну суму 30 грн."_s);
    }

    // Grid rows 1–5 hold orders 8400001–8400005 with the (is_gar, out_gar) marks seeded in
    // initTestCase. Row 4 has (2, 1) and is bold underlined with a maroon piece; row 5 has (0, 1)
    // and stays plain.
    void numberMarks_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QColor>("piece");
        QTest::newRow("1, on warranty: bold") << 1 << true << false << false << QColor();
        QTest::newRow("manufacturer's: bold underlined") << 2 << true << true << false << QColor();
        QTest::newRow("pre-sale: bold italic blue") << 3 << true << false << true << QColor(0, 0, 255);
        QTest::newRow("taken off warranty: maroon") << 4 << true << true << false << QColor(128, 0, 0);
        QTest::newRow("no warranty, out_gar 1: plain") << 5 << false << false << false << QColor();
    }
    void numberMarks()
    {
        QFETCH(int, row);
        QFETCH(bool, bold);
        QFETCH(bool, underline);
        QFETCH(bool, italic);
        QFETCH(QColor, piece);
        TViewSpisokForm f(nullptr, u"8490001"_s, u"1"_s);
        f.LoadList();
        // Data column index plus one gives the grid column, as in opening.
        const int col = f.View->Columns().IndexOfName(u"n_nakl"_s) + 1;
        QFont font;
        // Called directly with default-constructed arguments instead of painting; only the changes
        // it makes to the font are checked.
        f.View->OnDrawText(f.View, col, row, {}, {}, font);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.underline(), underline);
        QCOMPARE(font.italic(), italic);
        QList<QPair<QString, QColor>> pieces;
        // The callback records each text piece with its colour. Rows 3 and 4 must give the whole
        // number as one coloured piece, and the other rows none.
        f.View->OnDrawHighlightText(f.View, col, row, [&](const QString &t, const QColor &c) { pieces.append({t, c}); },
                                    Qt::black, {}, false);
        if (piece.isValid())
            QCOMPARE(pieces, (QList<QPair<QString, QColor>>{{u"840000%1"_s.arg(row), piece}}));
        else
            QVERIFY(pieces.isEmpty());

        // Other columns keep their style.
        const int model = f.View->Columns().IndexOfName(u"model"_s) + 1;
        // A fresh font for the model column must stay non-bold even on rows whose number is bold.
        QFont other;
        f.View->OnDrawText(f.View, model, row, {}, {}, other);
        QVERIFY(!other.bold());
    }

    // Deleted rows leave the window and the act; the count and the total
    // follow; the server keeps the lines.
    void deletingRows()
    {
        ActFolder acts;
        ActSpy spy;
        TViewSpisokForm f(nullptr, u"8490001"_s, u"1"_s);
        f.LoadList();
        // Selecting grid row 4 (order 8400004, price 200) means deleting it leaves 4 rows
        // totalling 450,49 - 200 = 250,49.
        f.View->SetRow(4); // 8400004, 200
        f.View->DeleteSelectedRows();
        QCOMPARE(f.lb_count->text(), u"Кількість записів: 4 на загальну суму 250,49 грн."_s);
        // The report values read by the act follow the window's count and total.
        QCOMPARE(f.ReportValue(u"kilkist"_s).toInt(), 4);
        QCOMPARE(f.ReportValue(u"all_sumav"_s).toString(), u"250,49"_s);
        f.sb_print->click();
        QCOMPARE(spy.shown.size(), 1);
        const QStringList rows = linesStarting(ActSpy::texts(spy.shown.first()), u"ROW|"_s);
        // Four data rows still give five ROW lines; the expected last one is empty.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows.last(), u"ROW|||||"_s);
        QVERIFY(!rows.join(u'\n').contains(u"8400004"_s));
        // SUM fields 1–3 are the count, the total and the list number.
        QCOMPARE(linesStarting(ActSpy::texts(spy.shown.first()), u"SUM|"_s).first().section(u'|', 1, 3),
                 u"4|250,49|8490001"_s);
        // All five lines stay stored for m_list: deleting rows changes only the window and the
        // act.
        QCOMPARE(test::adminValue(u"select count(*) from rahunok_detal where relcod = :id"_s, {{u"id"_s, m_list}}).toInt(), 5);
    }

    // Only type "3" gives ACT-FIN; each other type tried, including 0 and the unknown 5, gives
    // ACT-PRIYOM.
    void printsByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("shipment list") << u"1"_s << u"ACT-PRIYOM"_s;
        QTest::newRow("financial report") << u"3"_s << u"ACT-FIN"_s;
        QTest::newRow("type 0") << u"0"_s << u"ACT-PRIYOM"_s;
        QTest::newRow("an unknown type") << u"5"_s << u"ACT-PRIYOM"_s;
    }
    void printsByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, title);
        ActFolder acts;
        ActSpy spy;
        TViewSpisokForm f(nullptr, u"8490001"_s, type);
        f.LoadList();
        f.Print();
        QCOMPARE(spy.shown.size(), 1);
        QCOMPARE(spy.shown.first().title, title);
        const QStringList texts = ActSpy::texts(spy.shown.first());
        // Six ROW lines for five data rows, matching the one extra empty row seen in deletingRows.
        QCOMPARE(linesStarting(texts, u"ROW|"_s).size(), 6);
        // SUM field 4 is kPoint, taken from the fixture.
        QCOMPARE(linesStarting(texts, u"SUM|"_s).first().section(u'|', 1, 4),
                 u"5|450,49|8490001|"_s + kPoint);
    }

    void numberThatIsNoNumber()
    {
        test::MessageRecorder messages;
        // A number holding an apostrophe must load no rows and raise no message.
        TViewSpisokForm f(nullptr, u"84'90001"_s, u"1"_s);
        f.show();
        QCOMPARE(f.View->Data().RowCount(), 0);
        QVERIFY(messages.messages().isEmpty());
    }
};

QTEST_MAIN(TstViewSpisok)
#include "tst_viewspisok.moc"
