#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "grid/memorygrid.h"
#include "platform/dayserial.h"
#include "session/tabledataset.h"
#include "session/tableloader.h"
#include "tests/support/testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;
using rp::db::Query;
using rp::session::TableDataset;
using rp::session::TableLoader;

namespace {

// n rows of every kind of column the windows read; every third row has
// NULLs. Runs as the client's user, who may not create tables.
const QString kRows = u"execute block (n int = ?) returns (i int, big bigint, amount numeric(15,2), f double precision, "
                      "d timestamp, t varchar(40), nn int, tx varchar(10)) as begin i = 0; while (i < n) do begin "
                      "i = i + 1; big = 5000000000 + i; amount = i + 0.25; f = i / 8.0; "
                      "d = dateadd(i minute to timestamp '2026-01-02 03:04:05'); t = 'Дем''янчук ' || i; "
                      "nn = case when mod(i, 3) = 0 then null else i end; "
                      "tx = case when mod(i, 3) = 0 then null else 'x' end; suspend; end end"_s;

void addColumns(TMemoryGrid &t)
{
    t.Columns().Add(u"i"_s, vtInteger);
    t.Columns().Add(u"big"_s, vtInt64);
    t.Columns().Add(u"amount"_s, vtFloat);
    t.Columns().Add(u"f"_s, vtFloat);
    t.Columns().Add(u"d"_s, vtDate);
    t.Columns().Add(u"t"_s, vtString);
    t.Columns().Add(u"nn"_s, vtInteger);
    t.Columns().Add(u"tx"_s, vtString);
    t.Columns().Add(u"missing"_s, vtString); // no such column in the result
}

} // namespace

class TstLoader : public QObject
{
    Q_OBJECT

    Query rows{kRows};

    void run(int n)
    {
        rows.bind(0, n).exec();
    }

private slots:
    void initTestCase()
    {
        db::Connection::main().open(test::serverHost());
    }
    void cleanupTestCase()
    {
        db::Connection::main().close();
    }

    // Every type, NULL as the empty value, columns matched by name.
    void typesAndNulls()
    {
        TMemoryGrid t;
        addColumns(t);
        run(6);
        QCOMPARE(session::loadTable(rows, t), 6);
        QCOMPARE(t.RowCount(), 6);
        QCOMPARE(t.ValueByName(u"i"_s, 0)->AsInteger(), 1);
        QCOMPARE(t.ValueByName(u"big"_s, 1)->AsInt64(), 5000000002LL);
        QCOMPARE(t.ValueByName(u"amount"_s, 2)->AsFloat(), 3.25);
        QCOMPARE(t.ValueByName(u"f"_s, 3)->AsFloat(), 0.5);
        QCOMPARE(fromDaySerial(t.ValueByName(u"d"_s, 0)->AsDate()), QDateTime(QDate(2026, 1, 2), QTime(3, 5, 5)));
        QCOMPARE(t.ValueByName(u"t"_s, 4)->AsString(), u"Дем'янчук 5"_s);
        QCOMPARE(t.ValueByName(u"nn"_s, 1)->AsInteger(), 2);
        QCOMPARE(t.ValueByName(u"nn"_s, 2)->AsInteger(), 0); // NULL
        QCOMPARE(t.ValueByName(u"tx"_s, 2)->AsString(), QString());
        QCOMPARE(t.ValueByName(u"missing"_s, 0)->AsString(), QString());
    }

    // A result column of another kind lands through the cell's conversions:
    // a number in a text column as its text, a date as the workstation shows it.
    void columnsOfAnotherType()
    {
        TMemoryGrid t;
        t.Columns().Add(u"i"_s, vtString);
        t.Columns().Add(u"amount"_s, vtString);
        t.Columns().Add(u"d"_s, vtString);
        t.Columns().Add(u"big"_s, vtFloat);
        run(1);
        session::loadTable(rows, t);
        QCOMPARE(t.ValueByName(u"i"_s, 0)->AsString(), u"1"_s);
        QCOMPARE(t.ValueByName(u"amount"_s, 0)->AsString(), u"1,25"_s);
        QCOMPARE(t.ValueByName(u"d"_s, 0)->AsString(), u"02.01.2026 03:05:05"_s);
        QCOMPARE(t.ValueByName(u"big"_s, 0)->AsFloat(), 5000000001.0);
    }

    // Rows are appended to what the table holds.
    void appends()
    {
        TMemoryGrid t;
        addColumns(t);
        run(3);
        session::loadTable(rows, t);
        run(2);
        session::loadTable(rows, t);
        QCOMPARE(t.RowCount(), 5);
        QCOMPARE(t.ValueByName(u"i"_s, 4)->AsInteger(), 2);
    }

    // Texts that repeat down a column, come back after others, are empty or
    // NULL land as they came (repeats share their text).
    void repeatedTexts()
    {
        Query q(u"select t, n from (select 'Заміна' t, 1 n from rdb$database union all "
                "select 'Заміна', 2 from rdb$database union all select 'Чистка', 3 from rdb$database union all "
                "select 'Заміна', 4 from rdb$database union all select '', 5 from rdb$database union all "
                "select null, 6 from rdb$database union all select 'Заміна', 7 from rdb$database) order by n"_s);
        q.exec();
        TMemoryGrid t;
        t.Columns().Add(u"t"_s, vtString);
        t.Columns().Add(u"n"_s, vtInteger);
        QCOMPARE(session::loadTable(q, t), 7);
        QStringList texts;
        for (int r = 0; r < t.RowCount(); ++r)
            texts << t.ValueByName(u"t"_s, r)->AsString();
        QCOMPARE(texts, (QStringList{u"Заміна"_s, u"Заміна"_s, u"Чистка"_s, u"Заміна"_s, QString(), QString(), u"Заміна"_s}));
        // A cell changed later changes alone.
        t.ValueByName(u"t"_s, 1)->SetAsString(u"Інше"_s);
        QCOMPARE(t.ValueByName(u"t"_s, 0)->AsString(), u"Заміна"_s);
    }

