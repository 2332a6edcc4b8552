// The server's schema as the client meets it: connected as the client user,
// against the test run's server with the baseline data. Every test rolls its
// writes back, so the baseline stays as the other tests expect it.

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "db/server.h"
#include "tests/support/testsupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;
using namespace rp::db;

namespace {

// The value DATA2V_REGION must hold when no date of issue was written; the tests below compare
// against it.
const QDateTime kZeroDate(QDate(1899, 12, 30), QTime(0, 0));

// The intake insert of the intake window: all 94 columns in the window's
// order, its fixed values as the window writes them, the others bound.
const QString kIntakeInsert = u"INSERT INTO OPERATE (ID,DATA, DATA2, OPERCODE,\n"
    "N_NAKL, N_NAKL2, TOVAR_COD, IME, SERIAL, CLIENT_NAME, PRIYOM_COD,\n"
    "PRIYOM_COD2, CREATE_DATA, CREATOR_NAME, LAST_UPDATE, LAST_USER_NAME,\n"
    "IS_GAR, SUMA, SUMA2, CAHE, COMMENT, COMMENT2, COMMENT3, COMMENT4,\n"
    "IS_EXEC, KILKIST, IS_PIDPYS, PIDPYS_NAME, PIDPYS_DATA, KURS, MSN, \n"
    "DATACREATE, DATAPRODAG, CUSTCOMPL_COD, PROBLEM_COD, PROBLEM_COD2, \n"
    "REPAIR_COD, REPAIR_COD2, WORKTIME, MOTOROLA1, MOTOROLA2, FAILURE_COD, \n"
    "ROBOTA, REPAIRTYPE, SKLAD_COD, BG_COD, AB_COD, IS_PROPLAT, IS_CONFIRM, \n"
    "IS_WAIT, IS_IMPORT, OUT_GAR, PRYCHYNA, PRYCHYNA2, DATAR, DATAR2, IMER, \n"
    "SERIALR, PRIYOM_CODR, IS_EXECR, MSNR, STATE, COMMENTR, COMMENT2R, DATAV,\n"
    "DATA2V, PRIYOM_CODV, COMMENTV, COMMENT2V, IS_EXECV, PRYCHYNAV, \n"
    "LAST_UPDATER, LAST_UPDATEV, LAST_USER_NAMER, LAST_USER_NAMEV, SUMAV, \n"
    "VIDDIL_COD, IS_BLOCK, BLOCK_USER, BLOCK_DATA, ICHANGE, CH_COUNT, \n"
    "CH_BLOCK_COUNT, CARTKA_COD, N_RAH, IS_TERM, SUM_TERM, DIAGNOZ_TIME, \n"
    "REMONT_TIME, POVTOR_STATUS, REGION_USER_OUT, REGION_USER_IN,EDIT_OWNER,OWNER_LIST) VALUES(\n"
    "0,:data,null,1,:n_nakl,null,\n"
    ":tovar_cod,:ime,:serial,\n"
    ":client_name,:priyom_cod,0,:data,\n"
    ":user_name,null,null,:is_gar,0,0,\n"
    ":cahe,:comment,:comment2,\n"
    ":comment3,:Com4,\n"
    "0,0,0,null,null,1,:msn,:datacreate,:data_prod,\n"
    "0,0,0,0,0,0,0,0,0,0,0,0,:bg_cod,:ab_cod,\n"
    "0,0,0,0,0,0,0,null,null,null,null,0,0,null,0,null,null,null,null,0,null,null,0,0,null,null,null,null,0,1,0,null,null,0,1,0,\n"
    "null,null,0,0,0,0,0,0,:ruser,:dbcod,:ow_list)"_s;

// The list row of the new list window.
const QString kListInsert = u"INSERT INTO OPERATE (ID, RELCOD, DATA, DATA2, OPERCODE,\n"
    "N_NAKL, N_NAKL2, TOVAR_COD, IME, SERIAL, CLIENT_NAME, PRIYOM_COD,\n"
    "PRIYOM_COD2, CREATE_DATA, CREATOR_NAME, LAST_UPDATE, LAST_USER_NAME,\n"
    "IS_GAR, SUMA, SUMA2, CAHE, COMMENT, COMMENT2, COMMENT3, COMMENT4,\n"
    "IS_EXEC, KILKIST, IS_PIDPYS, PIDPYS_NAME, PIDPYS_DATA, KURS, MSN, \n"
    "DATACREATE, DATAPRODAG, CUSTCOMPL_COD, PROBLEM_COD, PROBLEM_COD2, \n"
    "REPAIR_COD, REPAIR_COD2, WORKTIME, MOTOROLA1, MOTOROLA2, FAILURE_COD, \n"
    "ROBOTA, REPAIRTYPE, SKLAD_COD, BG_COD, AB_COD, IS_PROPLAT, IS_CONFIRM, \n"
    "IS_WAIT, IS_IMPORT, OUT_GAR, PRYCHYNA, PRYCHYNA2, DATAR, DATAR2, IMER, \n"
    "SERIALR, PRIYOM_CODR, IS_EXECR, MSNR, STATE, COMMENTR, COMMENT2R, DATAV,\n"
    "DATA2V, PRIYOM_CODV, COMMENTV, COMMENT2V, IS_EXECV, PRYCHYNAV, \n"
    "LAST_UPDATER, LAST_UPDATEV, LAST_USER_NAMER, LAST_USER_NAMEV, SUMAV, \n"
    "VIDDIL_COD, IS_BLOCK, BLOCK_USER, BLOCK_DATA, ICHANGE, CH_COUNT, \n"
    "CH_BLOCK_COUNT, CARTKA_COD, N_RAH, IS_TERM, SUM_TERM, DIAGNOZ_TIME, \n"
    "REMONT_TIME, POVTOR_STATUS, REGION_USER_OUT, REGION_USER_IN,OPTYPE,OWNER_LIST,EDIT_OWNER) VALUES(\n"
    "0,0,:data,null,6,:n_nakl,null,\n"
    "'0','','',\n"
    ":client_name,:priyom_cod,0,:data,\n"
    ":user_name,null,null,'0',0,0,\n"
    "'0','','',\n"
    "'','',\n"
    "0,0,0,null,null,0,'',:data,:data,\n"
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,\n"
    "0,0,0,0,0,0,0,null,null,null,null,0,1,null,0,null,null,null,null,0,null,null,0,0,null,null,null,null,0,1,0,null,null,null,1,0,\n"
    "null,null,0,0,0,0,0,0,:ruser,:optype,:ow_list,:ed_own)"_s;

// A list line: 15 values without a column list.
const QString kLineInsert = u"INSERT INTO RAHUNOK_DETAL VALUES (0,:model,\n"
    "'шт.',1,:sumav,:n_nakl,\n"
    ":relcod,0,NULL, NULL,:data\n"
    ",:user_name\n"
    ",NULL,null,:data)"_s;

// A login history row: 7 values without a column list.
const QString kHistoryInsert = u"insert into mhistory values(NULL,:login,:pass,:data,:ip,1,:id)"_s;

// Two lines of additional fields, one value holding a line break.
const QString kAddFields = u"client=Д'ячук Ґанна\r\nadres=вул. Їжакова, 5\u00a4 кв. 7\r\n"_s;

// For example, 12:00:00.734 becomes 12:00:00.000, so a value written with it compares equal when
// read back.
QDateTime now()
{
    // Whole seconds: what goes to the server comes back to the ten-thousandth.
    const QDateTime t = QDateTime::currentDateTime();
    return t.addMSecs(-t.time().msec());
}

// Tells a refusal for missing rights apart from any other error, such as a syntax mistake. The
// match is case-insensitive and accepts any of the three phrases.
bool refusedForRights(const DbError &e)
{
    // Compiled once and reused on every call.
    static const QRegularExpression re(u"no permission|no privilege|There is no privilege"_s,
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(e.message()).hasMatch();
}

} // namespace

// Runs as the client user on one connection, opened once. cleanup rolls that connection back after
// every test function, so the client's writes never persist. Writes made as the owner through the
// test support helpers are undone by the tests that make them.
class TstSchema : public QObject
{
    Q_OBJECT

private:
    // A fresh intake of the baseline's demo point with the given model, as
    // the intake window writes it; returns its ID.
    static qint64 insertIntake(qint64 number, const QVariant &model, const QString &imei = u"356789012345678"_s)
    {
        // Every named parameter of the statement is bound here. The fixed values and the others
        // left in the statement are checked back in intakeInsertOfAllColumnsIsStoredAsSent, and a
        // rejected insert surfaces as the DbError the refusal tests expect.
        Query q(kIntakeInsert);
        q.bind(u"data"_s, now())
            .bind(u"n_nakl"_s, QString::number(number))
            .bind(u"tovar_cod"_s, model)
            .bind(u"ime"_s, imei)
            .bind(u"serial"_s, u"RF1C70ABCDE"_s)
            .bind(u"client_name"_s, u"Мобі-Сервіс Хрещатик"_s)
            .bind(u"priyom_cod"_s, u"5"_s)
            .bind(u"user_name"_s, u"region"_s)
            .bind(u"is_gar"_s, u"2"_s)
            .bind(u"cahe"_s, u"0"_s)
            .bind(u"comment"_s, u"1001 Коваленко Андрій Михайлович\r\nRPortal.v3.8"_s)
            .bind(u"comment2"_s, u"Подряпини на склі"_s)
            .bind(u"comment3"_s, u"Термінал\r\nАБ"_s)
            .bind(u"Com4"_s, kAddFields)
            .bind(u"msn"_s, u"MSN-1"_s)
            .bind(u"datacreate"_s, QDateTime(QDate(1980, 1, 1), QTime(0, 0)))
            .bind(u"data_prod"_s, now().addDays(-100))
            .bind(u"bg_cod"_s, u"БЖ-17"_s)
            .bind(u"ab_cod"_s, u"АБ-42"_s)
            .bind(u"ruser"_s, u"1"_s)
            .bind(u"dbcod"_s, 1)
            .bind(u"ow_list"_s, u"1"_s)
            .exec();
        // The insert sends ID 0, and the server gives the row its own ID, so the ID is read back
        // by operation code 1 and number. The result is 0 when no such row exists.
        Query id(u"select id from operate where opercode = 1 and n_nakl = :n"_s);
        id.bind(u"n"_s, number).exec();
        return id.next() ? id.integer(u"ID"_s) : 0;
    }

