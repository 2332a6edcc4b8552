/*
 * Qt Test cases for the register search: each case fills an in-memory grid shaped like the
 * window's register table through RegisterFill, running against the server, then checks which
 * order numbers came back, in what order, with which cell texts and totals. Filter searches, field
 * searches, period bounds, sorting, chunked and stopped fills, stage and days-over counting, norms
 * kept in user settings, approval price parsing and recovery after the server drops the connection
 * are each covered. initTestCase opens the main connection once for all cases and creates the
 * handedOut fixture after it, and cleanupTestCase destroys that fixture before closing, so the
 * fixture always lives inside an open connection.
 */
#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "platform/dayserial.h"
#include "register/approval.h"
#include "register/registersearch.h"
#include "register/stagenorms.h"
#include "tests/register/registertest.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using namespace rp::reestr;

namespace {

// A register table as the window makes it: its columns and the hidden ones.
struct Table
{
    // The grid RegisterFill writes into; the fill looks its columns up by name, so every column
    // must be added before a run.
    TMemoryGrid grid;
    Table()
    {
        // Register columns, then the days-over column, then the hidden key columns: the set the
        // window builds, so names such as n_nakl (used by rowOf) and col::DaysOver (used by
        // overdueRows) exist.
        for (const RegisterColumn &c : registerColumns())
            grid.Columns().Add(c.name, c.type);
        grid.Columns().Add(daysOverColumn().name, daysOverColumn().type);
        addHiddenColumns(grid);
    }
};

// Period 0 with warranty 0 means every operation not handed out; the data rows map period codes 1
// to 6 and warranty codes 1 to 3 onto the narrower conditions.
SearchRequest filter(int period, int warranty = 0, QDate from = test::kFirstDay, QDate to = test::kLastDay)
{
    SearchRequest r;
    r.kind = SearchKind::Filter;
    r.from = from;
    r.to = to;
    r.period = period;
    r.warranty = warranty;
    return r;
}

// Only the kind and the typed text are set; dates, period and warranty keep SearchRequest's
// defaults.
SearchRequest field(SearchKind kind, const QString &text)
{
    SearchRequest r;
    r.kind = kind;
    r.text = text;
    return r;
}

// Now is fixed at 15 March 2026 12:00 so the days-over cells are the same on every run; the
// mark-up and client code come from the user context.
RegisterFill::Result run(Table &t, const SearchRequest &r)
{
    RegisterFill fill(t.grid);
    fill.Nacinka = userContext().NACINKA;
    fill.Now = QDateTime(QDate(2026, 3, 15), QTime(12, 0));
    return fill.Run(r, userContext().CLIENT_COD);
}

// Index of the row whose n_nakl cell equals number, found through the column's Locate.
int rowOf(TMemoryGrid &t, int number)
{
    return t.Columns().ColumnByName(u"n_nakl"_s)->Locate(number);
}

} // namespace

class TstRegisterSearch : public QObject
{
    Q_OBJECT

    test::ScratchSettings settings;
    // Optional so the fixture can be built only after the connection opens and destroyed before it
    // closes.
    std::optional<test::HandedOutRows> handedOut;

private slots:
    void initTestCase()
    {
        test::playRegisterPoint();
        db::Connection::main().open(test::serverHost());
        // Created after open(), reset in cleanupTestCase before close().
        handedOut.emplace();
    }
    void cleanupTestCase()
    {
        handedOut.reset();
        db::Connection::main().close();
    }

