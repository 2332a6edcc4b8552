#include "app/dictionaries.h"
#include "app/usercontext.h"
#include "db/connection.h"
#include "tests/support/testsupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

using namespace rp;
using namespace rp::grid;

class TstDictionaries : public QObject
{
    Q_OBJECT

    QLabel status;
    QProgressBar gauge;

    void load(const QString &dbName)
    {
        userContext().DB_NAME = dbName;
        userContext().DB_COD = 0;
        db::Connection::main().resetForSearch(); // see what the owner changed
        loadDictionaries(&status, &gauge);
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
        QTest::addColumn<void *>("dictionary");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("databases") << static_cast<void *>(&DatabaseDict()) << QStringLiteral("select count(*) from databases")
                                   << QStringList{QStringLiteral("id"), QStringLiteral("cod"), QStringLiteral("name")};
        QTest::newRow("engineers") << static_cast<void *>(&EngineerDict()) << QStringLiteral("select count(*) from client where client_type = 2")
                                   << QStringList{QStringLiteral("id"), QStringLiteral("name")};
        QTest::newRow("reasons") << static_cast<void *>(&ReasonDict()) << QStringLiteral("select count(*) from prychyna")
                                 << QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("ptype")};
        QTest::newRow("manufacturers") << static_cast<void *>(&ManufacturerDict()) << QStringLiteral("select count(*) from tovar_model")
                                       << QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("kn")};
        QTest::newRow("firms") << static_cast<void *>(&SellerFirmDict()) << QStringLiteral("select count(*) from firma_prod")
                               << QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("adres"),
                                              QStringLiteral("town"), QStringLiteral("telefon")};
        QTest::newRow("models") << static_cast<void *>(&ModelDict()) << QStringLiteral("select count(*) from tovar_list")
                                << QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("model_cod")};
        QTest::newRow("types") << static_cast<void *>(&DeviceTypeDict()) << QStringLiteral("select count(*) from tovar_type where viddil_cod = 1")
                               << QStringList{QStringLiteral("id"), QStringLiteral("name")};
    }
    void everyDictionaryMatchesItsTable()
    {
        QFETCH(void *, dictionary);
        QFETCH(QString, count);
        QFETCH(QStringList, columns);
        load(QStringLiteral("Київ"));
        auto &table = *static_cast<TMemoryGrid *>(dictionary);
        QCOMPARE(table.RowCount(), test::adminValue(count).toInt());
        QVERIFY(table.RowCount() > 0);
        QCOMPARE(table.Columns().Count(), int(columns.size()));
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(table.Columns().Items(i)->Name(), columns[i]);
        // Every row is found by its key through the index.
        auto *id = table.Columns().ColumnByName(QStringLiteral("id"));
        for (int row = 0; row < table.RowCount(); ++row)
            QCOMPARE(id->IndexFind(table.ValueByName(QStringLiteral("id"), row)->AsVariant()), row);
    }

    void reasonTypeIsText()
    {
        load(QString());
        const int row = ReasonDict().Columns().ColumnByName(QStringLiteral("id"))->IndexFind(3);
        QVERIFY(row >= 0);
        QCOMPARE(ReasonDict().ValueByName(QStringLiteral("ptype"), row)->AsString(), QStringLiteral("2"));
        QCOMPARE(ReasonDict().ValueByName(QStringLiteral("ptype"), row)->AsInteger(), 2);
    }

    void databaseCode_data()
    {
        QTest::addColumn<QString>("dbName");
        QTest::addColumn<qint64>("code");
        QTest::newRow("first row") << QStringLiteral("Київ") << qint64(1);
        QTest::newRow("letter case differs") << QStringLiteral("ЛЬВІВ") << qint64(7);
        QTest::newRow("no such database") << QStringLiteral("Одеса") << qint64(1);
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
        test::adminExec(QStringLiteral("update tovar_type set viddil_cod = viddil_cod + 1000 where viddil_cod = 1"));
        bool ok = true;
        try {
            load(QStringLiteral("Київ"));
        } catch (...) {
            ok = false;
        }
        test::adminExec(QStringLiteral("update tovar_type set viddil_cod = viddil_cod - 1000 where viddil_cod = 1001"));
        QVERIFY(ok);
        QCOMPARE(DeviceTypeDict().RowCount(), 0);
        QCOMPARE(DeviceTypeDict().Columns().Count(), 2);
        QCOMPARE(DeviceTypeDict().Columns().ColumnByName(QStringLiteral("id"))->IndexFind(1), -1);
    }

    void statusAndProgress()
    {
        load(QStringLiteral("Київ"));
        QCOMPARE(status.text(), QStringLiteral("Завантаження довідників ... Типів"));
        QCOMPARE(gauge.maximum(), DeviceTypeDict().RowCount() - 1);
        QCOMPARE(gauge.value(), DeviceTypeDict().RowCount() - 1);
    }
};

QTEST_MAIN(TstDictionaries)
#include "tst_dictionaries.moc"