    // Writes a list row (operation code 6) with the given type, owner list "1 7" and edit owner 7.
    // listWithItsLinesIsStored reads these back.
    static qint64 insertList(qint64 number, int type)
    {
        Query q(kListInsert);
        q.bind(u"data"_s, now())
            .bind(u"n_nakl"_s, QString::number(number))
            .bind(u"client_name"_s, u"Мобі-Сервіс Хрещатик"_s)
            .bind(u"priyom_cod"_s, u"5"_s)
            .bind(u"user_name"_s, u"region"_s)
            .bind(u"ruser"_s, u"1"_s)
            .bind(u"optype"_s, QString::number(type))
            .bind(u"ow_list"_s, u"1 7"_s)
            .bind(u"ed_own"_s, 7)
            .exec();
        // As in insertIntake, the ID the server gave is found by operation code and number; 0
        // means no row.
        Query id(u"select id from operate where opercode = 6 and n_nakl = :n"_s);
        id.bind(u"n"_s, number).exec();
        return id.next() ? id.integer(u"ID"_s) : 0;
    }

    // Runs any query with every given bind and returns the first column of the first row, or a
    // null QVariant when there is no row.
    static QVariant value(const QString &sql, const QVariantMap &binds = {})
    {
        Query q(sql);
        for (auto it = binds.begin(); it != binds.end(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        return q.next() ? q.value(0) : QVariant();
    }

private slots:
    // If the connection does not open, QVERIFY fails initTestCase, and QtTest then runs none of
    // the tests.
    void initTestCase()
    {
        Connection::main().open(test::serverHost());
        QVERIFY(Connection::main().isOpen());
    }

    // Runs after each test function, so every test starts from the baseline as far as the client's
    // writes go.
    void cleanup()
    {
        Connection::main().rollback();
    }

    // Closes the shared connection once, after the last test.
    void cleanupTestCase()
    {
        Connection::main().close();
    }

    // Every table gives IDs from its own generator when 0 or NULL is sent;
    // the client user tries the tables it writes, the owner the others.
    void idsComeFromTheTriggers_data()
    {
        // The user to insert as, the insert with its RETURNING clause, the query for the table's
        // current highest ID, and the delete for the two test rows.
        QTest::addColumn<bool>("asClient");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("lastId");
        QTest::addColumn<QString>("remove");
        // Table names cannot be bound, so every statement is written out.
        const auto row = [](const char *name, bool asClient, const char *insert, const char *lastId, const char *remove) {
            QTest::newRow(name) << asClient << QString::fromUtf8(insert) << QString::fromUtf8(lastId) << QString::fromUtf8(remove);
        };
        // The first four tables are written by the client's windows and are tried as the client;
        // the rest are tried as the owner.
        row("operate", true, "insert into operate (id, opercode, n_nakl) values (:id, 6, 99999999) returning id",
            "select coalesce(max(id), 0) from operate", "delete from operate where id in (:a, :b)");
        row("rahunok_detal", true, "insert into rahunok_detal (id, n_nakl) values (:id, 1) returning id",
            "select coalesce(max(id), 0) from rahunok_detal", "delete from rahunok_detal where id in (:a, :b)");
        row("mhistory", true, "insert into mhistory (id, login) values (:id, 'X') returning id",
            "select coalesce(max(id), 0) from mhistory", "delete from mhistory where id in (:a, :b)");
        // The only statement with a second parameter: each of its two rows gets its own prefix in
        // IME.
        row("imetable", true, "insert into imetable (id, ime, tovar_cod) values (:id, :prefix, 1) returning id",
            "select coalesce(max(id), 0) from imetable", "delete from imetable where id in (:a, :b)");
        row("client", false, "insert into client (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from client", "delete from client where id in (:a, :b)");
        row("region_user", false, "insert into region_user (id, name) values (:id, 'TEST') returning id",
            "select coalesce(max(id), 0) from region_user", "delete from region_user where id in (:a, :b)");
        row("m_program", false, "insert into m_program (id, version) values (:id, '1.0') returning id",
            "select coalesce(max(id), 0) from m_program", "delete from m_program where id in (:a, :b)");
        row("databases", false, "insert into databases (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from databases", "delete from databases where id in (:a, :b)");
        row("prychyna", false, "insert into prychyna (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from prychyna", "delete from prychyna where id in (:a, :b)");
        row("tovar_model", false, "insert into tovar_model (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from tovar_model", "delete from tovar_model where id in (:a, :b)");
        row("tovar_type", false, "insert into tovar_type (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from tovar_type", "delete from tovar_type where id in (:a, :b)");
        row("tovar_list", false, "insert into tovar_list (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from tovar_list", "delete from tovar_list where id in (:a, :b)");
        row("firma_prod", false, "insert into firma_prod (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from firma_prod", "delete from firma_prod where id in (:a, :b)");
        row("cust_compleint", false, "insert into cust_compleint (id, caption) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from cust_compleint", "delete from cust_compleint where id in (:a, :b)");
        row("sams_when", false, "insert into sams_when (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from sams_when", "delete from sams_when where id in (:a, :b)");
        row("sams_simpt", false, "insert into sams_simpt (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from sams_simpt", "delete from sams_simpt where id in (:a, :b)");
        row("tovar_detal", false, "insert into tovar_detal (id, name) values (:id, 'Тест') returning id",
            "select coalesce(max(id), 0) from tovar_detal", "delete from tovar_detal where id in (:a, :b)");
    }

    void idsComeFromTheTriggers()
    {
        QFETCH(bool, asClient);
        QFETCH(QString, insert);
        QFETCH(QString, lastId);
        QFETCH(QString, remove);
        // The highest ID before the inserts is read as the owner, so it is the same whichever user
        // inserts.
        const qint64 before = test::adminValue(lastId).toLongLong();
        QList<qint64> ids;
        int n = 0;
        // Two inserts per table: the first sends 0 as the ID, the second NULL.
        for (const QVariant &sent : {QVariant(0), QVariant()}) {
            // n counts up per insert, so the prefixes are "999991" and then "999992".
            const QVariantMap binds{{u"id"_s, sent},
                                    {u"prefix"_s, u"99999%1"_s.arg(++n)}};
            if (asClient) {
                Query q(insert);
                // Only names that appear in the statement as ":name" are bound; the prefix is
                // bound only for imetable.
                for (auto it = binds.begin(); it != binds.end(); ++it)
                    if (insert.contains(QLatin1Char(':') + it.key()))
                        q.bind(it.key(), it.value());
                q.exec();
                QVERIFY(q.next());
                ids << q.integer(u"ID"_s);
            } else {
                QVariantMap used;
                for (auto it = binds.begin(); it != binds.end(); ++it)
                    if (insert.contains(QLatin1Char(':') + it.key()))
                        used.insert(it.key(), it.value());
                ids << test::adminValue(insert, used).toLongLong();
            }
        }
        // A generated ID above the old maximum shows that the 0 sent was replaced.
        QVERIFY2(ids[0] > before, qPrintable(u"%1 after %2"_s.arg(ids[0]).arg(before)));
        // The NULL insert got a later ID still, so the generator advanced between the two inserts.
        QVERIFY(ids[1] > ids[0]);
        if (!asClient) {
            test::adminExec(remove, {{u"a"_s, ids[0]}, {u"b"_s, ids[1]}});
        }
    }

    void intakeInsertOfAllColumnsIsStoredAsSent()
    {
        // The number comes from the intake generator, as the intake window takes it.
        const qint64 number = nextNumber(u"PRIYOM_GEN"_s);
        const qint64 id = insertIntake(number, u"1"_s);
        QVERIFY(id > 0);

        Query q(u"select * from operate where id = :id"_s);
        q.bind(u"id"_s, id).exec();
        QVERIFY(q.next());
        QCOMPARE(q.integer(u"N_NAKL"_s), number);
        QCOMPARE(q.integer(u"OPERCODE"_s), 1);
        QCOMPARE(q.integer(u"STATE"_s), 0);
        QCOMPARE(q.integer(u"TOVAR_COD"_s), 1);
        // The text "2" was sent and comes back as an integer, so the server converted it on the
        // way into the column.
        QCOMPARE(q.integer(u"IS_GAR"_s), 2);
        QCOMPARE(q.integer(u"PRIYOM_COD"_s), 5);
        QCOMPARE(q.integer(u"REGION_USER_IN"_s), 1);
        QCOMPARE(q.integer(u"REGION_USER_OUT"_s), 0);
        QCOMPARE(q.integer(u"EDIT_OWNER"_s), 1);
        QCOMPARE(q.integer(u"CH_COUNT"_s), 1);
        QCOMPARE(q.integer(u"VIDDIL_COD"_s), 1);
        QCOMPARE(q.text(u"OWNER_LIST"_s), u"1"_s);
        QCOMPARE(q.text(u"CREATOR_NAME"_s), u"region"_s);
        QCOMPARE(q.text(u"BG_COD"_s), u"БЖ-17"_s);
        QCOMPARE(q.text(u"AB_COD"_s), u"АБ-42"_s);
        QCOMPARE(q.text(u"COMMENT3"_s), u"Термінал\r\nАБ"_s);
        QCOMPARE(q.text(u"COMMENT4"_s), kAddFields);
        QCOMPARE(q.dateTime(u"DATACREATE"_s), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
        // DATAR is written as NULL by the statement and stays NULL.
        QVERIFY(q.isNull(u"DATAR"_s));
        // Not in the insert: the issue window takes the zero date for "not issued".
        QCOMPARE(q.dateTime(u"DATA2V_REGION"_s), kZeroDate);
        q.close();

        // The register's number search finds it, with the model's name.
        Query search(u"select * from operate o,tovar_list t where \n"
                                    "t.id=o.tovar_cod and o.opercode = 1  and o.client_name=(select name from client where\n"
                                    "id=:ccod) and o.n_nakl = :n\norder by o.n_nakl"_s);
        // The client ID is sent as text; the row must be found through the client's name, the
        // number and the model join together.
        search.bind(u"ccod"_s, u"1"_s).bind(u"n"_s, QString::number(number)).exec();
        QVERIFY(search.next());
        QCOMPARE(search.integer(u"ID"_s), id);
        QCOMPARE(search.text(u"NAME"_s), u"Nokia 6300"_s);
        // Exactly one row: the number is unique among intake rows.
        QVERIFY(!search.next());
    }

    // An intake must name a model: the register would never show it otherwise.
    void intakeWithoutAModelIsRefused_data()
    {
        // Four model values, each of which must make the intake insert fail.
        QTest::addColumn<QVariant>("model");
        QTest::newRow("empty text") << QVariant(u""_s);
        QTest::newRow("no such model") << QVariant(u"999999"_s);
        QTest::newRow("zero") << QVariant(0);
        QTest::newRow("null") << QVariant();
    }
    void intakeWithoutAModelIsRefused()
    {
        QFETCH(QVariant, model);
        const qint64 number = nextNumber(u"PRIYOM_GEN"_s);
        // The insert must throw. The rollback that follows clears the failed statement, and the
        // owner's count then confirms that no row with the number exists.
        QVERIFY_THROWS_EXCEPTION(DbError, insertIntake(number, model));
        Connection::main().rollback();
        QCOMPARE(test::adminValue(u"select count(*) from operate where n_nakl = :n"_s,
                                  {{u"n"_s, number}}).toInt(), 0);
    }

    // The row is first written with model 3.
    void intakeEditCannotLoseTheModel()
    {
        const qint64 id = insertIntake(nextNumber(u"PRIYOM_GEN"_s), 3);
        Query edit(u"update operate set ime=:ime, tovar_cod=:model where id=:id"_s);
        edit.bind(u"ime"_s, u"35412301000000"_s).bind(u"id"_s, id);
        edit.bind(u"model"_s, u""_s);
        // The other binds stay on the same Query; only the model is bound again for the second
        // try. The transaction is still usable after the failed update.
        QVERIFY_THROWS_EXCEPTION(DbError, edit.exec());
        edit.bind(u"model"_s, u"4"_s).exec();
        // For example, tovar_cod goes from 3 to 4: the failed update changed nothing, and the
        // second one went through.
        QCOMPARE(value(u"select tovar_cod from operate where id = :id"_s, {{u"id"_s, id}}).toInt(), 4);
    }

    void listWithItsLinesIsStored()
    {
        // An intake gives the order the lines point at; the list itself takes its number from the
        // list generator.
        const qint64 order = nextNumber(u"PRIYOM_GEN"_s);
        insertIntake(order, 1);
        const qint64 number = nextNumber(u"RAHUNOK_NAKL_GEN"_s);
        const qint64 list = insertList(number, 3);
        QVERIFY(list > 0);

        Query line(kLineInsert);
        line.bind(u"model"_s, u"Nokia 6300"_s)
            .bind(u"sumav"_s, u"350"_s)
            .bind(u"n_nakl"_s, QString::number(order))
            .bind(u"relcod"_s, QString::number(list))
            .bind(u"data"_s, now())
            .bind(u"user_name"_s, u"region"_s);
        // Executed twice with the same binds: two identical lines, which must still get two
        // distinct, increasing IDs.
        line.exec();
        line.exec();

        // Read back by name: the positional values went to the right columns.
        Query q(u"select id, tovar_name, od_vym, kilkist, cina, n_nakl, relcod, creator_name, data "
                               "from rahunok_detal where relcod = :l order by id"_s);
        q.bind(u"l"_s, list).exec();
        int count = 0;
        qint64 lastId = 0;
        // Rows come ordered by ID, so each ID must exceed the one before.
        while (q.next()) {
            ++count;
            QVERIFY(q.integer(u"ID"_s) > lastId);
            lastId = q.integer(u"ID"_s);
            QCOMPARE(q.text(u"TOVAR_NAME"_s), u"Nokia 6300"_s);
            QCOMPARE(q.text(u"OD_VYM"_s), u"шт."_s);
            QCOMPARE(q.integer(u"KILKIST"_s), 1);
            QCOMPARE(q.number(u"CINA"_s), 350.0);
            QCOMPARE(q.integer(u"N_NAKL"_s), order);
            QCOMPARE(q.text(u"CREATOR_NAME"_s), u"region"_s);
            QVERIFY(!q.isNull(u"DATA"_s));
        }
        QCOMPARE(count, 2);
        q.close();

        // The total is 2 × 350 = 700, the two lines written above.
        Query total(u"update operate set suma=:s where opercode=6 and n_nakl=:n"_s);
        total.bind(u"s"_s, u"700"_s).bind(u"n"_s, QString::number(number)).exec();
        // Exactly one row: only the list row has operation code 6 and this number.
        QCOMPARE(total.rowsAffected(), 1);

        // The list view joins the lines to the list and the orders by number.
        Query view(u"select rd.n_nakl,rd.tovar_name,rd.cina,(select data from operate where n_nakl=rd.n_nakl),\n"
            "(select ime from operate where n_nakl=rd.n_nakl),(select is_gar from operate where n_nakl=rd.n_nakl),\n"
            "(select out_gar from operate where n_nakl=rd.n_nakl) from RAHUNOK_DETAL rd,operate op where rd.relcod=op.id "
            "and op.opercode=6 and op.n_nakl =:n"_s);
        // The subqueries match operations by number alone and must return one row each. That holds
        // only while intake and list numbers never overlap, which intakeAndListNumbersNeverMeet
        // checks.
        view.bind(u"n"_s, QString::number(number)).exec();
        QVERIFY(view.next());
        QCOMPARE(view.text(u"IME"_s), u"356789012345678"_s);
        QCOMPARE(view.integer(u"IS_GAR"_s), 2);

        // These columns are not all bound by insertList. Their values come from the insert's fixed
        // values and from the server, and DATA2V_REGION is not in the insert at all.
        Query row(u"select optype, is_execr, is_execv, state, owner_list, edit_owner, suma, data2v_region "
                                 "from operate where id = :id"_s);
        row.bind(u"id"_s, list).exec();
        QVERIFY(row.next());
        QCOMPARE(row.integer(u"OPTYPE"_s), 3);
        QCOMPARE(row.integer(u"IS_EXECR"_s), 1);
        QCOMPARE(row.integer(u"IS_EXECV"_s), 0);
        QCOMPARE(row.text(u"OWNER_LIST"_s), u"1 7"_s);
        QCOMPARE(row.integer(u"EDIT_OWNER"_s), 7);
        QCOMPARE(row.number(u"SUMA"_s), 700.0);
        QCOMPARE(row.dateTime(u"DATA2V_REGION"_s), kZeroDate);
    }

    void loginHistoryRowIsStoredInItsOrder()
    {
        // Whole seconds, so DATA_IN below compares equal to the value sent.
        const QDateTime at = now();
        Query ins(kHistoryInsert);
        // The insert lists no columns, so these values land in the table's column order; the
        // read-back by name shows which column each one reached.
        ins.bind(u"login"_s, u"DEMO"_s)
            .bind(u"pass"_s, u"demo123"_s)
            .bind(u"data"_s, at)
            .bind(u"ip"_s, clientAddress())
            .bind(u"id"_s, u"1"_s)
            .exec();
        Query q(u"select * from mhistory where user_cod=:u and data_in>:since order by data_in desc"_s);
        // Newest first, so the first row is the one just inserted.
        q.bind(u"u"_s, u"1"_s).bind(u"since"_s, at.addDays(-30)).exec();
        QVERIFY(q.next());
        QVERIFY(q.integer(u"ID"_s) > 0);
        QCOMPARE(q.text(u"LOGIN"_s), u"DEMO"_s);
        QCOMPARE(q.text(u"PASS"_s), u"demo123"_s);
        QCOMPARE(q.dateTime(u"DATA_IN"_s), at);
        QCOMPARE(q.text(u"IP"_s), clientAddress());
        QCOMPARE(q.integer(u"IS_OK"_s), 1);
        QCOMPARE(q.integer(u"USER_COD"_s), 1);
    }

    // The issue window reads "no date of issue yet" as the zero date.
    void dateOfIssueDefaultsToTheZeroDate_data()
    {
        QTest::addColumn<QString>("insert");
        // Both rows must give the zero date. A column default alone would cover only the first,
        // since an explicit NULL bypasses defaults.
        QTest::newRow("column left out") << u"insert into operate (id, opercode, n_nakl) values (0, 6, :n)"_s;
        QTest::newRow("NULL sent") << u"insert into operate (id, opercode, n_nakl, data2v_region) values (0, 6, :n, null)"_s;
    }
    void dateOfIssueDefaultsToTheZeroDate()
    {
        QFETCH(QString, insert);
        const qint64 number = nextNumber(u"RAHUNOK_NAKL_GEN"_s);
        // The number is bound as an integer here, where other inserts send text.
        Query(insert).bind(u"n"_s, number).exec();
        QCOMPARE(value(u"select data2v_region from operate where n_nakl = :n"_s, {{u"n"_s, number}})
                     .toDateTime(),
                 kZeroDate);
    }

    // Intake and list numbers come from separate ranges: the list view finds
    // orders by number alone, across both kinds of rows.
    void intakeAndListNumbersNeverMeet()
    {
        const qint64 intake = nextNumber(u"priyom_gen"_s);
        const qint64 list = nextNumber(u"rahunok_nakl_gen"_s);
        // For example, 5000 passes as an intake number and 2000000 as a list number; a list number
        // of 5000 would fail.
        QVERIFY2(intake > 1000 && intake < 1000000, qPrintable(QString::number(intake)));
        QVERIFY2(list > 1000000, qPrintable(QString::number(list)));
    }

    // What each window writes, the client user may write.
    void clientWritesWhatItsWindowsWrite_data()
    {
        QTest::addColumn<QString>("sql");
        // Each row is a statement as a window sends it, with the same parameter names the test
        // binds below.
        QTest::newRow("intake edit") << u"update operate set\nime=:t\n,tovar_cod='1'\n,is_gar=3\n,serial=:t\n,msn=:t\n,dataprodag='01.02.2012'\n"
            ",comment3=:t\n,comment2=:t\n,comment=:t\n,ab_cod=:t\n,bg_cod=:t\n,comment4=:t\nwhere id=:id"_s;
        QTest::newRow("issue") << u"update operate set\ndata2v_region=:d,\nCOMMENTV=:t,\nCOMMENT2V=:t,\ncomment4=:t,\nsumav=:s,\nsuma_all=:s,\n"
            "is_proplat=1,\nregion_user_out=1\nwhere id=:id"_s;
        QTest::newRow("cost approval") << u"update operate set is_execr=3,commentr = :t where id=:id"_s;
        QTest::newRow("receipt confirmed") << u"update operate set is_execv = 1 where id=:id"_s;
        QTest::newRow("list total") << u"update operate set suma=:s where id=:id"_s;
        QTest::newRow("password change") << u"update region_user set pass=:t where id=:uid"_s;
        QTest::newRow("account blocked") << u"update region_user set is_active=0 where id=:uid"_s;
        QTest::newRow("new IMEI prefix") << u"INSERT INTO IMETABLE (ID, IME, TOVAR_COD, DATA, PCODE, PCODE2, ICHANGE, LAST_UPDATE, LAST_USER_NAME)\n"
            "VALUES (0, '35999901', '2', :d,'','', 0,:d,'')"_s;
    }
    void clientWritesWhatItsWindowsWrite()
    {
        QFETCH(QString, sql);
        // A fresh intake per row, so :id always names a real operation.
        const qint64 id = insertIntake(nextNumber(u"PRIYOM_GEN"_s), 1);
        Query q(sql);
        // Text, date, sum and the two IDs; each statement takes only the names it contains. For
        // example, "list total" binds only s and id.
        const QVariantMap binds{{u"t"_s, u"Текст"_s}, {u"d"_s, now()},
                                {u"s"_s, u"150.00"_s}, {u"id"_s, id},
                                {u"uid"_s, 4}};
        for (auto it = binds.begin(); it != binds.end(); ++it)
            if (sql.contains(QLatin1Char(':') + it.key()))
                q.bind(it.key(), it.value());
        q.exec();
        // Each statement must touch exactly one row, the one it names.
        QCOMPARE(q.rowsAffected(), 1);
    }

    // What no window does, the client user may not do.
    void clientIsRefusedWhatItNeverDoes_data()
    {
        QTest::addColumn<QString>("sql");
        // Each forbidden statement comes with a query whose result must stay the same.
        QTest::addColumn<QString>("unchanged");
        // Count, lowest and highest access level are joined into one value, so a single comparison
        // catches a deletion, an insert or a level change.
        const QString accounts = u"select count(*) || min(access_level) || max(access_level) from region_user"_s;
        const QString operations = u"select count(*) from operate"_s;
        QTest::newRow("delete accounts") << u"delete from region_user"_s << accounts;
        QTest::newRow("raise own access level") << u"update region_user set access_level=3"_s << accounts;
        QTest::newRow("add an account") << u"insert into region_user (id, name, pass) values (0, 'X', 'x')"_s << accounts;
        QTest::newRow("delete operations") << u"delete from operate"_s << operations;
        QTest::newRow("change the repair stage") << u"update operate set state=2"_s << operations;
        QTest::newRow("change a point") << u"update client set k1=100"_s << u"select max(k1) from client"_s;
        QTest::newRow("add a client") << u"insert into client (id, name) values (0, 'X')"_s << u"select count(*) from client"_s;
        QTest::newRow("add a model") << u"insert into tovar_list (id, name) values (0, 'X')"_s << u"select count(*) from tovar_list"_s;
        QTest::newRow("delete a list line") << u"delete from rahunok_detal"_s << u"select count(*) from rahunok_detal"_s;
        QTest::newRow("clear the history") << u"delete from mhistory"_s << u"select count(*) from mhistory"_s;
        QTest::newRow("release a version") << u"insert into m_program (id, version) values (0, '9.9')"_s << u"select max(version) from m_program"_s;
        QTest::newRow("drop a table") << u"drop table operate"_s << operations;
        QTest::newRow("create a table") << u"create table extra (a integer)"_s << operations;
        QTest::newRow("reset a number sequence") << u"alter sequence priyom_gen restart with 1"_s << operations;
        QTest::newRow("take IDs") << u"select gen_id(operate_gen, 1000) from rdb$database"_s << operations;
        QTest::newRow("number from an ID sequence") << u"select id from get_n_nakl('OPERATE_GEN')"_s << operations;
    }
    void clientIsRefusedWhatItNeverDoes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, unchanged);
        // Read as the owner, so the value does not depend on what the client is allowed to see.
        const QVariant before = test::adminValue(unchanged);
        try {
            Query q(sql);
            q.exec();
            q.next(); // a selectable procedure fails at its first row
            // Reached only when neither exec nor next threw.
            QFAIL("the client user must be refused");
        } catch (const DbError &e) {
            // The error must be a refusal for rights, so a statement that fails for another
            // reason, such as a typo, does not pass.
            QVERIFY2(refusedForRights(e), qPrintable(e.message()));
        }
        // The rollback clears the failed statement before the owner's read checks that nothing
        // changed.
        Connection::main().rollback();
        QCOMPARE(test::adminValue(unchanged), before);
    }

    // A prefix may be stored once only, and only for a real model: the IMEI
    // lookup reads it with a single-row subquery.
    void imeiPrefixesStayUsable_data()
    {
        // A duplicate of the baseline prefix, an empty model and a model ID with no model behind
        // it.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QVariant>("model");
        QTest::newRow("known prefix again") << u"356789"_s << QVariant(u"2"_s);
        QTest::newRow("empty model") << u"35111122"_s << QVariant(u""_s);
        QTest::newRow("no such model") << u"35111122"_s << QVariant(u"999999"_s);
    }
    void imeiPrefixesStayUsable()
    {
        QFETCH(QString, prefix);
        QFETCH(QVariant, model);
        Query ins(u"INSERT INTO IMETABLE (ID, IME, TOVAR_COD, DATA, PCODE, PCODE2, ICHANGE, LAST_UPDATE, "
                                 "LAST_USER_NAME)\nVALUES (0, :p, :m, :d,'','', 0,:d,'')"_s);
        ins.bind(u"p"_s, prefix).bind(u"m"_s, model).bind(u"d"_s, now());
        // Each insert must be refused; the rollback then clears it.
        QVERIFY_THROWS_EXCEPTION(DbError, ins.exec());
        Connection::main().rollback();

        Query lookup(u"select tl.name,tm.name,tt.name from tovar_list tl,tovar_model tm, tovar_type tt where tt.id=tl.type_cod "
            "and tm.id=tl.model_cod and tl.id=(select tovar_cod from imetable where ime = :p)"_s);
        // After the refused inserts, the baseline prefix still resolves to exactly one model.
        lookup.bind(u"p"_s, u"356789"_s).exec();
        QVERIFY(lookup.next());
        QCOMPARE(lookup.value(0).toString(), u"Nokia 6300"_s);
    }

    // Texts go through the UTF-8 connection into WIN1251 columns and back,
    // one byte a character on the server.
    void ukrainianTextRoundTrips_data()
    {
        // The Ukrainian alphabet, typographic signs, the ¤ and © characters, and CRLF line breaks.
        QTest::addColumn<QString>("text");
        QTest::newRow("alphabet") << u"АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгґдеєжзиіїйклмнопрстуфхцчшщьюя"_s;
        QTest::newRow("apostrophes and signs") << u"Д'ячук П’ятниця № 5 «лапки» — тире"_s;
        QTest::newRow("field markers") << u"a\u00a4 b\u00a9!c"_s;
        QTest::newRow("line breaks") << u"рядок 1\r\nрядок 2\r\n"_s;
    }
    void ukrainianTextRoundTrips()
    {
        QFETCH(QString, text);
        // The same text goes into both columns, and the server returns the new row's ID.
        Query ins(u"insert into mhistory (id, login, pass) values (0, :t, :t) returning id"_s);
        ins.bind(u"t"_s, text).exec();
        QVERIFY(ins.next());
        const qint64 id = ins.integer(u"ID"_s);
        Query q(u"select login, octet_length(login) as bytes from mhistory where id = :id"_s);
        q.bind(u"id"_s, id).exec();
        QVERIFY(q.next());
        QCOMPARE(q.text(u"LOGIN"_s), text);
        // The byte count must equal the character count. For example, "рядок 1\r\nрядок 2\r\n" is
        // 18 characters and must take 18 bytes.
        QCOMPARE(q.integer(u"BYTES"_s), text.size());
        q.close();
        // A search by the text finds it too (the customer search uses LIKE).
        const QVariantMap prefix{{u"t"_s, QString(text.left(5) + QLatin1Char('%'))}};
        QVERIFY(value(u"select count(*) from mhistory where login like :t"_s, prefix).toInt() > 0);
    }

    // The accounts of the baseline, as the login reads them.
    void baselineAccounts_data()
    {
        // The login, its password, whether the account is active, and its access level.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("level");
        QTest::newRow("DEMO") << u"DEMO"_s << u"demo123"_s << 1 << 2;
        QTest::newRow("PARTS") << u"PARTS"_s << u"parts123"_s << 1 << 3;
        QTest::newRow("KASA") << u"KASA"_s << u"kasa123"_s << 1 << 1;
        QTest::newRow("NEWUSER") << u"NEWUSER"_s << u"newuser"_s << 1 << 1;
        QTest::newRow("BLOCKED") << u"BLOCKED"_s << u"blocked123"_s << 0 << 1;
    }
    void baselineAccounts()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, active);
        QFETCH(int, level);
        const QVariantMap binds{{u"l"_s, login}, {u"p"_s, password}};
        // Exactly one account matches the login and password as given.
        QCOMPARE(value(u"select count (id) as cid from region_user where name=:l and pass=:p"_s, binds).toInt(), 1);
        // Exact comparison: the login is upper-case, the password as typed.
        const QVariantMap lowerLogin{{u"l"_s, login.toLower()}, {u"p"_s, password}};
        const QVariantMap upperPassword{{u"l"_s, login}, {u"p"_s, password.toUpper()}};
        QCOMPARE(value(u"select count (id) as cid from region_user where name=:l and pass=:p"_s, lowerLogin).toInt(), 0);
        QCOMPARE(value(u"select count (id) as cid from region_user where name=:l and pass=:p"_s, upperPassword).toInt(), 0);

