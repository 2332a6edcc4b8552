#include "db/connection.h"
#include "db/dberror.h"
#include "db/hosts.h"
#include "db/query.h"
#include "db/server.h"
#include "tests/support/testsupport.h"

#include <QTest>

using namespace rp;
using namespace rp::db;

class TstDb : public QObject
{
    Q_OBJECT

private:
    // The login history is a table the client user may insert into.
    static qint64 insertLogin(Connection &c, const QString &name)
    {
        Query ins(c, QStringLiteral("insert into mhistory (id, login) values (0, :name) returning id"));
        ins.bind(QStringLiteral("name"), name).exec();
        ins.next();
        return ins.integer(QStringLiteral("ID"));
    }

    static QVariant loginOf(Connection &c, qint64 id)
    {
        Query q(c, QStringLiteral("select login from mhistory where id = :id"));
        q.bind(QStringLiteral("id"), id).exec();
        return q.next() ? q.value(QStringLiteral("LOGIN")) : QVariant();
    }

private slots:
    void initTestCase()
    {
        Connection::main().open(test::serverHost());
        QVERIFY(Connection::main().isOpen());
    }

    void cleanupTestCase()
    {
        Connection::main().close();
    }

    void databaseNameHasTheAlias()
    {
        QCOMPARE(databaseName(QStringLiteral("h")), QStringLiteral("h/4050:D:\\BASARV\\BASA\\BASA.GDB"));
    }

    void numbersAreUniqueAndIncreaseAcrossConnections_data()
    {
        QTest::addColumn<QString>("generator");
        QTest::newRow("intakes") << QStringLiteral("PRIYOM_GEN");
        QTest::newRow("lists") << QStringLiteral("RAHUNOK_NAKL_GEN");
    }
    void numbersAreUniqueAndIncreaseAcrossConnections()
    {
        QFETCH(QString, generator);
        Connection other(QStringLiteral("second"));
        other.open(test::serverHost());
        QList<qint64> seen;
        for (int i = 0; i < 20; ++i) {
            seen << nextNumber(generator);
            seen << nextNumber(other, generator);
        }
        // Numbers are never taken back, not even by a rollback.
        Connection::main().rollback();
        other.rollback();
        seen << nextNumber(generator);
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] > seen[i - 1], qPrintable(QStringLiteral("%1 after %2").arg(seen[i]).arg(seen[i - 1])));
        Connection::main().commit();
    }

    void unknownSequenceIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, nextNumber(QStringLiteral("NO_SUCH_GEN")));
        Connection::main().rollback();
    }

    void searchResetSeesOtherCommits()
    {
        Connection &main = Connection::main();
        // The main connection has a snapshot open before the other one writes.
        Query count(QStringLiteral("select count(*) from mhistory where login = :n"));
        const QString name = QStringLiteral("Видимість після скидання");
        count.bind(QStringLiteral("n"), name).exec();
        count.next();
        QCOMPARE(count.integer(QStringLiteral("COUNT")), 0);

        Connection other(QStringLiteral("writer"));
        other.open(test::serverHost());
        insertLogin(other, name);
        other.commit();

        count.exec();
        count.next();
        QCOMPARE(count.integer(QStringLiteral("COUNT")), 0); // still the old snapshot

        main.resetForSearch();
        QVERIFY(!main.inTransaction());
        count.exec();
        count.next();
        QCOMPARE(count.integer(QStringLiteral("COUNT")), 1);
        main.resetForSearch();
    }

    void rollbackDiscards()
    {
        Connection &main = Connection::main();
        const qint64 id = insertLogin(main, QStringLiteral("Відкочений запис"));
        QVERIFY(main.inTransaction());
        QCOMPARE(loginOf(main, id).toString(), QStringLiteral("Відкочений запис"));
        main.rollback();
        QVERIFY(!loginOf(main, id).isValid());
        main.rollback();
    }

    void failingStatementCarriesServerMessage()
    {
        try {
            Query(QStringLiteral("select nope from mhistory")).exec();
            QFAIL("the statement should fail");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("NOPE")), qPrintable(e.message()));
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("Column unknown")));
        }
        Connection::main().rollback();
    }

    void boundValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << QStringLiteral("Дем'янчук");
        QTest::newRow("quote") << QStringLiteral("O'Brien \"Ltd\" '); delete from mhistory; --");
        QTest::newRow("percent and underscore") << QStringLiteral("100% знижка_на_все");
        QTest::newRow("Ukrainian letters") << QStringLiteral("Ґудзь Євгенія Їжакова, і ще ґ є ї ’ №");
    }
    void boundValuesRoundTrip()
    {
        QFETCH(QString, name);
        Connection &main = Connection::main();
        const int before = test::adminValue(QStringLiteral("select count(*) from mhistory")).toInt();
        const qint64 id = insertLogin(main, name);
        main.commit();
        QCOMPARE(loginOf(main, id).toString(), name);
        // LIKE treats % and _ as data only when the program escapes them; equality always does.
        Query q(QStringLiteral("select count(*) from mhistory where login = :n"));
        q.bind(QStringLiteral("n"), name).exec();
        q.next();
        QCOMPARE(q.integer(QStringLiteral("COUNT")), 1);
        main.rollback();
        QCOMPARE(test::adminValue(QStringLiteral("select count(*) from mhistory")).toInt(), before + 1);
    }

    void characterOutsideTheCodePageIsRefused()
    {
        Connection &main = Connection::main();
        const int before = test::adminValue(QStringLiteral("select count(*) from mhistory")).toInt();
        try {
            insertLogin(main, QStringLiteral("Смайлик 😀 і ієрогліф 中"));
            main.commit();
            QFAIL("a character WIN1251 cannot hold must be refused");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("transliterat"), Qt::CaseInsensitive), qPrintable(e.message()));
        }
        main.rollback();
        QCOMPARE(test::adminValue(QStringLiteral("select count(*) from mhistory")).toInt(), before);
    }

    void serverValues()
    {
        const QDateTime server = serverTimestamp();
        QVERIFY(server.isValid());
        QVERIFY(qAbs(server.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY2(clientAddress().startsWith(test::serverHost().section(QLatin1Char('.'), 0, 0)), qPrintable(clientAddress()));
        Connection::main().rollback();
    }

    void connectionTest()
    {
        QVERIFY(Connection::main().test());
        Connection c(QStringLiteral("closed"));
        QVERIFY(!c.test());
    }

    void unreachableServerFails()
    {
        Connection c(QStringLiteral("nowhere"));
        // Nothing listens on this loopback address.
        QVERIFY_THROWS_EXCEPTION(DbError, c.open(QStringLiteral("127.0.0.254")));
        QVERIFY(!c.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
