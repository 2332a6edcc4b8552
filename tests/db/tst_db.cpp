#include "db/connection.h"
#include "db/dberror.h"
#include "db/hosts.h"
#include "db/query.h"
#include "db/server.h"
#include "db/writetransaction.h"
#include "platform/formats.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::db;

class TstDb : public QObject
{
    Q_OBJECT

private:
    // The login history is a table the client user may insert into.
    static qint64 insertLogin(Connection &c, const QString &name)
    {
        Query ins(c, u"insert into mhistory (id, login) values (0, :name) returning id"_s);
        ins.bind(u"name"_s, name).exec();
        ins.next();
        return ins.integer(u"ID"_s);
    }

    static QVariant loginOf(Connection &c, qint64 id)
    {
        Query q(c, u"select login from mhistory where id = :id"_s);
        q.bind(u"id"_s, id).exec();
        return q.next() ? q.value(u"LOGIN"_s) : QVariant();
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
        QCOMPARE(databaseName(u"h"_s), u"h/4050:D:\\BASARV\\BASA\\BASA.GDB"_s);
    }

    void numbersAreUniqueAndIncreaseAcrossConnections_data()
    {
        QTest::addColumn<QString>("generator");
        QTest::newRow("intakes") << u"PRIYOM_GEN"_s;
        QTest::newRow("lists") << u"RAHUNOK_NAKL_GEN"_s;
    }
    void numbersAreUniqueAndIncreaseAcrossConnections()
    {
        QFETCH(QString, generator);
        Connection other(u"second"_s);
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
            QVERIFY2(seen[i] > seen[i - 1], qPrintable(u"%1 after %2"_s.arg(seen[i]).arg(seen[i - 1])));
        Connection::main().commit();
    }

    void unknownSequenceIsAnError()
    {
        QVERIFY_THROWS_EXCEPTION(DbError, nextNumber(u"NO_SUCH_GEN"_s));
        Connection::main().rollback();
    }

    void searchResetSeesOtherCommits()
    {
        Connection &main = Connection::main();
        // The main connection has a snapshot open before the other one writes.
        Query count(u"select count(*) from mhistory where login = :n"_s);
        const QString name = u"Видимість після скидання"_s;
        count.bind(u"n"_s, name).exec();
        count.next();
        QCOMPARE(count.integer(u"COUNT"_s), 0);

        Connection other(u"writer"_s);
        other.open(test::serverHost());
        insertLogin(other, name);
        other.commit();

        count.exec();
        count.next();
        QCOMPARE(count.integer(u"COUNT"_s), 0); // still the old snapshot

        main.resetForSearch();
        QVERIFY(!main.inTransaction());
        count.exec();
        count.next();
        QCOMPARE(count.integer(u"COUNT"_s), 1);
        main.resetForSearch();
    }

    void rollbackDiscards()
    {
        Connection &main = Connection::main();
        const qint64 id = insertLogin(main, u"Відкочений запис"_s);
        QVERIFY(main.inTransaction());
        QCOMPARE(loginOf(main, id).toString(), u"Відкочений запис"_s);
        main.rollback();
        QVERIFY(!loginOf(main, id).isValid());
        main.rollback();
    }

