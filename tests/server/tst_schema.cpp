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

using namespace rp;
using namespace rp::db;

namespace {

const QDateTime kZeroDate(QDate(1899, 12, 30), QTime(0, 0));

// The intake insert of the intake window: all 94 columns in the window's
// order, its fixed values as the window writes them, the others bound.
const QString kIntakeInsert = QStringLiteral(
    "INSERT INTO OPERATE (ID,DATA, DATA2, OPERCODE,\n"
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
    "null,null,0,0,0,0,0,0,:ruser,:dbcod,:ow_list)");

// The list row of the new list window.
const QString kListInsert = QStringLiteral(
    "INSERT INTO OPERATE (ID, RELCOD, DATA, DATA2, OPERCODE,\n"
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
    "null,null,0,0,0,0,0,0,:ruser,:optype,:ow_list,:ed_own)");

// A list line: 15 values without a column list.
const QString kLineInsert = QStringLiteral(
    "INSERT INTO RAHUNOK_DETAL VALUES (0,:model,\n"
    "'шт.',1,:sumav,:n_nakl,\n"
    ":relcod,0,NULL, NULL,:data\n"
    ",:user_name\n"
    ",NULL,null,:data)");

// A login history row: 7 values without a column list.
const QString kHistoryInsert = QStringLiteral("insert into mhistory values(NULL,:login,:pass,:data,:ip,1,:id)");

// Two lines of additional fields, one value holding a line break.
const QString kAddFields = QStringLiteral("client=Д'ячук Ґанна\r\nadres=вул. Їжакова, 5\u00a4 кв. 7\r\n");

QDateTime now()
{
    // Whole seconds: what goes to the server comes back to the ten-thousandth.
    const QDateTime t = QDateTime::currentDateTime();
    return t.addMSecs(-t.time().msec());
}

bool refusedForRights(const DbError &e)
{
    static const QRegularExpression re(QStringLiteral("no permission|no privilege|There is no privilege"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(e.message()).hasMatch();
}

} // namespace

class TstSchema : public QObject
{
    Q_OBJECT

private:
    // A fresh intake of the baseline's demo point with the given model, as
    // the intake window writes it; returns its ID.
    static qint64 insertIntake(qint64 number, const QVariant &model, const QString &imei = QStringLiteral("356789012345678"))
    {
        Query q(kIntakeInsert);
        q.bind(QStringLiteral("data"), now())
            .bind(QStringLiteral("n_nakl"), QString::number(number))
            .bind(QStringLiteral("tovar_cod"), model)
            .bind(QStringLiteral("ime"), imei)
            .bind(QStringLiteral("serial"), QStringLiteral("RF1C70ABCDE"))
            .bind(QStringLiteral("client_name"), QStringLiteral("Мобі-Сервіс Хрещатик"))
            .bind(QStringLiteral("priyom_cod"), QStringLiteral("5"))
            .bind(QStringLiteral("user_name"), QStringLiteral("region"))
            .bind(QStringLiteral("is_gar"), QStringLiteral("2"))
            .bind(QStringLiteral("cahe"), QStringLiteral("0"))
            .bind(QStringLiteral("comment"), QStringLiteral("1001 Коваленко Андрій Михайлович\r\nRPortal.v3.8"))
            .bind(QStringLiteral("comment2"), QStringLiteral("Подряпини на склі"))
            .bind(QStringLiteral("comment3"), QStringLiteral("Термінал\r\nАБ"))
            .bind(QStringLiteral("Com4"), kAddFields)
            .bind(QStringLiteral("msn"), QStringLiteral("MSN-1"))
            .bind(QStringLiteral("datacreate"), QDateTime(QDate(1980, 1, 1), QTime(0, 0)))
            .bind(QStringLiteral("data_prod"), now().addDays(-100))
            .bind(QStringLiteral("bg_cod"), QStringLiteral("БЖ-17"))
            .bind(QStringLiteral("ab_cod"), QStringLiteral("АБ-42"))
            .bind(QStringLiteral("ruser"), QStringLiteral("1"))
            .bind(QStringLiteral("dbcod"), 1)
            .bind(QStringLiteral("ow_list"), QStringLiteral("1"))
            .exec();
        Query id(QStringLiteral("select id from operate where opercode = 1 and n_nakl = :n"));
        id.bind(QStringLiteral("n"), number).exec();
        return id.next() ? id.integer(QStringLiteral("ID")) : 0;
    }

    static qint64 insertList(qint64 number, int type)
    {
        Query q(kListInsert);
        q.bind(QStringLiteral("data"), now())
            .bind(QStringLiteral("n_nakl"), QString::number(number))
            .bind(QStringLiteral("client_name"), QStringLiteral("Мобі-Сервіс Хрещатик"))
            .bind(QStringLiteral("priyom_cod"), QStringLiteral("5"))
            .bind(QStringLiteral("user_name"), QStringLiteral("region"))
            .bind(QStringLiteral("ruser"), QStringLiteral("1"))
            .bind(QStringLiteral("optype"), QString::number(type))
            .bind(QStringLiteral("ow_list"), QStringLiteral("1 7"))
            .bind(QStringLiteral("ed_own"), 7)
            .exec();
        Query id(QStringLiteral("select id from operate where opercode = 6 and n_nakl = :n"));
        id.bind(QStringLiteral("n"), number).exec();
        return id.next() ? id.integer(QStringLiteral("ID")) : 0;
    }

    static QVariant value(const QString &sql, const QVariantMap &binds = {})
    {
        Query q(sql);
        for (auto it = binds.begin(); it != binds.end(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        return q.next() ? q.value(0) : QVariant();
    }

private slots:
    void initTestCase()
    {
        Connection::main().open(test::serverHost());
        QVERIFY(Connection::main().isOpen());
    }

    void cleanup()
    {
        Connection::main().rollback();
    }

    void cleanupTestCase()
    {
        Connection::main().close();
    }

    // Every table gives IDs from its own generator when 0 or NULL is sent;
    // the client user tries the tables it writes, the owner the others.
    void idsComeFromTheTriggers_data()
    {
        QTest::addColumn<bool>("asClient");
        QTest::addColumn<QString>("insert");
        const auto row = [](const char *name, bool asClient, const char *insert) {
            QTest::newRow(name) << asClient << QString::fromUtf8(insert);
        };
        row("operate", true, "insert into operate (id, opercode, n_nakl) values (:id, 6, 99999999) returning id");
        row("rahunok_detal", true, "insert into rahunok_detal (id, n_nakl) values (:id, 1) returning id");
        row("mhistory", true, "insert into mhistory (id, login) values (:id, 'X') returning id");
        row("imetable", true, "insert into imetable (id, ime, tovar_cod) values (:id, :prefix, 1) returning id");
        row("client", false, "insert into client (id, name) values (:id, 'Тест') returning id");
        row("region_user", false, "insert into region_user (id, name) values (:id, 'TEST') returning id");
        row("m_program", false, "insert into m_program (id, version) values (:id, '1.0') returning id");
        row("databases", false, "insert into databases (id, name) values (:id, 'Тест') returning id");
        row("prychyna", false, "insert into prychyna (id, name) values (:id, 'Тест') returning id");
        row("tovar_model", false, "insert into tovar_model (id, name) values (:id, 'Тест') returning id");
        row("tovar_type", false, "insert into tovar_type (id, name) values (:id, 'Тест') returning id");
        row("tovar_list", false, "insert into tovar_list (id, name) values (:id, 'Тест') returning id");
        row("firma_prod", false, "insert into firma_prod (id, name) values (:id, 'Тест') returning id");
        row("cust_compleint", false, "insert into cust_compleint (id, caption) values (:id, 'Тест') returning id");
        row("sams_when", false, "insert into sams_when (id, name) values (:id, 'Тест') returning id");
        row("sams_simpt", false, "insert into sams_simpt (id, name) values (:id, 'Тест') returning id");
        row("tovar_detal", false, "insert into tovar_detal (id, name) values (:id, 'Тест') returning id");
    }
    void idsComeFromTheTriggers()
    {
        QFETCH(bool, asClient);
        QFETCH(QString, insert);
        const QString table = QString::fromUtf8(QTest::currentDataTag());
        const qint64 before = test::adminValue(QStringLiteral("select coalesce(max(id), 0) from ") + table).toLongLong();
        QList<qint64> ids;
        int n = 0;
        for (const QVariant &sent : {QVariant(0), QVariant()}) {
            const QVariantMap binds{{QStringLiteral("id"), sent},
                                    {QStringLiteral("prefix"), QStringLiteral("99999%1").arg(++n)}};
            if (asClient) {
                Query q(insert);
                for (auto it = binds.begin(); it != binds.end(); ++it)
                    if (insert.contains(QLatin1Char(':') + it.key()))
                        q.bind(it.key(), it.value());
                q.exec();
                QVERIFY(q.next());
                ids << q.integer(QStringLiteral("ID"));
            } else {
                QVariantMap used;
                for (auto it = binds.begin(); it != binds.end(); ++it)
                    if (insert.contains(QLatin1Char(':') + it.key()))
                        used.insert(it.key(), it.value());
                ids << test::adminValue(insert, used).toLongLong();
            }
        }
        QVERIFY2(ids[0] > before, qPrintable(QStringLiteral("%1 after %2").arg(ids[0]).arg(before)));
        QVERIFY(ids[1] > ids[0]);
        if (!asClient) {
            test::adminExec(QStringLiteral("delete from %1 where id in (%2, %3)").arg(table).arg(ids[0]).arg(ids[1]));
        }
    }

    void intakeInsertOfAllColumnsIsStoredAsSent()
    {
        const qint64 number = nextNumber(QStringLiteral("PRIYOM_GEN"));
        const qint64 id = insertIntake(number, QStringLiteral("1"));
        QVERIFY(id > 0);

        Query q(QStringLiteral("select * from operate where id = :id"));
        q.bind(QStringLiteral("id"), id).exec();
        QVERIFY(q.next());
        QCOMPARE(q.integer(QStringLiteral("N_NAKL")), number);
        QCOMPARE(q.integer(QStringLiteral("OPERCODE")), 1);
        QCOMPARE(q.integer(QStringLiteral("STATE")), 0);
        QCOMPARE(q.integer(QStringLiteral("TOVAR_COD")), 1);
        QCOMPARE(q.integer(QStringLiteral("IS_GAR")), 2);
        QCOMPARE(q.integer(QStringLiteral("PRIYOM_COD")), 5);
        QCOMPARE(q.integer(QStringLiteral("REGION_USER_IN")), 1);
        QCOMPARE(q.integer(QStringLiteral("REGION_USER_OUT")), 0);
        QCOMPARE(q.integer(QStringLiteral("EDIT_OWNER")), 1);
        QCOMPARE(q.integer(QStringLiteral("CH_COUNT")), 1);
        QCOMPARE(q.integer(QStringLiteral("VIDDIL_COD")), 1);
        QCOMPARE(q.text(QStringLiteral("OWNER_LIST")), QStringLiteral("1"));
        QCOMPARE(q.text(QStringLiteral("CREATOR_NAME")), QStringLiteral("region"));
        QCOMPARE(q.text(QStringLiteral("BG_COD")), QStringLiteral("БЖ-17"));
        QCOMPARE(q.text(QStringLiteral("AB_COD")), QStringLiteral("АБ-42"));
        QCOMPARE(q.text(QStringLiteral("COMMENT3")), QStringLiteral("Термінал\r\nАБ"));
        QCOMPARE(q.text(QStringLiteral("COMMENT4")), kAddFields);
        QCOMPARE(q.dateTime(QStringLiteral("DATACREATE")), QDateTime(QDate(1980, 1, 1), QTime(0, 0)));
        QVERIFY(q.isNull(QStringLiteral("DATAR")));
        // Not in the insert: the issue window takes the zero date for "not issued".
        QCOMPARE(q.dateTime(QStringLiteral("DATA2V_REGION")), kZeroDate);
        q.close();

        // The register's number search finds it, with the model's name.
        Query search(QStringLiteral("select * from operate o,tovar_list t where \n"
                                    "t.id=o.tovar_cod and o.opercode = 1  and o.client_name=(select name from client where\n"
                                    "id=:ccod) and o.n_nakl = :n\norder by o.n_nakl"));
        search.bind(QStringLiteral("ccod"), QStringLiteral("1")).bind(QStringLiteral("n"), QString::number(number)).exec();
        QVERIFY(search.next());
        QCOMPARE(search.integer(QStringLiteral("ID")), id);
        QCOMPARE(search.text(QStringLiteral("NAME")), QStringLiteral("Nokia 6300"));
        QVERIFY(!search.next());
    }

    // An intake must name a model: the register would never show it otherwise.
    void intakeWithoutAModelIsRefused_data()
    {
        QTest::addColumn<QVariant>("model");
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("no such model") << QVariant(QStringLiteral("999999"));
        QTest::newRow("zero") << QVariant(0);
        QTest::newRow("null") << QVariant();
    }
    void intakeWithoutAModelIsRefused()
    {
        QFETCH(QVariant, model);
        const qint64 number = nextNumber(QStringLiteral("PRIYOM_GEN"));
        QVERIFY_THROWS_EXCEPTION(DbError, insertIntake(number, model));
        Connection::main().rollback();
        QCOMPARE(test::adminValue(QStringLiteral("select count(*) from operate where n_nakl = :n"),
                                  {{QStringLiteral("n"), number}}).toInt(), 0);
    }

    void intakeEditCannotLoseTheModel()
    {
        const qint64 id = insertIntake(nextNumber(QStringLiteral("PRIYOM_GEN")), 3);
        Query edit(QStringLiteral("update operate set ime=:ime, tovar_cod=:model where id=:id"));
        edit.bind(QStringLiteral("ime"), QStringLiteral("35412301000000")).bind(QStringLiteral("id"), id);
        edit.bind(QStringLiteral("model"), QStringLiteral(""));
        QVERIFY_THROWS_EXCEPTION(DbError, edit.exec());
        edit.bind(QStringLiteral("model"), QStringLiteral("4")).exec();
        QCOMPARE(value(QStringLiteral("select tovar_cod from operate where id = :id"), {{QStringLiteral("id"), id}}).toInt(), 4);
    }

    void listWithItsLinesIsStored()
    {
        const qint64 order = nextNumber(QStringLiteral("PRIYOM_GEN"));
        insertIntake(order, 1);
        const qint64 number = nextNumber(QStringLiteral("RAHUNOK_NAKL_GEN"));
        const qint64 list = insertList(number, 3);
        QVERIFY(list > 0);

        Query line(kLineInsert);
        line.bind(QStringLiteral("model"), QStringLiteral("Nokia 6300"))
            .bind(QStringLiteral("sumav"), QStringLiteral("350"))
            .bind(QStringLiteral("n_nakl"), QString::number(order))
            .bind(QStringLiteral("relcod"), QString::number(list))
            .bind(QStringLiteral("data"), now())
            .bind(QStringLiteral("user_name"), QStringLiteral("region"));
        line.exec();
        line.exec();

        // Read back by name: the positional values went to the right columns.
        Query q(QStringLiteral("select id, tovar_name, od_vym, kilkist, cina, n_nakl, relcod, creator_name, data "
                               "from rahunok_detal where relcod = :l order by id"));
        q.bind(QStringLiteral("l"), list).exec();
        int count = 0;
        qint64 lastId = 0;
        while (q.next()) {
            ++count;
            QVERIFY(q.integer(QStringLiteral("ID")) > lastId);
            lastId = q.integer(QStringLiteral("ID"));
            QCOMPARE(q.text(QStringLiteral("TOVAR_NAME")), QStringLiteral("Nokia 6300"));
            QCOMPARE(q.text(QStringLiteral("OD_VYM")), QStringLiteral("шт."));
            QCOMPARE(q.integer(QStringLiteral("KILKIST")), 1);
            QCOMPARE(q.number(QStringLiteral("CINA")), 350.0);
            QCOMPARE(q.integer(QStringLiteral("N_NAKL")), order);
            QCOMPARE(q.text(QStringLiteral("CREATOR_NAME")), QStringLiteral("region"));
            QVERIFY(!q.isNull(QStringLiteral("DATA")));
        }
        QCOMPARE(count, 2);
        q.close();

        Query total(QStringLiteral("update operate set suma=:s where opercode=6 and n_nakl=:n"));
        total.bind(QStringLiteral("s"), QStringLiteral("700")).bind(QStringLiteral("n"), QString::number(number)).exec();
        QCOMPARE(total.rowsAffected(), 1);

        // The list view joins the lines to the list and the orders by number.
        Query view(QStringLiteral(
            "select rd.n_nakl,rd.tovar_name,rd.cina,(select data from operate where n_nakl=rd.n_nakl),\n"
            "(select ime from operate where n_nakl=rd.n_nakl),(select is_gar from operate where n_nakl=rd.n_nakl),\n"
            "(select out_gar from operate where n_nakl=rd.n_nakl) from RAHUNOK_DETAL rd,operate op where rd.relcod=op.id "
            "and op.opercode=6 and op.n_nakl =:n"));
        view.bind(QStringLiteral("n"), QString::number(number)).exec();
        QVERIFY(view.next());
        QCOMPARE(view.text(QStringLiteral("IME")), QStringLiteral("356789012345678"));
        QCOMPARE(view.integer(QStringLiteral("IS_GAR")), 2);

        Query row(QStringLiteral("select optype, is_execr, is_execv, state, owner_list, edit_owner, suma, data2v_region "
                                 "from operate where id = :id"));
        row.bind(QStringLiteral("id"), list).exec();
        QVERIFY(row.next());
        QCOMPARE(row.integer(QStringLiteral("OPTYPE")), 3);
        QCOMPARE(row.integer(QStringLiteral("IS_EXECR")), 1);
        QCOMPARE(row.integer(QStringLiteral("IS_EXECV")), 0);
        QCOMPARE(row.text(QStringLiteral("OWNER_LIST")), QStringLiteral("1 7"));
        QCOMPARE(row.integer(QStringLiteral("EDIT_OWNER")), 7);
        QCOMPARE(row.number(QStringLiteral("SUMA")), 700.0);
        QCOMPARE(row.dateTime(QStringLiteral("DATA2V_REGION")), kZeroDate);
    }

    void loginHistoryRowIsStoredInItsOrder()
    {
        const QDateTime at = now();
        Query ins(kHistoryInsert);
        ins.bind(QStringLiteral("login"), QStringLiteral("DEMO"))
            .bind(QStringLiteral("pass"), QStringLiteral("demo123"))
            .bind(QStringLiteral("data"), at)
            .bind(QStringLiteral("ip"), clientAddress())
            .bind(QStringLiteral("id"), QStringLiteral("1"))
            .exec();
        Query q(QStringLiteral("select * from mhistory where user_cod=:u and data_in>:since order by data_in desc"));
        q.bind(QStringLiteral("u"), QStringLiteral("1")).bind(QStringLiteral("since"), at.addDays(-30)).exec();
        QVERIFY(q.next());
        QVERIFY(q.integer(QStringLiteral("ID")) > 0);
        QCOMPARE(q.text(QStringLiteral("LOGIN")), QStringLiteral("DEMO"));
        QCOMPARE(q.text(QStringLiteral("PASS")), QStringLiteral("demo123"));
        QCOMPARE(q.dateTime(QStringLiteral("DATA_IN")), at);
        QCOMPARE(q.text(QStringLiteral("IP")), clientAddress());
        QCOMPARE(q.integer(QStringLiteral("IS_OK")), 1);
        QCOMPARE(q.integer(QStringLiteral("USER_COD")), 1);
    }

    // The issue window reads "no date of issue yet" as the zero date.
    void dateOfIssueDefaultsToTheZeroDate_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::newRow("column left out") << QStringLiteral("insert into operate (id, opercode, n_nakl) values (0, 6, :n)");
        QTest::newRow("NULL sent") << QStringLiteral("insert into operate (id, opercode, n_nakl, data2v_region) values (0, 6, :n, null)");
    }
    void dateOfIssueDefaultsToTheZeroDate()
    {
        QFETCH(QString, insert);
        const qint64 number = nextNumber(QStringLiteral("RAHUNOK_NAKL_GEN"));
        Query(insert).bind(QStringLiteral("n"), number).exec();
        QCOMPARE(value(QStringLiteral("select data2v_region from operate where n_nakl = :n"), {{QStringLiteral("n"), number}})
                     .toDateTime(),
                 kZeroDate);
    }

    // Intake and list numbers come from separate ranges: the list view finds
    // orders by number alone, across both kinds of rows.
    void intakeAndListNumbersNeverMeet()
    {
        const qint64 intake = nextNumber(QStringLiteral("priyom_gen"));
        const qint64 list = nextNumber(QStringLiteral("rahunok_nakl_gen"));
        QVERIFY2(intake > 1000 && intake < 1000000, qPrintable(QString::number(intake)));
        QVERIFY2(list > 1000000, qPrintable(QString::number(list)));
    }

    // What each window writes, the client user may write.
    void clientWritesWhatItsWindowsWrite_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("intake edit") << QStringLiteral(
            "update operate set\nime=:t\n,tovar_cod='1'\n,is_gar=3\n,serial=:t\n,msn=:t\n,dataprodag='01.02.2012'\n"
            ",comment3=:t\n,comment2=:t\n,comment=:t\n,ab_cod=:t\n,bg_cod=:t\n,comment4=:t\nwhere id=:id");
        QTest::newRow("issue") << QStringLiteral(
            "update operate set\ndata2v_region=:d,\nCOMMENTV=:t,\nCOMMENT2V=:t,\ncomment4=:t,\nsumav=:s,\nsuma_all=:s,\n"
            "is_proplat=1,\nregion_user_out=1\nwhere id=:id");
        QTest::newRow("cost approval") << QStringLiteral("update operate set is_execr=3,commentr = :t where id=:id");
        QTest::newRow("receipt confirmed") << QStringLiteral("update operate set is_execv = 1 where id=:id");
        QTest::newRow("list total") << QStringLiteral("update operate set suma=:s where id=:id");
        QTest::newRow("password change") << QStringLiteral("update region_user set pass=:t where id=:uid");
        QTest::newRow("account blocked") << QStringLiteral("update region_user set is_active=0 where id=:uid");
        QTest::newRow("new IMEI prefix") << QStringLiteral(
            "INSERT INTO IMETABLE (ID, IME, TOVAR_COD, DATA, PCODE, PCODE2, ICHANGE, LAST_UPDATE, LAST_USER_NAME)\n"
            "VALUES (0, '35999901', '2', :d,'','', 0,:d,'')");
    }
    void clientWritesWhatItsWindowsWrite()
    {
        QFETCH(QString, sql);
        const qint64 id = insertIntake(nextNumber(QStringLiteral("PRIYOM_GEN")), 1);
        Query q(sql);
        const QVariantMap binds{{QStringLiteral("t"), QStringLiteral("Текст")}, {QStringLiteral("d"), now()},
                                {QStringLiteral("s"), QStringLiteral("150.00")}, {QStringLiteral("id"), id},
                                {QStringLiteral("uid"), 4}};
        for (auto it = binds.begin(); it != binds.end(); ++it)
            if (sql.contains(QLatin1Char(':') + it.key()))
                q.bind(it.key(), it.value());
        q.exec();
        QCOMPARE(q.rowsAffected(), 1);
    }

    // What no window does, the client user may not do.
    void clientIsRefusedWhatItNeverDoes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("unchanged");
        const QString accounts = QStringLiteral("select count(*) || min(access_level) || max(access_level) from region_user");
        const QString operations = QStringLiteral("select count(*) from operate");
        QTest::newRow("delete accounts") << QStringLiteral("delete from region_user") << accounts;
        QTest::newRow("raise own access level") << QStringLiteral("update region_user set access_level=3") << accounts;
        QTest::newRow("add an account") << QStringLiteral("insert into region_user (id, name, pass) values (0, 'X', 'x')") << accounts;
        QTest::newRow("delete operations") << QStringLiteral("delete from operate") << operations;
        QTest::newRow("change the repair stage") << QStringLiteral("update operate set state=2") << operations;
        QTest::newRow("change a point") << QStringLiteral("update client set k1=100") << QStringLiteral("select max(k1) from client");
        QTest::newRow("add a client") << QStringLiteral("insert into client (id, name) values (0, 'X')") << QStringLiteral("select count(*) from client");
        QTest::newRow("add a model") << QStringLiteral("insert into tovar_list (id, name) values (0, 'X')") << QStringLiteral("select count(*) from tovar_list");
        QTest::newRow("delete a list line") << QStringLiteral("delete from rahunok_detal") << QStringLiteral("select count(*) from rahunok_detal");
        QTest::newRow("clear the history") << QStringLiteral("delete from mhistory") << QStringLiteral("select count(*) from mhistory");
        QTest::newRow("release a version") << QStringLiteral("insert into m_program (id, version) values (0, '9.9')") << QStringLiteral("select max(version) from m_program");
        QTest::newRow("drop a table") << QStringLiteral("drop table operate") << operations;
        QTest::newRow("create a table") << QStringLiteral("create table extra (a integer)") << operations;
        QTest::newRow("reset a number sequence") << QStringLiteral("alter sequence priyom_gen restart with 1") << operations;
        QTest::newRow("take IDs") << QStringLiteral("select gen_id(operate_gen, 1000) from rdb$database") << operations;
        QTest::newRow("number from an ID sequence") << QStringLiteral("select id from get_n_nakl('OPERATE_GEN')") << operations;
    }
    void clientIsRefusedWhatItNeverDoes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, unchanged);
        const QVariant before = test::adminValue(unchanged);
        try {
            Query q(sql);
            q.exec();
            q.next(); // a selectable procedure fails at its first row
            QFAIL("the client user must be refused");
        } catch (const DbError &e) {
            QVERIFY2(refusedForRights(e), qPrintable(e.message()));
        }
        Connection::main().rollback();
        QCOMPARE(test::adminValue(unchanged), before);
    }

    // A prefix may be stored once only, and only for a real model: the IMEI
    // lookup reads it with a single-row subquery.
    void imeiPrefixesStayUsable_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QVariant>("model");
        QTest::newRow("known prefix again") << QStringLiteral("356789") << QVariant(QStringLiteral("2"));
        QTest::newRow("empty model") << QStringLiteral("35111122") << QVariant(QStringLiteral(""));
        QTest::newRow("no such model") << QStringLiteral("35111122") << QVariant(QStringLiteral("999999"));
    }
    void imeiPrefixesStayUsable()
    {
        QFETCH(QString, prefix);
        QFETCH(QVariant, model);
        Query ins(QStringLiteral("INSERT INTO IMETABLE (ID, IME, TOVAR_COD, DATA, PCODE, PCODE2, ICHANGE, LAST_UPDATE, "
                                 "LAST_USER_NAME)\nVALUES (0, :p, :m, :d,'','', 0,:d,'')"));
        ins.bind(QStringLiteral("p"), prefix).bind(QStringLiteral("m"), model).bind(QStringLiteral("d"), now());
        QVERIFY_THROWS_EXCEPTION(DbError, ins.exec());
        Connection::main().rollback();

        Query lookup(QStringLiteral(
            "select tl.name,tm.name,tt.name from tovar_list tl,tovar_model tm, tovar_type tt where tt.id=tl.type_cod "
            "and tm.id=tl.model_cod and tl.id=(select tovar_cod from imetable where ime = :p)"));
        lookup.bind(QStringLiteral("p"), QStringLiteral("356789")).exec();
        QVERIFY(lookup.next());
        QCOMPARE(lookup.value(0).toString(), QStringLiteral("Nokia 6300"));
    }

    // Texts go through the UTF-8 connection into WIN1251 columns and back,
    // one byte a character on the server.
    void ukrainianTextRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("alphabet") << QStringLiteral("АБВГҐДЕЄЖЗИІЇЙКЛМНОПРСТУФХЦЧШЩЬЮЯабвгґдеєжзиіїйклмнопрстуфхцчшщьюя");
        QTest::newRow("apostrophes and signs") << QStringLiteral("Д'ячук П’ятниця № 5 «лапки» — тире");
        QTest::newRow("field markers") << QStringLiteral("a\u00a4 b\u00a9!c");
        QTest::newRow("line breaks") << QStringLiteral("рядок 1\r\nрядок 2\r\n");
    }
    void ukrainianTextRoundTrips()
    {
        QFETCH(QString, text);
        Query ins(QStringLiteral("insert into mhistory (id, login, pass) values (0, :t, :t) returning id"));
        ins.bind(QStringLiteral("t"), text).exec();
        QVERIFY(ins.next());
        const qint64 id = ins.integer(QStringLiteral("ID"));
        Query q(QStringLiteral("select login, octet_length(login) as bytes from mhistory where id = :id"));
        q.bind(QStringLiteral("id"), id).exec();
        QVERIFY(q.next());
        QCOMPARE(q.text(QStringLiteral("LOGIN")), text);
        QCOMPARE(q.integer(QStringLiteral("BYTES")), text.size());
        q.close();
        // A search by the text finds it too (the customer search uses LIKE).
        const QVariantMap prefix{{QStringLiteral("t"), QString(text.left(5) + QLatin1Char('%'))}};
        QVERIFY(value(QStringLiteral("select count(*) from mhistory where login like :t"), prefix).toInt() > 0);
    }

    // The accounts of the baseline, as the login reads them.
    void baselineAccounts_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("level");
        QTest::newRow("DEMO") << QStringLiteral("DEMO") << QStringLiteral("demo123") << 1 << 2;
        QTest::newRow("PARTS") << QStringLiteral("PARTS") << QStringLiteral("parts123") << 1 << 3;
        QTest::newRow("KASA") << QStringLiteral("KASA") << QStringLiteral("kasa123") << 1 << 1;
        QTest::newRow("NEWUSER") << QStringLiteral("NEWUSER") << QStringLiteral("newuser") << 1 << 1;
        QTest::newRow("BLOCKED") << QStringLiteral("BLOCKED") << QStringLiteral("blocked123") << 0 << 1;
    }
    void baselineAccounts()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(int, active);
        QFETCH(int, level);
        const QVariantMap binds{{QStringLiteral("l"), login}, {QStringLiteral("p"), password}};
        QCOMPARE(value(QStringLiteral("select count (id) as cid from region_user where name=:l and pass=:p"), binds).toInt(), 1);
        // Exact comparison: the login is upper-case, the password as typed.
        const QVariantMap lowerLogin{{QStringLiteral("l"), login.toLower()}, {QStringLiteral("p"), password}};
        const QVariantMap upperPassword{{QStringLiteral("l"), login}, {QStringLiteral("p"), password.toUpper()}};
        QCOMPARE(value(QStringLiteral("select count (id) as cid from region_user where name=:l and pass=:p"), lowerLogin).toInt(), 0);
        QCOMPARE(value(QStringLiteral("select count (id) as cid from region_user where name=:l and pass=:p"), upperPassword).toInt(), 0);

        Query account(QStringLiteral(
            "select c.nacinka,c.k1,c.k2,r.id,r.access_level,r.is_active,r.comment,r.client_cod,r.adres,r.fio,c.dyrector,"
            "c.np_pdv,c.name,r.db_name from region_user r,client c where  c.id=r.client_cod and r.id =(select id from "
            "region_user where name=:l and pass=:p)"));
        account.bind(QStringLiteral("l"), login).bind(QStringLiteral("p"), password).exec();
        QVERIFY(account.next());
        QCOMPARE(account.integer(QStringLiteral("IS_ACTIVE")), active);
        QCOMPARE(account.integer(QStringLiteral("ACCESS_LEVEL")), level);
        QCOMPARE(account.text(QStringLiteral("NAME")), QStringLiteral("Мобі-Сервіс Хрещатик"));
        QCOMPARE(account.number(QStringLiteral("K1")), 25.0);
        QCOMPARE(account.number(QStringLiteral("NACINKA")), 20.0);
        QCOMPARE(account.text(QStringLiteral("DB_NAME")), QStringLiteral("Київ"));
        const QString fio = account.text(QStringLiteral("FIO"));
        account.close();

        Query own(QStringLiteral("select id,group_cod from client where name=:fio"));
        own.bind(QStringLiteral("fio"), fio).exec();
        QVERIFY2(own.next(), qPrintable(fio));
        QCOMPARE(own.integer(QStringLiteral("GROUP_COD")), 100000001);

        // NEWUSER starts with no history; the password rule counts from it.
        if (login == QLatin1String("NEWUSER"))
            QCOMPARE(value(QStringLiteral("select count(id) from mhistory where login=:l"), binds).toInt(), 0);
    }

    // The dictionary load needs at least one row in each dictionary.
    void dictionariesLoad_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("load");
        QTest::newRow("databases") << QStringLiteral("select count(id) from databases") << QStringLiteral("select id,cod,name from databases");
        QTest::newRow("engineers") << QStringLiteral("select count(id) from client where client_type=2") << QStringLiteral("select id,name from client where client_type=2");
        QTest::newRow("reasons") << QStringLiteral("select count(id) from prychyna") << QStringLiteral("select id,name,ptype from prychyna");
        QTest::newRow("manufacturers") << QStringLiteral("select count(id) from TOVAR_MODEL") << QStringLiteral("select id,name,kn from TOVAR_MODEL");
        QTest::newRow("firms") << QStringLiteral("select count(id) from firma_prod") << QStringLiteral("select id,name,adres,town,telefon from firma_prod");
        QTest::newRow("models") << QStringLiteral("select count(id) from tovar_list") << QStringLiteral("select id,name,model_cod from tovar_list");
        QTest::newRow("types") << QStringLiteral("select count(id) from tovar_type where viddil_cod=1") << QStringLiteral("select id,name from tovar_type where viddil_cod=1");
    }
    void dictionariesLoad()
    {
        QFETCH(QString, count);
        QFETCH(QString, load);
        const int n = value(count).toInt();
        QVERIFY(n > 0);
        Query q(load);
        q.exec();
        int rows = 0;
        while (q.next())
            ++rows;
        QCOMPARE(rows, n);
    }
};

QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