        // The account is joined to its point. All five baseline accounts belong to the same point,
        // with the same name, rates and database name.
        Query account(u"select c.nacinka,c.k1,c.k2,r.id,r.access_level,r.is_active,r.comment,r.client_cod,r.adres,r.fio,c.dyrector,"
            "c.np_pdv,c.name,r.db_name from region_user r,client c where  c.id=r.client_cod and r.id =(select id from "
            "region_user where name=:l and pass=:p)"_s);
        account.bind(u"l"_s, login).bind(u"p"_s, password).exec();
        QVERIFY(account.next());
        QCOMPARE(account.integer(u"IS_ACTIVE"_s), active);
        QCOMPARE(account.integer(u"ACCESS_LEVEL"_s), level);
        QCOMPARE(account.text(u"NAME"_s), u"Мобі-Сервіс Хрещатик"_s);
        QCOMPARE(account.number(u"K1"_s), 25.0);
        QCOMPARE(account.number(u"NACINKA"_s), 20.0);
        QCOMPARE(account.text(u"DB_NAME"_s), u"Київ"_s);
        // The account's FIO must also name a client row, which is looked up below.
        const QString fio = account.text(u"FIO"_s);
        account.close();

        Query own(u"select id,group_cod from client where name=:fio"_s);
        own.bind(u"fio"_s, fio).exec();
        QVERIFY2(own.next(), qPrintable(fio));
        QCOMPARE(own.integer(u"GROUP_COD"_s), 100000001);