    void failingStatementCarriesServerMessage()
    {
        try {
            Query(u"select nope from mhistory"_s).exec();
            QFAIL("the statement should fail");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(u"NOPE"_s), qPrintable(e.message()));
            QVERIFY(QString::fromUtf8(e.what()).contains(u"Column unknown"_s));
        }
        Connection::main().rollback();
    }

    void boundValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << u"Дем'янчук"_s;
        QTest::newRow("quote") << u"O'Brien \"Ltd\" '); delete from mhistory; --"_s;
        QTest::newRow("percent and underscore") << u"100% знижка_на_все"_s;
        QTest::newRow("Ukrainian letters") << u"Ґудзь Євгенія Їжакова, і ще ґ є ї ’ №"_s;
    }
    void boundValuesRoundTrip()
    {
        QFETCH(QString, name);
        Connection &main = Connection::main();
        const int before = test::adminValue(u"select count(*) from mhistory"_s).toInt();
        const qint64 id = insertLogin(main, name);
        main.commit();
        QCOMPARE(loginOf(main, id).toString(), name);
        // LIKE treats % and _ as data only when the program escapes them; equality always does.
        Query q(u"select count(*) from mhistory where login = :n"_s);
        q.bind(u"n"_s, name).exec();
        q.next();
        QCOMPARE(q.integer(u"COUNT"_s), 1);
        main.rollback();
        QCOMPARE(test::adminValue(u"select count(*) from mhistory"_s).toInt(), before + 1);
    }

    void characterOutsideTheCodePageIsRefused()
    {
        Connection &main = Connection::main();
        const int before = test::adminValue(u"select count(*) from mhistory"_s).toInt();
        try {
            insertLogin(main, u"Смайлик 😀 і ієрогліф 中"_s);
            main.commit();
            QFAIL("a character WIN1251 cannot hold must be refused");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(u"transliterat"_s, Qt::CaseInsensitive), qPrintable(e.message()));
        }
        main.rollback();
        QCOMPARE(test::adminValue(u"select count(*) from mhistory"_s).toInt(), before);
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
        Connection c(u"closed"_s);
        QVERIFY(!c.test());
    }

    // One statement prepared once and run with new values each time: the
    // list save's and the bulk paths' way.
    void preparedStatementRunsWithNewValues()
    {
        Connection &main = Connection::main();
        const QString tag = u"Підготовлений %1"_s;
        Query ins(u"insert into mhistory (id, login, data_in, is_ok) values (0, :name, :at, :n)"_s);
        const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 800));
        for (int i = 0; i < 1000; ++i)
            ins.bind(u"name"_s, tag.arg(i)).bind(u"at"_s, at.addSecs(i)).bind(u"n"_s, i % 2).exec();
        main.commit();
        const auto rows = test::adminRows(u"select login, data_in, is_ok from mhistory where login starting with 'Підготовлений ' "
                                          "order by data_in"_s);
        QCOMPARE(rows.size(), 1000);
        QCOMPARE(rows[999][0].toString(), tag.arg(999));
        QCOMPARE(rows[999][1].toDateTime(), at.addSecs(999));
        QCOMPARE(rows[1][2].toInt(), 1);
    }

    // A query built anew with the same text takes over the statement of one
    // that has gone: it starts at the first row even when the last one left
    // rows unread, two live queries of one text never share a cursor, and a
    // statement kept from before a reconnect is prepared again.
    void statementsOutliveTheirQuery()
    {
        Connection &main = Connection::main();
        const QString text = u"select id from mhistory where id <= :top order by id"_s;
        qint64 first = 0;
        {
            Query q(text);
            q.bind(u"top"_s, 1000000).exec();
            QVERIFY(q.next());
            first = q.integer(u"id"_s);
            QVERIFY(q.next()); // rows left unread
        }
        Query a(text);
        a.bind(u"top"_s, 1000000).exec();
        QVERIFY(a.next());
        QCOMPARE(a.integer(u"id"_s), first);
        Query b(text);
        b.bind(u"top"_s, first).exec();
        QVERIFY(b.next());
        QVERIFY(!b.next());
        QVERIFY(a.next());
        QVERIFY(a.integer(u"id"_s) > first);
        a.close();

        main.close();
        main.open(test::serverHost());
        Query again(text);
        again.bind(u"top"_s, first).exec();
        QVERIFY(again.next());
        QCOMPARE(again.integer(u"id"_s), first);
    }

    // Values bind by type: a NUMERIC column takes the exact amount, a text
    // that is no number is refused by the server (never read as 0), and a
    // positional statement binds by index.
    void valuesBindByType()
    {
        Query q(u"select cast(:a as numeric(15,2)) as a, cast(:t as integer) as t from rdb$database"_s);
        q.bind(u"a"_s, 150.5).bind(u"t"_s, u" 42 "_s).exec();
        QVERIFY(q.next());
        QCOMPARE(q.number(u"A"_s), 150.5);
        QCOMPARE(q.integer(u"T"_s), 42);
        q.bind(u"t"_s, u"12a"_s);
        QVERIFY_THROWS_EXCEPTION(DbError, q.exec().next());
        Query positional(u"select cast(? as varchar(10)) || '-' || cast(? as varchar(10)) as s from rdb$database"_s);
        positional.bind(0, u"a"_s).bind(1, 7).exec();
        QVERIFY(positional.next());
        QCOMPARE(positional.text(u"S"_s), u"a-7"_s);
        Connection::main().rollback();
    }

    // Dates and times read as text are written as the workstation's formats
    // write them, whatever the pattern (a 12-hour clock, a two-digit year).
    void datesAsText_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("at");
        const QLocale uk(QLocale::Ukrainian, QLocale::Ukraine);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("uk") << uk << QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3));
        QTest::newRow("uk, midnight") << uk << QDateTime(QDate(2026, 3, 5), QTime(0, 0));
        QTest::newRow("uk, a second after") << uk << QDateTime(QDate(2026, 3, 5), QTime(0, 0, 1));
        QTest::newRow("uk, a fraction to midnight") << uk << QDateTime(QDate(2026, 3, 10), QTime(23, 59, 59, 999));
        QTest::newRow("uk, zero date") << uk << QDateTime(QDate(1899, 12, 30), QTime(0, 0));
        QTest::newRow("uk, early year") << uk << QDateTime(QDate(812, 1, 2), QTime(13, 0));
        QTest::newRow("us") << us << QDateTime(QDate(2026, 11, 25), QTime(21, 5, 0));
        QTest::newRow("c") << QLocale::c() << QDateTime(QDate(2026, 11, 25), QTime(21, 5, 0));
    }
    void datesAsText()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, at);
        const QLocale before = Formats::locale();
        Formats::setLocale(locale);
        Query q(u"select cast(:t as timestamp) as t, cast(:t as date) as d from rdb$database"_s);
        q.bind(u"t"_s, at).exec();
        QVERIFY(q.next());
        const QString timestamp = q.text(u"T"_s);
        const QString date = q.text(u"D"_s);
        const QString expectedTimestamp = Formats::dateTimeToText(at);
        const QString expectedDate = Formats::dateToText(at.date());
        Formats::setLocale(before);
        Connection::main().rollback();
        QCOMPARE(timestamp, expectedTimestamp);
        QCOMPARE(date, expectedDate);
    }

    // A parameter nobody bound is a mistake, never a silent NULL.
    void unboundParameterIsRefused()
    {
        Query q(u"select count(*) from mhistory where login = :login and result = :result"_s);
        q.bind(u"login"_s, u"x"_s);
        try {
            q.exec();
            QFAIL("an unbound parameter must be refused");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(u":result"_s), qPrintable(e.message()));
        }
        Connection::main().rollback();
    }

    // A save whose second statement fails leaves nothing behind, even when
    // another window commits afterwards.
    void failedWriteIsNeverCommittedLater()
    {
        Connection &main = Connection::main();
        const int before = test::adminValue(u"select count(*) from mhistory"_s).toInt();
        try {
            db::WriteTransaction write;
            insertLogin(main, u"Перший рядок збереження"_s);
            // Longer than the column: the server refuses it.
            insertLogin(main, QString(500, u'ж'));
            write.commit();
            QFAIL("the second insert must fail");
        } catch (const DbError &e) {
            QVERIFY2(e.isTruncation(), qPrintable(e.message()));
        }
        QVERIFY(!main.inTransaction());
        insertLogin(main, u"Інше вікно"_s);
        main.commit();
        QCOMPARE(test::adminValue(u"select count(*) from mhistory"_s).toInt(), before + 1);
        QCOMPARE(test::adminValue(u"select count(*) from mhistory where login = 'Перший рядок збереження'"_s).toInt(), 0);
    }

    // While a save runs, nobody else ends its transaction half way.
    void writeGuardRefusesOutsideEnds()
    {
        Connection &main = Connection::main();
        {
            db::WriteTransaction write;
            const qint64 id = insertLogin(main, u"Під охороною"_s);
            QVERIFY_THROWS_EXCEPTION(DbError, main.resetForSearch());
            QVERIFY_THROWS_EXCEPTION(DbError, main.commit());
            QVERIFY(main.inTransaction());
            {
                db::WriteTransaction inner; // nested: only the outer one commits
                inner.commit();
            }
            QVERIFY(main.inTransaction());
            write.commit();
            QCOMPARE(test::adminValue(u"select login from mhistory where id = :id"_s, {{u"id"_s, id}}).toString(),
                     u"Під охороною"_s);
        }
        main.resetForSearch();
    }

    // Closing on a server that has stopped answering gives the handles up
    // after a while instead of waiting for an answer that never comes.
    void closeOnAFrozenServerReturns()
    {
        QFile pidFile(test::stateDir() + u"/firebird/pid"_s);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
        QVERIFY(pid > 0);
        Connection c(u"frozen"_s);
        c.open(test::serverHost());
        Query(c, u"select 1 from rdb$database"_s).exec();
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        auto thaw = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
        c.close();
        QVERIFY(!c.isOpen());
        thaw.dismiss();
        QCOMPARE(::kill(pid, SIGCONT), 0);
        Query(Connection::main(), u"select 1 from rdb$database"_s).exec(); // the server answers again
    }

    void unreachableServerFails()
    {
        Connection c(u"nowhere"_s);
        // Nothing listens on this loopback address.
        QVERIFY_THROWS_EXCEPTION(DbError, c.open(u"127.0.0.254"_s));
        QVERIFY(!c.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstDb)
#include "tst_db.moc"
