/*
 * Tests the statistics window (Tstatf) and the code behind it against a shared database.
 * initTestCase writes March 2011 orders, financial reports and models, with IDs from 970001
 * upward, and fills the user context with the point's ID, K1 and K2. cleanupTestCase deletes every
 * row with an ID of 970000 or more. Each test opens a window, or runs StatisticsSearch directly,
 * and compares the grid rows, totals in mills, per-day fees, chart bars and the printed report's
 * values. The tests only hold after initTestCase has run, and tests that change userContext().ID
 * restore it before they finish.
 */
#include "db/connection.h"
#include "grid/view/mgview.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "platform/messages.h"
#include "reports/windows/feebreakdown.h"
#include "reports/windows/statchart.h"
#include "reports/windows/statf.h"
#include "reports/windows/statistics.h"
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "tests/reportwindows/previewspy.h"
#include "tests/support/testsupport.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QAbstractBarSeries>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <cmath>
#include <numeric>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using namespace rp::reports;

namespace {

// The fixture's rows lie in March 2011, far from every other suite's dates;
// their IDs start at 970000 and go again at the end.
const QDateTime kFirst(QDate(2011, 3, 1), QTime(0, 0));
// Half a second before midnight, so a search for March must keep moments with a fraction of a
// second on its last day.
const QDateTime kLastMoment(QDate(2011, 3, 31), QTime(23, 59, 59, 500));
// The first moment after March: rows dated here must fall outside a March search and count on 1
// April.
const QDateTime kNextDay(QDate(2011, 4, 1), QTime(0, 0));
// Default hand-over moment of operation(), so warranty rows without an explicit date land on 15
// March.
const QDateTime kMid(QDate(2011, 3, 15), QTime(12, 0));

constexpr int kDemo = 1;  // DEMO of point 1
constexpr int kOther = 8; // LVIV of point 2
constexpr int kKasa = 3;  // KASA of point 1

// Shared by operation(), financialReport() and its detail lines, so every inserted row gets a
// fresh ID at or above the 970000 boundary that cleanupTestCase deletes.
int g_nextOp = 970001;

// Inserts one order dated 20 days before kFirst and returns its ID; gar goes to is_gar (0 for paid
// rows, 2 or 3 for warranty rows in this fixture), a null sumav is stored as NULL, and data2v is
// the hand-over moment, kMid unless given.
int operation(int number, int model, int gar, const QVariant &sumav, int user = kDemo, int handedBy = kDemo, int issued = 1,
              const QDateTime &data2v = kMid)
{
    const int id = g_nextOp++;
    test::adminExec(u"insert into operate (id, opercode, data, n_nakl, tovar_cod, is_gar, sumav, region_user_in, "
                    "region_user_out, is_execv, state, data2v, client_name) values (:id, 1, :data, :n, :model, :gar, "
                    ":sumav, :ruin, :ruout, :execv, 2, :data2v, 'Мобі-Сервіс Хрещатик')"_s,
                    {{u"id"_s, id}, {u"data"_s, kFirst.addDays(-20)}, {u"n"_s, number}, {u"model"_s, model},
                     {u"gar"_s, gar}, {u"sumav"_s, sumav}, {u"ruin"_s, user}, {u"ruout"_s, handedBy},
                     {u"execv"_s, issued}, {u"data2v"_s, data2v}});
    return id;
}

// A financial report (OPTYPE 3) of the point with lines for the orders.
void financialReport(const QDateTime &paidOn, const QList<int> &orders, int confirmed = 1, int author = kDemo)
{
    // The report's own ID doubles as its n_nakl, and it is dated three days before paidOn, so only
    // data_proplat places it in a period.
    const int id = g_nextOp++;
    test::adminExec(u"insert into operate (id, opercode, optype, data, n_nakl, is_execr, is_execv, region_user_in, "
                    "data_proplat, client_name) values (:id, 6, 3, :data, :id, 1, :execv, :author, :paid, "
                    "'Мобі-Сервіс Хрещатик')"_s,
                    {{u"id"_s, id}, {u"data"_s, paidOn.addDays(-3)}, {u"execv"_s, confirmed}, {u"paid"_s, paidOn},
                     {u"author"_s, author}});
    // Each line links an order by its number (n_nakl) through relcod, so an order may be listed
    // before its row exists, as 96011 is.
    for (int n : orders)
        test::adminExec(u"insert into rahunok_detal (id, tovar_name, n_nakl, relcod) values (:id, 'x', :n, :rel)"_s,
                        {{u"id"_s, g_nextOp++}, {u"n"_s, n}, {u"rel"_s, id}});
}

// One string per data row of six columns joined by '|', sorted so the comparison ignores the
// grid's row order; e.g. "Nokia|Nokia 6300|96001|123,45|12,345|0".
QStringList rowsOf(TMemoryGrid &t)
{
    QStringList rows;
    for (int r = 0; r < t.RowCount(); ++r) {
        QStringList cells;
        for (const QString &c : {u"vyrobnyk"_s, u"model"_s, u"n_nakl"_s, u"sumav"_s, u"narah"_s, u"is_gar"_s})
            cells << t.ValueByName(c, r)->AsString();
        rows << cells.join(u'|');
    }
    rows.sort();
    return rows;
}

// Only sets the two pickers; the caller still has to call Search().
void setPeriod(Tstatf &w, const QDate &first, const QDate &last)
{
    w.dp_data1->setDate(first);
    w.dp_data2->setDate(last);
}

// The segments the window draws into a cell of its grid.
QList<QPair<QString, QColor>> drawn(TMGView *view, const QString &column, int dataRow)
{
    QList<QPair<QString, QColor>> out;
    // Column 0 is never matched, and col stays 0 when no column has that name.
    int col = 0;
    for (int c = 1; c < view->ColCount(); ++c)
        if (view->GridColumn(c)->Name() == column)
            col = c;
    // The view's row 0 is its title row, hence dataRow + 1; the default colour QColor(1, 2, 3)
    // lets a test tell a colour the window chose from one it left alone.
    view->OnDrawHighlightText(view, col, dataRow + 1,
                              [&](const QString &text, const QColor &color) { out.append({text, color}); },
                              QColor(1, 2, 3), {}, false);
    return out;
}

// The search of the window without the window, and its fees per day.
FeeBreakdown breakdownOf(const QDate &first, const QDate &last, Mills *total = nullptr)
{
    // Builds the same columns and runs the same search as the window, with the point's ID and K1 =
    // 12.5, K2 = 15 from initTestCase, then spreads the fees over the days of the period.
    TMemoryGrid table;
    addStatisticsColumns(table);
    const ManufacturerLookup makers;
    StatisticsSearch search(table, makers);
    db::Connection::main().resetForSearch();
    search.Run({first, last}, QString::number(kDemo), 12.5, 15);
    if (total)
        *total = search.Total();
    return FeeBreakdown({first, last}, search.Fees());
}

bool showsNoData(const TStatChart *chart)
{
    // True only while the chart's stack shows the "no data" label and no chart object is set.
    const auto *pages = qobject_cast<const QStackedWidget *>(chart->lb_nodata->parentWidget());
    return pages && pages->currentWidget() == chart->lb_nodata && !chart->chart();
}

// The chart's bars of a type, in mills (the bars hold hryvnias).
QList<Mills> barsOf(const TStatChart *chart, int set)
{
    // Empty unless the chart has exactly one series; a set index past the end yields a null set
    // and no bars. Each bar is scaled by 1000 and rounded, e.g. 12.345 → 12345.
    QList<Mills> out;
    const auto series = chart->chart()->series();
    if (series.size() != 1)
        return out;
    const QBarSet *bars = static_cast<QAbstractBarSeries *>(series.first())->barSets().value(set);
    for (int i = 0; bars && i < bars->count(); ++i)
        out << std::llround(bars->at(i) * 1000.0);
    return out;
}

Mills sum(const QList<Mills> &values)
{
    // Starting from Mills(0) keeps the sum in Mills rather than in the type of a plain 0.
    return std::accumulate(values.begin(), values.end(), Mills(0));
}

} // namespace

class TstStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setPauseScale(0);
        // A Ukrainian locale writes a decimal comma, which is why K1 shows as "12,5" and a paid
        // amount as "123,45".
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        db::Connection::main().open(test::serverHost());

        // A manufacturer with KN 7, a model in upper case that matches a
        // Nokia model's name, a model whose manufacturer does not exist.
        test::adminExec(u"insert into tovar_model (id, name, kn) values (970001, 'Siemens', 7)"_s);
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970001, 'Siemens C65', 970001, 1)"_s);
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970002, 'NOKIA N95', 2, 1)"_s);
        // Model 970099 has no tovar_model row, so this model has no manufacturer.
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970003, 'Ghost X1', 970099, 1)"_s);
        loadDictionaries();
        // Added after the login: the dictionaries do not know it.
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) values (970004, 'Unknown Z9', 1, 1)"_s);

        // Paid repairs, through financial reports.
        operation(96001, 1, 0, 123.45);                          // Nokia 6300, first of ModelDict
        operation(96002, 3, 0, 200);                             // Samsung
        operation(96003, 5, 0, 300);                             // paid the day after the period
        operation(96004, 5, 0, 400);                             // in a report not yet paid
        operation(96005, 5, 0, 500, kOther, kOther);             // another user's
        operation(96006, 5, 0, 600, kDemo, 0);                   // not handed out
        operation(96007, 970004, 0, 70);                         // unknown model: still 10 %
        operation(96008, 8, 0, QVariant());                      // no amount: nothing earned
        // Of these, only 96001 and 96007 earn a fee in March: 96005 belongs to another user, 96006
        // was never handed out and 96008 has no amount.
        financialReport(kFirst, {96001, 96005, 96006, 96007, 96008});
        // 96011 is a warranty order that is paid as well, so it appears twice in March: once paid
        // (5.00) and once as warranty (12.50).
        financialReport(kLastMoment, {96002, 96011});
        financialReport(kNextDay, {96003});
        // confirmed = 0 leaves is_execv at 0, and the order paid in this report earns nothing.
        financialReport(kMid, {96004}, 0);
        // An order paid again in the period counts on its first payment
        // there, here in a report another user of the point made; a payment
        // before the period does not move it.
        operation(96031, 1, 0, 100);
        financialReport(QDateTime(QDate(2011, 1, 31), QTime(12, 0)), {96031});
        financialReport(QDateTime(QDate(2011, 2, 20), QTime(9, 0)), {96031});
        // Inserted last but dated 10 February, so the February search still counts it as the first
        // payment there, and the report of 20 February adds nothing.
        financialReport(QDateTime(QDate(2011, 2, 10), QTime(15, 0)), {96031}, 1, kKasa);

        // Warranty repairs, by their issue date.
        operation(96011, 1, 2, 50, kDemo, kDemo, 1, kFirst);     // KN 1, and paid as well
        operation(96012, 6, 3, 0, kDemo, kDemo, 1, kLastMoment); // Motorola, KN 2
        operation(96013, 7, 2, 0);                               // SonyEricsson, KN 0
        operation(96014, 5, 2, 0);                               // LG, KN 3
        operation(96015, 970001, 2, 0);                          // KN 7
        operation(96016, 970002, 2, 0);                          // named like Nokia N95
        operation(96017, 970003, 2, 0);                          // no such manufacturer
        operation(96018, 970004, 2, 0);                          // unknown model
        // One moment after and one before March; 96020 counts on 28 February instead.
        operation(96019, 1, 2, 0, kDemo, kDemo, 1, kNextDay);
        operation(96020, 1, 2, 0, kDemo, kDemo, 1, kFirst.addSecs(-1));
        operation(96021, 1, 2, 0, kDemo, kDemo, 0);              // not issued
        operation(96022, 1, 2, 0, kOther, kOther);               // another user's
        operation(96023, 1, 0, 0);                               // not a warranty repair

        // The searches filter on this ID, and warranty fees use K1 (12.5) or K2 (15) by the
        // manufacturer's KN: KN 1 and 2 take K1 and KN 0, 3 and 7 take K2 in the rows below. The
        // name, full name and address reach the labels and the printed report.
        UserContext &uc = userContext();
        uc.ID = QString::number(kDemo);
        uc.K1 = 12.5;
        uc.K2 = 15;
        uc.NAME = u"Мобі-Сервіс Хрещатик"_s;
        uc.FIO = u"Демченко Ольга Іванівна"_s;
        uc.ADRES = u"м. Київ, вул. Хрещатик, 22"_s;
    }

    // The connection is closed first, then every fixture row is deleted by the 970000 boundary,
    // and the user context is reset so later suites start from its defaults.
    void cleanupTestCase()
    {
        db::Connection::main().close();
        test::adminExec(u"delete from rahunok_detal where id >= 970000"_s);
        test::adminExec(u"delete from operate where id >= 970000"_s);
        test::adminExec(u"delete from tovar_list where id >= 970000"_s);
        test::adminExec(u"delete from tovar_model where id >= 970000"_s);
        userContext() = UserContext();
    }

    void amountsStayExact_data()
    {
        // Amounts are whole mills (thousandths of a hryvnia). fixedText rounds to two decimals
        // with halves going up: 5 → 0.01 and -15 → -0.01. exactAmountText keeps a third decimal
        // only when it is not zero.
        QTest::addColumn<qint64>("mills");
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("exact");
        // 10 % of 123.45 is 12.345, i.e. 12345 mills, plus 12.50 gives 24845 mills: "24.85"
        // rounded, "24.845" exact.
        QTest::newRow("10 % of 123.45 and 12.50") << qint64(12345 + 12500) << u"24.85"_s << u"24.845"_s;
        QTest::newRow("half a kopeck rounds up") << qint64(5) << u"0.01"_s << u"0.005"_s;
        QTest::newRow("less stays") << qint64(4) << u"0.00"_s << u"0.004"_s;
        QTest::newRow("nothing") << qint64(0) << u"0.00"_s << u"0.00"_s;
        QTest::newRow("whole kopecks") << qint64(12500) << u"12.50"_s << u"12.50"_s;
        QTest::newRow("negative half") << qint64(-15) << u"-0.01"_s << u"-0.015"_s;
        QTest::newRow("large") << qint64(123456789) << u"123456.79"_s << u"123456.789"_s;
    }
    void amountsStayExact()
    {
        QFETCH(qint64, mills);
        QFETCH(QString, fixed);
        QFETCH(QString, exact);
        QCOMPARE(fixedText(mills), fixed);
        QCOMPARE(exactAmountText(mills), exact);
        // 123.45 * 0.1 in binary is 12.345000000000001; the fee is shown as typed.
        QCOMPARE(paidFeeText(millsOfAmount(123.45) / 10), u"12,345"_s);
        QCOMPARE(fixedText(millsOfAmount(12.5)), u"12.50"_s);
    }

    void windowShowsThePointAndThePeriod()
    {
        Tstatf w;
        QCOMPARE(w.objectName(), u"statf"_s);
        QCOMPARE(w.windowTitle(), u"Статистика по виконаній роботі"_s);
        const QDate today = Clock::now().date();
        QCOMPARE(w.dp_data2->date(), today);
        QCOMPARE(w.dp_data1->date(), today.addDays(-30));
        QCOMPARE(w.Label4->text(), u"Демченко Ольга Іванівна"_s);
        QCOMPARE(w.Label11->text(), u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(w.Label12->text(), u"K1=12,5"_s);
        QCOMPARE(w.Label13->text(), u"K2=15"_s);
        // Before any search the count text ends in a space, while after a failed search it does
        // not.
        QCOMPARE(w.lb_count->text(), u"Кількість записів: 0 "_s);
        QCOMPARE(w.sb_search->toolTip(), u"Пошук по фільтру"_s);
        QCOMPARE(w.sb_print->toolTip(), u"Друк гарантійного талону "_s);
        QStringList columns;
        for (int i = 0; i < w.View->Columns().Count(); ++i)
            columns << w.View->Columns().Items(i)->Name() + u':' + w.View->Columns().Items(i)->Caption();
        QCOMPARE(columns, (QStringList{u"typerem:Тип ремонту"_s, u"vyrobnyk:Виробник"_s, u"model:Модель"_s,
                                       u"n_nakl:Замовлення"_s, u"sumav:Оплачено"_s, u"narah:Нараховано"_s,
                                       u"is_gar:is_gar"_s}));
        // is_gar stays in the data for the drawing code and the report but is never shown.
        QVERIFY(!w.View->Columns().ColumnByName(u"is_gar"_s)->Visible());
    }

    // Paid rows earn 10 %, warranty rows K1 or K2 by the manufacturer's KN;
    // the period takes its first and last moments and nothing after.
    void searchListsTheFeesOfThePeriod()
    {
        // Records every message the window shows, so an unexpected message fails the test and
        // prints its text.
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        // Ghost X1 and the unknown Z9 warranty rows have no manufacturer and earn nothing, but the
        // paid Z9 row still earns 10 %, 7 from 70.
        QStringList expected{
                     u"|Ghost X1|96017|||2"_s,
                     u"|Unknown Z9|96007|70|7|0"_s,
                     u"Nokia|Nokia 3310|96008|0|0|0"_s,
                     u"|Unknown Z9|96018|||2"_s,
                     u"LG|LG KP500 Cookie|96014||15.00|2"_s,
                     u"Motorola|Motorola RAZR V3|96012||12.50|3"_s,
                     u"Nokia|NOKIA N95|96016||12.50|2"_s,
                     u"Nokia|Nokia 6300|96001|123,45|12,345|0"_s,
                     u"Nokia|Nokia 6300|96011|50|5|2"_s,
                     u"Nokia|Nokia 6300|96011||12.50|2"_s,
                     u"Samsung|Samsung SGH-E250|96002|200|20|0"_s,
                     u"Siemens|Siemens C65|96015||15.00|2"_s,
                     u"SonyEricsson|SonyEricsson K750i|96013||15.00|2"_s,
        };
        expected.sort();
        QCOMPARE(rowsOf(w.View->Data()), expected);
        // Paid rows first, then the warranty rows.
        QCOMPARE(w.View->Data().ValueByName(u"narah"_s, 4)->AsString(), u"5"_s);
        QCOMPARE(w.View->Data().ValueByName(u"sumav"_s, 5)->AsString(), QString());
        // 12.345 + 20 + 7 + 5 + 3 x 12.50 + 3 x 15.00 = 126.845
        QCOMPARE(w.Total(), qint64(126845));
        // Label9 rounds the exact 126.845 up to 126.85.
        QCOMPARE(w.Label9->text(), u"126.85"_s);
        QCOMPARE(w.lb_count->text(), u"Кількість записів: 13"_s);
        QCOMPARE(w.Label8->text(), u"з 01.03.2011 по 31.03.2011"_s);
        // A fixed size before the picture is kept.
        w.resize(1000, 400);
        test::keepPicture(&w, u"statistics"_s);

        // How the rows are drawn.
        const QColor plain(1, 2, 3);
        QCOMPARE(drawn(w.View, u"typerem"_s, 0), (QList<QPair<QString, QColor>>{{u"Платний"_s, QColor(255, 0, 0)}}));
        QCOMPARE(drawn(w.View, u"typerem"_s, 5), (QList<QPair<QString, QColor>>{{u"Гарантійний"_s, QColor(0, 128, 0)}}));
        // Paid amounts are drawn with a decimal comma and the currency added.
        QCOMPARE(drawn(w.View, u"sumav"_s, 0), (QList<QPair<QString, QColor>>{{u"123,45 грн."_s, plain}}));
        QCOMPARE(drawn(w.View, u"sumav"_s, 4), (QList<QPair<QString, QColor>>{{QString(), plain}}));
        // Warranty fees are drawn with two decimals and a dot.
        QCOMPARE(drawn(w.View, u"narah"_s, 5), (QList<QPair<QString, QColor>>{{u"12.50 грн."_s, plain}}));
    }

    // Paid fees count on the day their report was paid, warranty fees on the
    // day of the hand-over; days without fees are there at 0, and the days
    // add up to the search's total.
    void feesPerDay_data()
    {
        // paid and warranty are the expected fees, in mills, on the one day under test.
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<qint64>("warranty");
        const QDate march1 = kFirst.date(), march31 = kLastMoment.date();
        const QDate feb1(2011, 2, 1), feb28(2011, 2, 28);
        // 96001 (12.345) and 96007 (7) paid at kFirst, and 96011 handed over at kFirst with KN 1,
        // so K1 = 12.50.
        QTest::newRow("first moment") << march1 << march31 << march1 << qint64(12345 + 7000) << qint64(12500);
        // Hand-overs at kMid: 96013, 96014 and 96015 at 15.00 each and 96016 at 12.50 give 57.50;
        // 96017 and 96018 add nothing.
        QTest::newRow("mid-month hand-overs") << march1 << march31 << kMid.date() << qint64(0) << qint64(57500);
        QTest::newRow("a day without fees") << march1 << march31 << QDate(2011, 3, 2) << qint64(0) << qint64(0);
        // 96002 (20) and the paid 96011 (5) from the report at kLastMoment, and 96012 (Motorola,
        // KN 2) at 12.50.
        QTest::newRow("last moment") << march1 << march31 << march31 << qint64(20000 + 5000) << qint64(12500);
        QTest::newRow("one day") << march31 << march31 << march31 << qint64(25000) << qint64(12500);
        // 96031's first payment in February is the report by KASA on the 10th: 10 % of 100 is
        // 10000 mills.
        QTest::newRow("first payment in the period") << feb1 << feb28 << QDate(2011, 2, 10) << qint64(10000) << qint64(0);
        QTest::newRow("paid again later") << feb1 << feb28 << QDate(2011, 2, 20) << qint64(0) << qint64(0);
        // 96020 was handed over one second before 1 March, so it counts on 28 February.
        QTest::newRow("handed out before midnight") << feb1 << feb28 << feb28 << qint64(0) << qint64(12500);
        // The January period counts its own first payment of 96031, on 31 January.
        QTest::newRow("paid before that") << QDate(2011, 1, 1) << QDate(2011, 1, 31) << QDate(2011, 1, 31) << qint64(10000)
                                          << qint64(0);
    }
    void feesPerDay()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, day);
        QFETCH(qint64, paid);
        QFETCH(qint64, warranty);
        // -1 shows whether breakdownOf wrote the total at all.
        Mills total = -1;
        const FeeBreakdown fees = breakdownOf(first, last, &total);
        // One entry per day with both ends included, e.g. 31 for March.
        QCOMPARE(qint64(fees.Days().size()), first.daysTo(last) + 1);
        QCOMPARE(fees.Days().first().day, first);
        QCOMPARE(fees.Days().last().day, last);
        // The days start at first, so first.daysTo(day) is the entry's index.
        const DayFees &d = fees.Days().at(first.daysTo(day));
        QCOMPARE(d.day, day);
        QCOMPARE(d.paid, paid);
        QCOMPARE(d.warranty, warranty);
        Mills paidSum = 0, warrantySum = 0;
        for (const DayFees &f : fees.Days()) {
            paidSum += f.paid;
            warrantySum += f.warranty;
        }
        QCOMPARE(paidSum, fees.Paid());
        QCOMPARE(warrantySum, fees.Warranty());
        QCOMPARE(fees.Total(), total);
    }

    // The chart beside the table: the days or the types, their figures
    // adding up to Label9 exactly.
    void chartShowsTheFees_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<qint64>("paid");
        QTest::addColumn<qint64>("warranty");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("picture");
        // 12.345 + 7 + 20 + 5 paid; 12.50 + 12.50 + 3 x 15 + 12.50 warranty.
        QTest::newRow("March") << kFirst.date() << kLastMoment.date() << qint64(44345) << qint64(82500)
                               << u"126.85"_s << u"statistics-chart"_s;
        // February: 10.000 paid on the 10th and 12.500 for 96020, 22.50 in all; an empty picture
        // name keeps no picture.
        QTest::newRow("February") << QDate(2011, 2, 1) << QDate(2011, 2, 28) << qint64(10000) << qint64(12500)
                                  << u"22.50"_s << QString();
    }
    void chartShowsTheFees()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(qint64, paid);
        QFETCH(qint64, warranty);
        QFETCH(QString, total);
        QFETCH(QString, picture);
        test::MessageRecorder messages;
        Tstatf w;
        QCOMPARE(w.Splitter->widget(0), w.View);
        QCOMPARE(w.Splitter->widget(1), w.Chart);
        // Before any search the chart shows "no data", with the days view chosen.
        QVERIFY(showsNoData(w.Chart));
        QCOMPARE(w.Chart->lb_nodata->text(), u"Немає даних"_s);
        QVERIFY(w.Chart->rb_days->isChecked());
        QCOMPARE(w.Chart->rb_days->text(), u"По днях"_s);
        QCOMPARE(w.Chart->rb_types->text(), u"За типом"_s);
        w.resize(1200, 500);
        // Shown and exposed so the chart lays out before the pictures are kept.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        setPeriod(w, first, last);
        w.Search();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(w.Label9->text(), total);
        QVERIFY(!showsNoData(w.Chart));
        // The title uses the rounded total of Label9, not the exact sum.
        QCOMPARE(w.Chart->chart()->title(), u"Нараховано: "_s + total + u" грн."_s);

        // By days: a bar per day, paid and warranty stacked.
        const QList<Mills> paidDays = barsOf(w.Chart, 0), warrantyDays = barsOf(w.Chart, 1);
        QCOMPARE(qint64(paidDays.size()), first.daysTo(last) + 1);
        QCOMPARE(warrantyDays.size(), paidDays.size());
        QCOMPARE(sum(paidDays), paid);
        QCOMPARE(sum(warrantyDays), warranty);
        QCOMPARE(paid + warranty, w.Total());
        // The day bars hold exact mills, so their sum rounded to kopecks must equal Label9.
        QCOMPARE(fixedText(sum(paidDays) + sum(warrantyDays)), w.Label9->text());
        auto *days = qobject_cast<QCategoryAxis *>(w.Chart->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(days);
        // The day axis labels begin with the first day in dd.MM form.
        QCOMPARE(days->categoriesLabels().value(0), first.toString(u"dd.MM"_s));
        const auto sets = static_cast<QAbstractBarSeries *>(w.Chart->chart()->series().first())->barSets();
        QCOMPARE(sets.at(0)->label(), u"Платний"_s);
        QCOMPARE(sets.at(1)->label(), u"Гарантійний"_s);
        // The HTML totals line is turned into plain text and its spaces collapsed; it keeps a
        // third decimal, e.g. "44.345".
        QCOMPARE(QTextDocumentFragment::fromHtml(w.Chart->lb_totals->text()).toPlainText().simplified(),
                 u"■ Платний: "_s + exactAmountText(paid) + u" грн. ■ Гарантійний: "_s
                     + exactAmountText(warranty) + u" грн."_s);
        QTest::qWait(50); // the layout settles
        if (!picture.isEmpty())
            test::keepPicture(&w, picture + u"-days"_s);

        // By type: two bars, the same figures.
        w.Chart->rb_types->click();
        // Each set has one value per type, its own fee under its own type and 0 under the other.
        QCOMPARE(barsOf(w.Chart, 0), (QList<Mills>{0, paid}));
        QCOMPARE(barsOf(w.Chart, 1), (QList<Mills>{warranty, 0}));
        auto *types = qobject_cast<QBarCategoryAxis *>(w.Chart->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(types);
        // The vertical axis lists its categories from the bottom up.
        QCOMPARE(types->categories(), (QStringList{u"Гарантійний"_s, u"Платний"_s})); // from the bottom
        QCOMPARE(w.Chart->chart()->title(), u"Нараховано: "_s + total + u" грн."_s);
        QTest::qWait(50); // the layout settles
        if (!picture.isEmpty())
            test::keepPicture(&w, picture + u"-types"_s);
        w.Chart->rb_days->click();
        // Switching back redraws the same day bars as before.
        QCOMPARE(barsOf(w.Chart, 0), paidDays);
    }

    // Every search draws the chart anew; a search without rows (or a failed
    // one) shows "Немає даних".
    void chartFollowsEachSearch()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        // One bar per day of March.
        QCOMPARE(barsOf(w.Chart, 0).size(), 31);

        setPeriod(w, kLastMoment.date(), kLastMoment.date());
        w.Search();
        // Only 31 March: 20 + 5 paid and 12.50 warranty, 37.50 in all.
        QCOMPARE(barsOf(w.Chart, 0), QList<Mills>{25000});
        QCOMPARE(barsOf(w.Chart, 1), QList<Mills>{12500});
        QCOMPARE(w.Chart->chart()->title(), u"Нараховано: 37.50 грн."_s);

        // The types view is chosen before a search that finds nothing in May, so the chart shows
        // "no data".
        w.Chart->rb_types->click();
        setPeriod(w, QDate(2011, 5, 1), QDate(2011, 5, 31));
        w.Search();
        QCOMPARE(w.View->Data().RowCount(), 0);
        QVERIFY(showsNoData(w.Chart));
        w.resize(1000, 400);
        test::keepPicture(&w, u"statistics-chart-empty"_s);

        // The choice of the last search stays.
        setPeriod(w, QDate(2011, 2, 1), QDate(2011, 2, 28));
        w.Search();
        QVERIFY(!showsNoData(w.Chart));
        // Still the types view: paid is 0 under "Гарантійний" and 10000 mills under "Платний".
        QCOMPARE(barsOf(w.Chart, 0), (QList<Mills>{0, 10000}));

        // A user ID that is not a number makes the search fail with one message; it is restored at
        // once so later searches and tests use kDemo again.
        userContext().ID = u"не число"_s;
        w.Search();
        userContext().ID = QString::number(kDemo);
        QCOMPARE(messages.messages().size(), 1);
        QVERIFY(showsNoData(w.Chart));
    }

    void enterInADatePickerSearches()
    {
        Tstatf w;
        setPeriod(w, kLastMoment.date(), kLastMoment.date());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.dp_data2->setFocus();
        // Return in a date picker starts the search; on 31 March this gives 96002, the paid 96011
        // and the warranty 96012, 20 + 5 + 12.50 = 37.50.
        QTest::keyClick(w.dp_data2, Qt::Key_Return);
        QCOMPARE(w.View->Data().RowCount(), 3);
        QCOMPARE(w.Label9->text(), u"37.50"_s);
    }

    void periodBackwardsIsRefused()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        setPeriod(w, kNextDay.date(), kFirst.date());
        // A period that ends before it begins shows an error and runs no search, so the 13 rows of
        // the search before stay.
        w.Search();
        QCOMPARE(messages.texts(), QStringList{u"Початок періоду пізніше за його кінець"_s});
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        QCOMPARE(w.View->Data().RowCount(), 13);
    }

    // Rows of a failed search are not left under the last total.
    void failedSearchLeavesNothing()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kFirst.date(), kLastMoment.date());
        w.Search();
        QCOMPARE(w.View->Data().RowCount(), 13);
        userContext().ID = u"не число"_s;
        w.Search();
        userContext().ID = QString::number(kDemo);
        QCOMPARE(messages.messages().size(), 1);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Error);
        QCOMPARE(w.View->Data().RowCount(), 0);
        // Even with no data rows the view keeps its title row and one empty row.
        QCOMPARE(w.View->RowCount(), 2); // title row and the empty one
        QCOMPARE(w.lb_count->text(), u"Кількість записів: 0"_s);
        QCOMPARE(w.Label9->text(), u"0.00"_s);
        // The search button is enabled again after the failure.
        QVERIFY(w.sb_search->isEnabled());
    }

    // Three rows print four band lines, the last one blank; "sumav" is the
    // fee and "all_suma" the window's total.
    void reportOfThreeRows()
    {
        test::MessageRecorder messages;
        Tstatf w;
        setPeriod(w, kLastMoment.date(), kLastMoment.date());
        w.Search();
        QCOMPARE(w.View->Data().RowCount(), 3);
        // One answer per record (a template may ask a name more than once).
        QHash<QString, QStringList> answers;
        QHash<QString, int> lastRow;
        // Wraps the window's own value handler: the original fills the value first, then the
        // wrapper records the answer once for each report row.
        const auto inner = w.report().OnGetValue;
        w.report().OnGetValue = [&](Report *r, const QString &name, QVariant &value) {
            inner(r, name, value);
            const int row = w.View->ReportRow();
            // A name asked again on the same row is not recorded a second time.
            if (lastRow.contains(name) && lastRow.value(name) == row)
                return;
            lastRow[name] = row;
            answers[name] << value.toString();
        };
        // Counts the previews the report opens and keeps the last one.
        test::PreviewSpy preview;
        w.Print();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.texts().join(u'\n')));
        QCOMPARE(preview.shown, 1);
        // The fourth, blank answer comes from the trailing band line after the three rows.
        QCOMPARE(answers.value(u"ext_type"_s), (QStringList{u"Платний"_s, u"Гарантійний"_s, u"Гарантійний"_s, QString()}));
        QCOMPARE(answers.value(u"ext_n_nakl"_s), (QStringList{u"96002"_s, u"96011"_s, u"96012"_s, QString()}));
        QCOMPARE(answers.value(u"ext_tovar"_s),
                 (QStringList{u"Samsung SGH-E250"_s, u"Nokia 6300"_s, u"Motorola RAZR V3"_s, QString()}));
        // In the report sumav holds each row's fee: 20 and 5 for paid rows, 12.50 for the warranty
        // row.
        QCOMPARE(answers.value(u"sumav"_s), (QStringList{u"20"_s, u"5"_s, u"12.50"_s, QString()}));
        QVERIFY(!answers.value(u"all_suma"_s).isEmpty());
        QCOMPARE(answers.value(u"all_suma"_s).first(), u"37.50"_s);
        // all_suma is the same rounded total the window shows.
        QCOMPARE(answers.value(u"all_suma"_s).first(), w.Label9->text());
        QCOMPARE(answers.value(u"data"_s).value(0), u"31.03.2011"_s);
        QCOMPARE(answers.value(u"data2"_s).value(0), u"31.03.2011"_s);
        QCOMPARE(answers.value(u"zklient"_s).value(0), u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(answers.value(u"zuser"_s).value(0), u"Демченко Ольга Іванівна"_s);
        QCOMPARE(answers.value(u"zadres"_s).value(0), u"м. Київ, вул. Хрещатик, 22"_s);
        QVERIFY(!preview.last.find(u"96012"_s).isEmpty());
    }

    void emptyTableIsNotPrinted()
    {
        test::MessageRecorder messages;
        test::PreviewSpy preview;
        Tstatf w;
        // Printing with no rows shows a warning instead of a preview.
        w.Print();
        QCOMPARE(preview.shown, 0);
        QCOMPARE(messages.texts(), QStringList{u"Повинен бути хоча б один запис"_s});
        QCOMPARE(messages.messages().first().caption, u"Помилка"_s);
        QCOMPARE(messages.messages().first().icon, MsgIcon::Warning);
    }
};

QTEST_MAIN(TstStatistics)
#include "tst_statistics.moc"
