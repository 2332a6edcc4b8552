/*
 * Checks that loadDictionaries fills each global dictionary grid from its table on the test server
 * and sets the database code in the user context. Every test goes through load, which sets the
 * database name, zeroes DB_COD, resets the main connection and records each progress callback into
 * steps. The grids and the user context are shared globals, so each test reads only what its own
 * load left. The connection is opened once in initTestCase and closed in cleanupTestCase. Tests
 * that alter a table undo the change before asserting, so a failed check leaves the data as it
 * was.
 */
#include "session/dictionaries.h"
#include "session/usercontext.h"
#include "db/connection.h"
#include "tests/support/testsupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::grid;

class TstDictionaries : public QObject
{
    Q_OBJECT

    struct Step
    {
        QString status;
        int position;
        int total;
    };
    // One entry per progress callback, in call order; each load clears it, so it holds only the
    // last load's reports.
    QList<Step> steps;

    void load(const QString &dbName)
    {
        userContext().DB_NAME = dbName;
        // Zeroed so that databaseCode sees the code the load itself sets, not one left by an
        // earlier test.
        userContext().DB_COD = 0;
        db::Connection::main().resetForSearch(); // see what the owner changed
        steps.clear();
        loadDictionaries([this](const QString &status, int position, int total) { steps.append({status, position, total}); });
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

    void everyDictionaryMatchesItsTable_data()
    {
        // QTest data columns need a type the meta-type system knows, so each dictionary travels as
        // a void pointer and is cast back to TMemoryGrid in the test.
        QTest::addColumn<void *>("dictionary");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("databases") << static_cast<void *>(&DatabaseDict()) << u"select count(*) from databases"_s
                                   << QStringList{u"id"_s, u"cod"_s, u"name"_s};
        QTest::newRow("engineers") << static_cast<void *>(&EngineerDict()) << u"select count(*) from client where client_type = 2"_s
                                   << QStringList{u"id"_s, u"name"_s};
        QTest::newRow("reasons") << static_cast<void *>(&ReasonDict()) << u"select count(*) from prychyna"_s
                                 << QStringList{u"id"_s, u"name"_s, u"ptype"_s};
        QTest::newRow("manufacturers") << static_cast<void *>(&ManufacturerDict()) << u"select count(*) from tovar_model"_s
                                       << QStringList{u"id"_s, u"name"_s, u"kn"_s};
        QTest::newRow("firms") << static_cast<void *>(&SellerFirmDict()) << u"select count(*) from firma_prod"_s
                               << QStringList{u"id"_s, u"name"_s, u"adres"_s,
                                              u"town"_s, u"telefon"_s};
        QTest::newRow("models") << static_cast<void *>(&ModelDict()) << u"select count(*) from tovar_list"_s
                                << QStringList{u"id"_s, u"name"_s, u"model_cod"_s};
        QTest::newRow("types") << static_cast<void *>(&DeviceTypeDict()) << u"select count(*) from tovar_type where viddil_cod = 1"_s
                               << QStringList{u"id"_s, u"name"_s};
    }
    void everyDictionaryMatchesItsTable()
    {
        QFETCH(void *, dictionary);
        QFETCH(QString, count);
        QFETCH(QStringList, columns);
        load(u"Київ"_s);
        auto &table = *static_cast<TMemoryGrid *>(dictionary);
        QCOMPARE(table.RowCount(), test::adminValue(count).toInt());
        // Without this the count comparison above would also pass on two empty results.
        QVERIFY(table.RowCount() > 0);
        // Column count and names must match the row's list exactly, in order.
        QCOMPARE(table.Columns().Count(), int(columns.size()));
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(table.Columns().Items(i)->Name(), columns[i]);
        // Every row is found by its key through the index.
        auto *id = table.Columns().ColumnByName(u"id"_s);
        // IndexFind on a row's own id must return that row, so the index covers every row and no
        // two rows share an id.
        for (int row = 0; row < table.RowCount(); ++row)
            QCOMPARE(id->IndexFind(table.ValueByName(u"id"_s, row)->AsVariant()), row);
    }

    void reasonTypeIsText()
    {
        load(QString());
        const int row = ReasonDict().Columns().ColumnByName(u"id"_s)->IndexFind(3);
        QVERIFY(row >= 0);
        // ptype reads back as the text 2 and as the integer 2, so the column holds text that still
        // converts to a number.
        QCOMPARE(ReasonDict().ValueByName(u"ptype"_s, row)->AsString(), u"2"_s);
        QCOMPARE(ReasonDict().ValueByName(u"ptype"_s, row)->AsInteger(), 2);
    }

    void databaseCode_data()
    {
        QTest::addColumn<QString>("dbName");
        QTest::addColumn<qint64>("code");
        // Київ gives 1 and ЛЬВІВ in capitals still finds its row, code 7, so the match ignores
        // letter case; an unknown or empty name gives 1 as well.
        QTest::newRow("first row") << u"Київ"_s << qint64(1);
        QTest::newRow("letter case differs") << u"ЛЬВІВ"_s << qint64(7);
        QTest::newRow("no such database") << u"Одеса"_s << qint64(1);
        QTest::newRow("empty name") << QString() << qint64(1);
    }
    void databaseCode()
    {
        QFETCH(QString, dbName);
        QFETCH(qint64, code);
        load(dbName);
        QCOMPARE(userContext().DB_COD, code);
    }

    // A table without rows loads as an empty dictionary instead of stopping
    // the login.
    void emptyTableGivesAnEmptyDictionary()
    {
        // Moves every type of department 1 out of the dictionary's filter, so its query returns no
        // rows; the matching update below restores them before any check can fail.
        test::adminExec(u"update tovar_type set viddil_cod = viddil_cod + 1000 where viddil_cod = 1"_s);
        bool ok = true;
        // An exception from the load becomes ok = false, so the restore below still runs.
        try {
            load(u"Київ"_s);
        } catch (...) {
            ok = false;
        }
        test::adminExec(u"update tovar_type set viddil_cod = viddil_cod - 1000 where viddil_cod = 1001"_s);
        QVERIFY(ok);
        QCOMPARE(DeviceTypeDict().RowCount(), 0);
        // The empty grid still has its two columns, and a lookup on its index returns -1.
        QCOMPARE(DeviceTypeDict().Columns().Count(), 2);
        QCOMPARE(DeviceTypeDict().Columns().ColumnByName(u"id"_s)->IndexFind(1), -1);
    }

    // Each dictionary's text in load order, and its progress ending on its
    // last row of its count.
    void statusAndProgress()
    {
        load(u"Київ"_s);
        QStringList expected;
        for (const QString &name : {u"Бази"_s, u"Інженерів"_s, u"Причин"_s, u"Виробників"_s, u"Фірм"_s,
                                    u"Моделей"_s, u"Типів"_s})
            expected << u"Завантаження довідників ... "_s + name;
        QStringList seen;
        // Collapses repeated reports of one dictionary into a single entry, leaving the order in
        // which the dictionaries were loaded.
        for (const Step &s : std::as_const(steps))
            if (seen.isEmpty() || seen.last() != s.status)
                seen << s.status;
        QCOMPARE(seen, expected);
        // The last report belongs to the types dictionary, the last one loaded: total is its row
        // count and position is zero-based, so a grid of 40 rows ends at 39 of 40.
        QCOMPARE(steps.last().total, DeviceTypeDict().RowCount());
        QCOMPARE(steps.last().position, DeviceTypeDict().RowCount() - 1);
    }

    // Progress comes per slice of time, not per row: a large dictionary
    // reports a handful of steps, each further on.
    void progressComesInChunks()
    {
        const int before = test::adminValue(u"select count(*) from tovar_list"_s).toInt();
        // Adds 6000 models in one block so the models dictionary is large enough to span several
        // time slices.
        test::adminExec(u"execute block as declare i int = 0; begin while (i < 6000) do begin "
                        "insert into tovar_list (id, name, model_cod) values (0, 'Chunk model ' || :i, 1); i = i + 1; end end"_s);
        load(u"Київ"_s);
        // Removed right after the load, before any check, so a failure leaves the table as it was.
        test::adminExec(u"delete from tovar_list where name starting with 'Chunk model '"_s);
        QCOMPARE(ModelDict().RowCount(), before + 6000);
        int modelSteps = 0;
        int last = -1;
        for (const Step &s : std::as_const(steps)) {
            if (!s.status.endsWith(u"Моделей"_s))
                continue;
            ++modelSteps;
            // Positions never go back between reports.
            QVERIFY(s.position >= last);
            last = s.position;
        }
        // At least two reports shows progress during the load; fewer than 100 for over 6000 rows
        // shows it does not come per row.
        QVERIFY2(modelSteps >= 2 && modelSteps < 100, qPrintable(QString::number(modelSteps)));
        QCOMPARE(last, ModelDict().RowCount() - 1);
    }
};

QTEST_MAIN(TstDictionaries)
#include "tst_dictionaries.moc"