        // NEWUSER starts with no history; the password rule counts from it.
        if (login == QLatin1String("NEWUSER"))
            QCOMPARE(value(u"select count(id) from mhistory where login=:l"_s, binds).toInt(), 0);
    }

    // The dictionary load needs at least one row in each dictionary.
    void dictionariesLoad_data()
    {
        // A count of each dictionary and the query that loads it.
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("load");
        QTest::newRow("databases") << u"select count(id) from databases"_s << u"select id,cod,name from databases"_s;
        QTest::newRow("engineers") << u"select count(id) from client where client_type=2"_s << u"select id,name from client where client_type=2"_s;
        QTest::newRow("reasons") << u"select count(id) from prychyna"_s << u"select id,name,ptype from prychyna"_s;
        QTest::newRow("manufacturers") << u"select count(id) from TOVAR_MODEL"_s << u"select id,name,kn from TOVAR_MODEL"_s;
        QTest::newRow("firms") << u"select count(id) from firma_prod"_s << u"select id,name,adres,town,telefon from firma_prod"_s;
        QTest::newRow("models") << u"select count(id) from tovar_list"_s << u"select id,name,model_cod from tovar_list"_s;
        QTest::newRow("types") << u"select count(id) from tovar_type where viddil_cod=1"_s << u"select id,name from tovar_type where viddil_cod=1"_s;
    }
    void dictionariesLoad()
    {
        QFETCH(QString, count);
        QFETCH(QString, load);
        const int n = value(count).toInt();
        // Each dictionary must hold at least one row.
        QVERIFY(n > 0);
        Query q(load);
        q.exec();
        int rows = 0;
        while (q.next())
            ++rows;
        // The load must return every row the count sees, no more and no fewer.
        QCOMPARE(rows, n);
    }
};

// Runs without widgets, on a core application object only.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