    // The period is open below and closed at the last day's end; the kind of
    // operations and the warranty each add their condition.
    void filterSearch_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("warranty");
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<qint64>("total");
        // The totals are consistent: 111 alone gives 350 (not under warranty) and 113 alone gives
        // 120 (manufacturer), so 350 + 120 = 470 here and in the issue rows.
        QTest::newRow("all not handed out")
            << 0 << 0 << QList<int>{102, 104, 105, 106, 107, 108, 109, 110, 111, 113, 117, 118, 999, 1000} << qint64(470);
        QTest::newRow("intake") << 1 << 0 << QList<int>{102, 999} << qint64(0);
        QTest::newRow("repair") << 2 << 0 << QList<int>{104, 105, 106, 107, 108, 109, 117, 118, 1000} << qint64(0);
        QTest::newRow("issue") << 3 << 0 << QList<int>{110, 111, 113} << qint64(470);
        QTest::newRow("repair done") << 4 << 0 << QList<int>{104, 110} << qint64(0);
        QTest::newRow("issue done") << 5 << 0 << QList<int>{111, 113} << qint64(470);
        // 112 and 114 appear only under period 6, so period 0 excludes handed-out operations; 200
        // splits as 112 under manufacturer and 114 at 0 under no warranty.
        QTest::newRow("handed out") << 6 << 0 << QList<int>{112, 114} << qint64(200);
        QTest::newRow("not under warranty")
            << 0 << 1 << QList<int>{102, 105, 106, 107, 108, 109, 111, 117, 118, 999} << qint64(350);
        QTest::newRow("manufacturer") << 0 << 2 << QList<int>{104, 113} << qint64(120);
        QTest::newRow("pre-sale") << 0 << 3 << QList<int>{110} << qint64(0);
        // Period and warranty combine: of the two handed-out rows only 112 is under manufacturer
        // warranty.
        QTest::newRow("handed out, manufacturer") << 6 << 2 << QList<int>{112} << qint64(200);
        QTest::newRow("handed out, not under warranty") << 6 << 1 << QList<int>{114} << qint64(0);
    }
    void filterSearch()
    {
        QFETCH(int, period);
        QFETCH(int, warranty);
        QFETCH(QList<int>, numbers);
        QFETCH(qint64, total);
        Table t;
        const RegisterFill::Result r = run(t, filter(period, warranty));
        // orderNumbers reads the rows in grid order, so the comparison checks the row order as
        // well as the set.
        QCOMPARE(test::orderNumbers(t.grid), numbers);
        // rows must equal the number of rows actually in the grid.
        QCOMPARE(r.rows, int(numbers.size()));
        QCOMPARE(r.total, total);
    }

    // 00:00:00 of the first day is outside, 23:59:59.999 of the last inside,
    // 00:00:00 of the day after outside again.
    void periodBounds_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QList<int>>("numbers");
        // 101 came in at 00:00:00 on 1 March, 102 at 23:59:59.999 on 10
        // March, 103 at 00:00:00 on 11 March.
        QTest::newRow("first day at midnight") << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QList<int>{};
        // Starting a day earlier puts 101's midnight after the open lower bound, so it is found.
        QTest::newRow("a day earlier") << QDate(2026, 2, 28) << QDate(2026, 3, 1) << QList<int>{101};
        QTest::newRow("last day to its end") << QDate(2026, 3, 10) << QDate(2026, 3, 10) << QList<int>{102};
        QTest::newRow("the day after at midnight") << QDate(2026, 3, 11) << QDate(2026, 3, 11) << QList<int>{};
        // Widening the end to 11 March takes in 103 at 00:00:00 that day, next to 102 at the end
        // of the 10th.
        QTest::newRow("through the day after") << QDate(2026, 3, 10) << QDate(2026, 3, 11) << QList<int>{102, 103};
    }
    void periodBounds()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QList<int>, numbers);
        Table t;
        run(t, filter(0, 0, from, to));
        QCOMPARE(test::orderNumbers(t.grid), numbers);
    }

    // Field searches: typed values are data, bad ones find nothing without
    // bothering the server.
    void fieldSearch_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("numbers");
        // Kinds go through int because the data column is int; fieldSearch casts them back to
        // SearchKind.
        const int number = int(SearchKind::Number), imei = int(SearchKind::Imei), serial = int(SearchKind::Serial),
                  customer = int(SearchKind::Customer);
        QTest::newRow("number") << number << u"104"_s << QList<int>{104};
        // Blanks and leading zeros are dropped: " 000999 " reads as 999.
        QTest::newRow("number with zeros and blanks") << number << u" 000999 "_s << QList<int>{999};
        QTest::newRow("number empty") << number << QString() << QList<int>{};
        QTest::newRow("number with a sign") << number << u"№12"_s << QList<int>{};
        QTest::newRow("number with a letter") << number << u"12a"_s << QList<int>{};
        // Eleven digits exceed the int range, so the text is rejected rather than wrapped.
        QTest::newRow("number out of range") << number << u"99999999999"_s << QList<int>{};
        // A quote makes the text not a number; nothing is found and no query text is built from
        // it.
        QTest::newRow("number with a quote") << number << u"1'04"_s << QList<int>{};
        // 119 exists but belongs to another point; the client code passed to Run restricts results
        // to this point.
        QTest::newRow("number of another point") << number << u"119"_s << QList<int>{};
        // The same IMEI finds both intakes of the device, 101 and 116.
        QTest::newRow("imei: every intake of the device") << imei << u"490154203237518"_s << QList<int>{101, 116};
        // Fourteen of the fifteen digits find nothing: the match is exact, not a prefix.
        QTest::newRow("imei is exact") << imei << u"49015420323751"_s << QList<int>{};
        // 31 characters, wider than the column, can match nothing and give an empty result.
        QTest::newRow("imei longer than its column") << imei << QString(31, u'4') << QList<int>{};
        // A character the database code page cannot hold also gives an empty result.
        QTest::newRow("imei the code page lacks") << imei << u"4901542032375€8"_s << QList<int>{};
        QTest::newRow("imei with a quote") << imei << u"49'"_s << QList<int>{};
        QTest::newRow("serial") << serial << u"R4412345678"_s << QList<int>{104};
        QTest::newRow("serial longer than its column") << serial << QString(51, u'R') << QList<int>{};
        QTest::newRow("serial the code page lacks") << serial << u"R44漢"_s << QList<int>{};
        // The apostrophe is passed as data and matches the stored name.
        QTest::newRow("customer with an apostrophe") << customer << u"Дем'янчук"_s << QList<int>{101, 116};
        // Customer search matches from the start of the name, so "Дем" also finds 103.
        QTest::newRow("customer: beginning of the name") << customer << u"Дем"_s << QList<int>{101, 103, 116};
        // % and _ keep their LIKE meaning: any run of characters and exactly one character.
        QTest::newRow("customer: % is a wildcard") << customer << u"Д%чук"_s << QList<int>{101, 116};
        QTest::newRow("customer: _ is a wildcard") << customer << u"Мельник_Ганна"_s << QList<int>{105};
        // Text from the middle of a name matches nothing, since the match is anchored at the
        // start.
        QTest::newRow("customer: the middle of a name") << customer << u"Остап"_s << QList<int>{};
        // Empty customer text returns every row of this point with no period limit, including 101,
        // 103, 112 and 114 that the default filter leaves out.
        QTest::newRow("customer empty: everybody") << customer << QString()
                                                   << QList<int>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                                                                 112, 113, 114, 116, 117, 118, 999, 1000};
        QTest::newRow("customer the code page lacks") << customer << u"Дем€"_s << QList<int>{};
        QTest::newRow("customer longer than the fields") << customer << QString(8000, u'Д') << QList<int>{};
    }
    void fieldSearch()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QList<int>, numbers);
        Table t;
        run(t, field(SearchKind(kind), text));
        QCOMPARE(test::orderNumbers(t.grid), numbers);
    }

    // The cells: texts as the server's fields read, numbers as numbers, the
    // dates twice (text and day serial), the amount awaiting approval once.
    void cells()
    {
        Table t;
        run(t, filter(0));
        TMemoryGrid &g = t.grid;
        int r = rowOf(g, 104);
        QCOMPARE(g.ValueByName(u"id"_s, r)->AsInteger(), 7004);
        QCOMPARE(g.ValueByName(u"model"_s, r)->AsString(), u"Samsung GT-I9300 Galaxy S III"_s);
        QCOMPARE(g.ValueByName(u"imei"_s, r)->AsString(), u"490154203237542"_s);
        QCOMPARE(g.ValueByName(u"serial"_s, r)->AsString(), u"R4412345678"_s);
        // Amounts use a decimal comma and drop trailing zeros, as 1234,5.
        QCOMPARE(g.ValueByName(u"suma"_s, r)->AsString(), u"1234,5"_s);
        QCOMPARE(g.ValueByName(u"suma2"_s, r)->AsString(), u"100"_s);
        QCOMPARE(g.ValueByName(u"data"_s, r)->AsString(), u"05.03.2026 09:00:00"_s);
        QCOMPARE(g.ValueByName(u"datar"_s, r)->AsString(), u"07.03.2026 11:30:00"_s);
        QCOMPARE(g.ValueByName(u"datav"_s, r)->AsString(), QString());
        // The hidden key column holds the same moment as a day serial for sorting and counting.
        QCOMPARE(g.ValueByName(col::DataKey, r)->AsDate(), toDaySerial(QDateTime(QDate(2026, 3, 5), QTime(9, 0))));
        // The visible data cell read as a date gives the same serial as its key column.
        QCOMPARE(g.ValueByName(u"data"_s, r)->AsDate(), g.ValueByName(col::DataKey, r)->AsDate());
        QCOMPARE(g.ValueByName(u"pr"_s, r)->AsString(), u"1"_s);
        QCOMPARE(g.ValueByName(u"pr2"_s, r)->AsString(), u"3"_s);
        QCOMPARE(g.ValueByName(u"commentr"_s, r)->AsString(), u"Окислення плати"_s);
        QCOMPARE(g.ValueByName(u"comment2r"_s, r)->AsString(), u"Плату почищено"_s);
        QCOMPARE(g.ValueByName(u"n_nakl"_s, r)->AsString(), u"104"_s);
        // Empty because the row is not awaiting approval.
        QCOMPARE(g.ValueByName(col::ApprovalAmount, r)->AsString(), QString()); // not awaiting approval

        r = rowOf(g, 111);
        QCOMPARE(g.ValueByName(u"sumav"_s, r)->AsString(), u"350,5"_s);
        QCOMPARE(g.ValueByName(u"is_proplat"_s, r)->AsString(), u"1"_s);
        QCOMPARE(g.ValueByName(u"data2v"_s, r)->AsString(), u"10.03.2026 10:00:00"_s);

        // 1450,5 with the point's 20 %; none without a price or with one in
        // another format.
        QCOMPARE(g.ValueByName(col::ApprovalAmount, rowOf(g, 105))->AsString(), u"1740,6"_s);
        QCOMPARE(g.ValueByName(col::ApprovalAmount, rowOf(g, 106))->AsString(), QString());
        QCOMPARE(g.ValueByName(col::ApprovalAmount, rowOf(g, 107))->AsString(), QString());
        // 300 with the 20 % mark-up gives 360.
        QCOMPARE(g.ValueByName(col::ApprovalAmount, rowOf(g, 118))->AsString(), u"360"_s);

        // NULL repair dates are empty cells and zero serials.
        r = rowOf(g, 1000);
        QCOMPARE(g.ValueByName(u"datar"_s, r)->AsString(), QString());
        // A NULL repair date leaves both an empty text and a zero serial.
        QCOMPARE(g.ValueByName(col::DatarKey, r)->AsDate(), 0.0);
    }

    // Order numbers sort by value, dates by their serials.
    void sortsByValue()
    {
        Table t;
        run(t, filter(0));
        // Descending by value gives 1000, 999, 118; a text order would have put 999 first.
        t.grid.Sort({u"n_nakl"_s}, true, -1);
        QCOMPARE(test::orderNumbers(t.grid).mid(0, 3), (QList<int>{1000, 999, 118}));
        // Sorting on the data key column orders rows by their serials.
        t.grid.Sort({dateKeyColumn(u"data"_s)}, true, 1);
        QCOMPARE(test::orderNumbers(t.grid).mid(0, 2), (QList<int>{110, 111}));
    }

    // A search stopped after its first chunk keeps whole rows; one run to
    // the end equals a fill in one pass.
    void chunks()
    {
        Table once;
        run(once, filter(0));
        Table sliced;
        RegisterFill fill(sliced.grid);
        // The 14 rows of filter(0) at 3 per chunk need five chunks (3, 3, 3, 3, 2), hence the
        // check for at least four callbacks.
        fill.ChunkRows = 3;
        fill.Nacinka = 20;
        QList<int> seen;
        // Returning true lets the fill go on to the next chunk.
        fill.OnChunk = [&](int rows) {
            seen << rows;
            return true;
        };
        const RegisterFill::Result r = fill.Run(filter(0), u"31"_s);
        QVERIFY(seen.size() >= 4);
        QCOMPARE(test::orderNumbers(sliced.grid), test::orderNumbers(once.grid));
        QCOMPARE(r.total, qint64(470));
        QCOMPARE(sliced.grid.ValueByName(col::ApprovalAmount, rowOf(sliced.grid, 105))->AsString(), u"1740,6"_s);

        Table stopped;
        RegisterFill cut(stopped.grid);
        cut.ChunkRows = 3;
        // Returning false stops the run after the first chunk of 3 rows.
        cut.OnChunk = [&](int) { return false; };
        const RegisterFill::Result c = cut.Run(filter(0), u"31"_s);
        QVERIFY(c.cancelled);
        // The stopped fill keeps exactly the first three rows of the one-pass fill, none
        // half-written.
        QCOMPARE(test::orderNumbers(stopped.grid), test::orderNumbers(once.grid).mid(0, 3));
        // The connection is free for the next search.
        QCOMPARE(run(stopped, filter(6)).rows, 2);
    }

    // The stage an operation is in, the date it counts from and the days
    // past the stage's norm.
    void daysOver_data()
    {
        QTest::addColumn<int>("regionUserOut");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("isExecr");
        QTest::addColumn<int>("isExecv");
        // Five days of March, each taken at 12:00 by the serial lambda; 0 stands for an empty
        // date.
        QTest::addColumn<QString>("dates"); // lastUpdater datar data data2v datav: day of March, 0 = empty
        QTest::addColumn<int>("stage");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("over"); // now: 20 March, 12:00; default norms
        // Counting from the 15th to now on the 20th is 5 days; minus the approval norm 3 gives 2.
        QTest::newRow("approval from the centre's last change") << 0 << 1 << 2 << 0 << u"15 10 1 0 0"_s
                                                                << int(Stage::AwaitingApproval) << 15 << 2;
        // From the 16th: 4 days minus 3 gives 1.
        QTest::newRow("approval from the repair start") << 0 << 1 << 2 << 0 << u"0 16 1 0 0"_s
                                                        << int(Stage::AwaitingApproval) << 16 << 1;
        // From the 17th: 3 days equal the norm, so 0.
        QTest::newRow("approval exactly the norm") << 0 << 1 << 2 << 0 << u"17 0 1 0 0"_s
                                                   << int(Stage::AwaitingApproval) << 17 << 0;
        // Awaiting approval is chosen even with state 2 and a confirmed issue; from the 10th, 10
        // days minus 3 gives 7.
        QTest::newRow("approval first, whatever the state") << 0 << 2 << 2 << 1 << u"10 0 1 5 5"_s
                                                            << int(Stage::AwaitingApproval) << 10 << 7;
        // Intake from the data date, the 17th: 3 days minus norm 2 gives 1.
        QTest::newRow("intake") << 0 << 0 << 0 << 0 << u"0 0 17 0 0"_s << int(Stage::Intake) << 17 << 1;
        // From the 19th: 1 day, within norm 2.
        QTest::newRow("intake within the norm") << 0 << 0 << 0 << 0 << u"0 0 19 0 0"_s << int(Stage::Intake) << 19 << 0;
        // From the repair start on the 5th: 15 days minus 14 gives 1.
        QTest::newRow("at the centre from the repair start") << 0 << 1 << 5 << 0 << u"0 5 1 0 0"_s
                                                             << int(Stage::AtCentre) << 5 << 1;
        // Without a repair date, from intake on the 1st: 19 days minus 14 gives 5.
        QTest::newRow("at the centre from the intake") << 0 << 1 << 0 << 0 << u"0 0 1 0 0"_s
                                                       << int(Stage::AtCentre) << 1 << 5;
        // datav on the 8th is ignored while isExecv is 0; counting from datar on the 6th gives 14
        // days, exactly the norm.
        QTest::newRow("back, not confirmed") << 0 << 2 << 1 << 0 << u"0 6 1 0 8"_s << int(Stage::AtCentre) << 6 << 0;
        // Ready counts from data2v on the 10th: 10 days, well inside the norm of 30.
        QTest::newRow("ready from the confirmation") << 0 << 2 << 1 << 1 << u"0 1 1 10 1"_s << int(Stage::Ready) << 10 << 0;
        // Without data2v, ready counts from datav on the 9th.
        QTest::newRow("ready from the issue stage") << 0 << 2 << 1 << 1 << u"0 1 1 0 9"_s << int(Stage::Ready) << 9 << 0;
        // A ready row with neither date has no stage and no start.
        QTest::newRow("ready without its dates") << 0 << 2 << 1 << 1 << u"0 1 1 0 0"_s << int(Stage::None) << 0 << 0;
        // regionUserOut 3 gives no stage whatever the dates.
        QTest::newRow("handed out") << 3 << 0 << 0 << 0 << u"0 0 1 0 0"_s << int(Stage::None) << 0 << 0;
        QTest::newRow("no date to count from") << 0 << 0 << 0 << 0 << u"0 0 0 0 0"_s << int(Stage::None) << 0 << 0;
    }
    void daysOver()
    {
        QFETCH(int, regionUserOut);
        QFETCH(int, state);
        QFETCH(int, isExecr);
        QFETCH(int, isExecv);
        QFETCH(QString, dates);
        QFETCH(int, stage);
        QFETCH(int, start);
        QFETCH(int, over);
        const QStringList d = dates.split(u' ');
        auto serial = [&](int i) {
            const int day = d[i].toInt();
            return day ? toDaySerial(QDateTime(QDate(2026, 3, day), QTime(12, 0))) : 0.0;
        };
        // StageRow takes isExecr before state, unlike the data columns' order.
        StageRow row{regionUserOut, isExecr, state, isExecv, serial(0), serial(1), serial(2), serial(3), serial(4)};
        const StageStart s = stageOf(row);
        QCOMPARE(int(s.stage), stage);
        QCOMPARE(s.start, start ? toDaySerial(QDateTime(QDate(2026, 3, start), QTime(12, 0))) : 0.0);
        const double now = toDaySerial(QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
        // The norms come from a default StageNorms, independent of stored settings.
        QCOMPARE(reestr::daysOver(s, StageNorms(), now), over);
        // A moment before the day is complete, it is not yet counted.
        if (over > 0)
            QCOMPARE(reestr::daysOver(s, StageNorms(), now - 1.0 / 86400), over - 1);
    }

    // Norms come from the user's settings; absent or unusable values give
    // the defaults 3, 2, 14 and 30.
    void norms()
    {
        // Points user-scope INI settings at the scratch path before the first load, so saving here
        // never touches the real settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
        // Nothing stored yet, so loading gives the defaults.
        QCOMPARE(StageNorms::load(), StageNorms());
        QCOMPARE(StageNorms().of(Stage::AwaitingApproval), 3);
        QCOMPARE(StageNorms().of(Stage::Intake), 2);
        QCOMPARE(StageNorms().of(Stage::AtCentre), 14);
        QCOMPARE(StageNorms().of(Stage::Ready), 30);
        StageNorms n;
        n.intake = 5;
        n.ready = 365;
        n.save();
        QCOMPARE(StageNorms::load(), n);
        {
            // The block scope ends this QSettings before load() runs, so the raw values are
            // written by then.
            QSettings s(QSettings::IniFormat, QSettings::UserScope, u"Ривен Портал"_s, u"Ривен Портал"_s);
            s.setValue(u"norms/intake"_s, u"багато"_s);
            s.setValue(u"norms/at_centre"_s, 0);
        }
        const StageNorms back = StageNorms::load();
        // A word and a zero are both unusable and fall back to the defaults 2 and 14, while the
        // saved 365 for ready survives.
        QCOMPARE(back.intake, 2);
        QCOMPARE(back.atCentre, 14);
        QCOMPARE(back.ready, 365);
        // Restores the default norms in the scratch settings for later cases.
        StageNorms().save();
    }

    // The fill counts the days past the norm of every row; the counts follow
    // changed norms.
    void overdueRows()
    {
        Table t;
        RegisterFill fill(t.grid);
        // Only Now is set here, so this fill's days-over counts are fixed at 15 March 12:00 as
        // well.
        fill.Now = QDateTime(QDate(2026, 3, 15), QTime(12, 0));
        fill.Run(filter(0), u"31"_s);
        TMemoryGrid &g = t.grid;
        auto over = [&](int number) { return g.ValueByName(col::DaysOver, rowOf(g, number))->AsInteger(); };
        QCOMPARE(over(102), 2);  // intake since 10.03 23:59: 4 whole days, norm 2
        QCOMPARE(over(105), 4);  // awaiting approval since 08.03 12:00: 7 days, norm 3
        QCOMPARE(over(104), 0);  // at the centre since 07.03: 8 days
        QCOMPARE(over(111), 0);  // ready since 10.03
        QCOMPARE(over(1000), 0); // at the centre since its intake on 06.03
        QCOMPARE(overdueCount(g), 7); // 102, 105, 106, 107, 118, 117, 999

        StageNorms loose;
        loose.intake = 365;
        loose.awaitingApproval = 365;
        // Loosening only intake and approval brings the overdue count from 7 to 0, so all seven
        // overdue rows are in one of those two stages.
        QCOMPARE(recountDaysOver(g, loose, QDateTime(QDate(2026, 3, 15), QTime(12, 0))), 0);
        QCOMPARE(over(105), 0);
    }

    // worksize_cina strictly in the workstation's format, times the mark-up.
    void approvalPrice_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("amount");
        // 1450,5 times 1.2 gives 1740,6.
        QTest::newRow("decimal comma") << u"1450,5"_s << int(ApprovalPrice::Ok) << u"1740,6"_s;
        QTest::newRow("whole") << u"500"_s << int(ApprovalPrice::Ok) << u"600"_s;
        QTest::newRow("blanks around") << u" 300 "_s << int(ApprovalPrice::Ok) << u"360"_s;
        // A thousands separator makes the value unreadable rather than 1450,5.
        QTest::newRow("thousands separated") << u"1.450,5"_s << int(ApprovalPrice::Unreadable) << QString();
        QTest::newRow("full stop") << u"1450.5"_s << int(ApprovalPrice::Unreadable) << QString();
        QTest::newRow("a word") << u"домовимось"_s << int(ApprovalPrice::Unreadable) << QString();
        QTest::newRow("empty") << QString() << int(ApprovalPrice::Missing) << QString();
        QTest::newRow("blank") << u"  "_s << int(ApprovalPrice::Missing) << QString();
    }
    void approvalPrice()
    {
        QFETCH(QString, value);
        QFETCH(int, kind);
        QFETCH(QString, amount);
        // comment4 holds key=value lines separated by CRLF; the price is read from its
        // worksize_cina line.
        const QString comment4 = u"client=Х\r\nworksize=Заміна\r\nworksize_cina="_s + value + u"\r\n"_s;
        const ApprovalPrice p = reestr::approvalPrice(comment4, 20);
        QCOMPARE(int(p.kind), kind);
        // An amount exists only for a readable price.
        if (kind == ApprovalPrice::Ok)
            QCOMPARE(p.amountText(), amount);
        // text keeps the value as written, blanks included, as " 300 " shows.
        QCOMPARE(p.text, value);
        // With no worksize_cina line at all the price is Missing, not Unreadable.
        QCOMPARE(int(reestr::approvalPrice(u"client=Х\r\n"_s, 20).kind), int(ApprovalPrice::Missing));
    }

    // A server that goes away during a search: the error comes out, the
    // rows read before it stay for the window to drop.
    void lostConnection()
    {
        Table t;
        RegisterFill fill(t.grid);
        // Two rows per chunk so the callback runs while the search is still reading.
        fill.ChunkRows = 2;
        bool cut = false;
        // The connection is cut only on the first callback.
        fill.OnChunk = [&](int) {
            if (!cut) {
                cut = true;
                // The server ends the attachment as an administrator would.
                test::adminExec(u"delete from mon$attachments where mon$user = 'REGION' "
                                "and mon$attachment_id <> current_connection"_s);
            }
            return true;
        };
        // Run reports the lost server as db::DbError thrown out of it.
        QVERIFY_THROWS_EXCEPTION(db::DbError, fill.Run(filter(0), u"31"_s));
        // The main connection is reopened before the next search.
        db::Connection::main().close();
        db::Connection::main().open(test::serverHost());
        // After reopening, a search on the same grid reports both handed-out rows again.
        QCOMPARE(run(t, filter(6)).rows, 2);
    }
};

// Runs the cases without a GUI application object.
QTEST_GUILESS_MAIN(TstRegisterSearch)
#include "tst_registersearch.moc"