    // The hook sees complete rows between chunks; its count of rows grows
    // by at most a chunk each time, and the end equals a one-pass load.
    void chunksAndHook()
    {
        TMemoryGrid t;
        addColumns(t);
        run(5000);
        TableLoader load(rows, t);
        load.ChunkRows = 700;
        load.ChunkMs = 1000000;
        QList<int> seen;
        load.OnChunk = [&](int n) {
            seen << n;
            // Every row shown so far is complete.
            const int last = t.RowCount() - 1;
            return t.RowCount() == n && t.ValueByName(u"i"_s, last)->AsInteger() == n
                   && t.ValueByName(u"t"_s, last)->AsString() == u"Дем'янчук "_s + QString::number(n);
        };
        QCOMPARE(load.Run(), 5000);
        QVERIFY(!load.Cancelled());
        QCOMPARE(seen, (QList<int>{700, 1400, 2100, 2800, 3500, 4200, 4900}));

        TMemoryGrid once;
        addColumns(once);
        run(5000);
        session::loadTable(rows, once);
        QCOMPARE(once.RowCount(), t.RowCount());
        for (int r : {0, 699, 700, 4999})
            for (const QString &c : {u"i"_s, u"big"_s, u"amount"_s, u"d"_s, u"t"_s, u"nn"_s})
                QCOMPARE(t.ValueByName(c, r)->AsString(), once.ValueByName(c, r)->AsString());
    }

    // A window closed mid-fill: the load stops, the cursor is closed (the
    // statement runs again at once) and the table holds whole rows only.
    void cancelMidFill_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("hook returns false") << true;
        QTest::newRow("Cancel() from the hook") << false;
    }
    void cancelMidFill()
    {
        QFETCH(bool, byReturn);
        TMemoryGrid t;
        addColumns(t);
        run(5000);
        TableLoader load(rows, t);
        load.ChunkRows = 1000;
        load.OnChunk = [&](int n) {
            if (n < 2000)
                return true;
            if (!byReturn)
                load.Cancel();
            return !byReturn;
        };
        QCOMPARE(load.Run(), 2000);
        QVERIFY(load.Cancelled());
        QCOMPARE(t.RowCount(), 2000);
        QCOMPARE(t.ValueByName(u"t"_s, 1999)->AsString(), u"Дем'янчук 2000"_s);
        run(3);
        QCOMPARE(session::loadTable(rows, t), 3);
    }

    // A failing fetch keeps the whole rows before it and reports the server's error.
    void failureKeepsWholeRows()
    {
        Query failing(u"execute block returns (i int, t varchar(10)) as begin i = 0; while (i < 10) do begin "
                      "i = i + 1; t = 'r' || i; if (i = 7) then i = 1 / 0; suspend; end end"_s);
        failing.exec();
        TMemoryGrid t;
        t.Columns().Add(u"i"_s, vtInteger);
        t.Columns().Add(u"t"_s, vtString);
        QVERIFY_THROWS_EXCEPTION(db::DbError, session::loadTable(failing, t));
        QVERIFY(t.RowCount() <= 6);
        for (int r = 0; r < t.RowCount(); ++r)
            QCOMPARE(t.ValueByName(u"t"_s, r)->AsString(), u"r"_s + QString::number(r + 1));
        db::Connection::main().rollback();
    }

    // The dataset walks N + 1 records, the last one blank, and answers
    // [column] from the current one; names that are no column stay unanswered.
    void tableAsDataset()
    {
        TMemoryGrid t;
        addColumns(t);
        run(3);
        session::loadTable(rows, t);
        TableDataset ds(u"InfoDataset"_s, t);
        QStringList printed;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QVariant v;
            QVERIFY(ds.Answer(u"t"_s, v));
            printed << v.toString();
        }
        QCOMPARE(printed, (QStringList{u"Дем'янчук 1"_s, u"Дем'янчук 2"_s, u"Дем'янчук 3"_s, QString()}));
        QVariant other;
        QVERIFY(!ds.Answer(u"zklient"_s, other));
        QVERIFY(!ds.Answer(u"T"_s, other)); // variables are exact
        QVERIFY(!other.isValid());
    }

    // Over a view-like cursor the dataset moves the view's ReportRow.
    void datasetMovesAnExternalCursor()
    {
        TMemoryGrid t;
        addColumns(t);
        run(2);
        session::loadTable(rows, t);
        int cursor = -5;
        TableDataset ds(u"x"_s, t, [&] { return cursor; }, [&](int r) { cursor = r; });
        ds.First();
        QCOMPARE(cursor, 0);
        ds.Next();
        ds.Next();
        QCOMPARE(cursor, 2);
        QVERIFY(ds.Eof() == false);
        QCOMPARE(ds.DataRow(), -1);
        ds.Next();
        QVERIFY(ds.Eof());
    }
};

QTEST_GUILESS_MAIN(TstLoader)
#include "tst_loader.moc"
