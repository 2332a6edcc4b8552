// The service centre's moves against the test run's server, connected as the
// centre's own account: each move changes exactly the columns it should, the
// point then sees it through the client's own statements and rights, and a
// move the centre could not make changes nothing.

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "grid/addfields.h"
#include "lists/listdata.h"
#include "platform/formats.h"
#include "tests/support/testsupport.h"
#include "tools/rportal-centre/centre.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace rp;
using namespace rp::centre;

using Move = std::function<void(Centre &, qint64 order)>;
// Registers the Move callable with Qt's meta-type system, so that refusals_data can carry one move
// per row and refusals can fetch it.
Q_DECLARE_METATYPE(Move)

namespace {

constexpr qint64 kPointId = 1;      // "Мобі-Сервіс Хрещатик"
constexpr qint64 kOtherPointId = 2; // "Зв'язок Плюс Львів"
// Point names as stored in the client name column; makeIntake writes kPoint unless a test sets
// another.
const QString kPoint = u"Мобі-Сервіс Хрещатик"_s;
const QString kOtherPoint = u"Зв'язок Плюс Львів"_s;
const QString kCentreName = u"Сервісний центр Рівен"_s; // CLIENT 10 of the fixture
// A model whose invoice line the server refuses (trigger made below), so an
// invoice can be seen failing half way.
const QString kRefusedModel = u"Модель, рядок якої відхиляє сервер"_s;

// The intake's additional fields, as the intake window writes them.
const QString kComment4 = u"client=Дем'янчук Ганна\r\ntelefon=067 123-45-67\r\nadres=вул. Хрещатик, 1\u00a4 кв. 5\r\n"
                          "nespravnist=Не вмикається\r\ncod_www=042\r\n"_s;

// The columns of one intake that tests vary; the defaults give an order of kPoint at the intake
// stage, with every state, execution and warranty column at zero and nobody recorded as having
// handed it out.
struct Intake
{
    QString point = kPoint;
    int state = 0;
    int execr = 0;
    int gar = 0;
    int outGar = 0;
    qint64 handedOutBy = 0;
    QString comment4 = kComment4;
    QString model = u"Nokia 6300"_s;
    double sumav = 0;
};

// Every test time falls in March 2012 at minute 15, second 30; only day and hour vary, so at(1,
// 10) is what the command-line listing prints as 01.03.2012 10:15:30.
QDateTime at(int day, int hour)
{
    return QDateTime(QDate(2012, 3, day), QTime(hour, 15, 30));
}

qint64 freshOrderNumber()
{
    // Takes the next number from the intake generator with admin rights; refusals also uses it to
    // get a number that no row has, for an unknown order.
    return test::adminValue(u"select id from get_n_nakl('PRIYOM_GEN')"_s).toLongLong();
}

// An intake operation made behind the program's back; its order number.
qint64 makeIntake(const Intake &i = {})
{
    const qint64 n = freshOrderNumber();
    // Written behind the program's back with a fixed IMEI, intake user 1 and the intake time at(1,
    // 10); the model column takes the id of the first model row with the given name.
    test::adminExec(u"insert into operate (id, data, opercode, n_nakl, tovar_cod, ime, client_name, priyom_cod, is_gar, "
                    "out_gar, state, is_execr, region_user_out, region_user_in, sumav, comment4) "
                    "values (0, :data, 1, :n, (select first 1 id from tovar_list where name = :model), '356789012345678', "
                    ":point, 5, :gar, :out, :state, :execr, :userout, 1, :sumav, :c4)"_s,
                    {{u"data"_s, at(1, 10)},
                     {u"n"_s, n},
                     {u"model"_s, i.model},
                     {u"point"_s, i.point},
                     {u"gar"_s, i.gar},
                     {u"out"_s, i.outGar},
                     {u"state"_s, i.state},
                     {u"execr"_s, i.execr},
                     {u"userout"_s, i.handedOutBy},
                     {u"sumav"_s, i.sumav},
                     {u"c4"_s, i.comment4}});
    return n;
}

// A list made by the point (a shipment list or a financial report); its number.
qint64 makePointList(int optype)
{
    // List numbers come from their own generator, apart from intake numbers.
    const qint64 n = test::adminValue(u"select id from get_n_nakl('RAHUNOK_NAKL_GEN')"_s).toLongLong();
    // Written with opercode 6, the code under which row(number, 6) reads lists and invoices back.
    test::adminExec(u"insert into operate (id, data, opercode, n_nakl, client_name, priyom_cod, is_execr, is_execv, "
                    "region_user_in, optype) values (0, :data, 6, :n, :point, 5, 1, 0, 1, :optype)"_s,
                    {{u"data"_s, at(2, 17)}, {u"n"_s, n}, {u"point"_s, kPoint}, {u"optype"_s, optype}});
    return n;
}

// Walks only the keys of after; a key missing from before reads as an invalid QVariant and so
// counts as changed. The names come back sorted, to be compared with sorted().
QStringList changedColumns(const QVariantMap &before, const QVariantMap &after)
{
    QStringList changed;
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value())
            changed << it.key();
    changed.sort();
    return changed;
}

// Takes the list by value and sorts that copy, so an initializer list can be passed straight in.
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

QString centreTool()
{
    // The command-line tool is expected beside the test executable.
    return QCoreApplication::applicationDirPath() + u"/rportal-centre"_s;
}

struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

// Waits up to a minute and aborts the whole run if the tool has not finished; a crash gives code
// -1, a normal exit its exit code, and both outputs are read as UTF-8.
ToolRun runTool(const QStringList &args)
{
    QProcess p;
    p.start(centreTool(), args);
    if (!p.waitForFinished(60000))
        qFatal("rportal-centre did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

class TstCentre : public QObject
{
    Q_OBJECT

    db::Connection m_centreConnection{u"centre"_s};
    // A separate connection, apart from the one Centre writes through, for reading rows back and
    // for running statements the account must be denied.
    db::Connection m_reader{u"reader"_s};
    // Made in initTestCase over m_centreConnection and released in cleanupTestCase before that
    // connection is closed.
    std::unique_ptr<Centre> m_centre;
    // The last IDs before the suite: the rows it makes are removed after it,
    // so later suites find the baseline.
    qint64 m_operations = 0;
    qint64 m_lines = 0;
    // Baseline of the model table, so the model added for the refused line is removed again.
    qint64 m_models = 0;

    // Every column of the intake with this number, as the server has it now.
    QVariantMap row(qint64 number, int opercode = 1)
    {
        // Called before each read, as the program does before a search, so that each read starts
        // afresh.
        m_reader.resetForSearch();
        db::Query q(m_reader, u"select * from operate where opercode = :opercode and n_nakl = :n"_s);
        q.bind(u"opercode"_s, opercode).bind(u"n"_s, number).exec();
        QVariantMap r;
        // No matching row gives an empty map; for an unknown order refusals then compares two
        // empty maps.
        if (q.next())
            for (int i = 0; i < q.columnCount(); ++i)
                r.insert(q.columnName(i), q.value(i));
        // Closed at once, so that the reader keeps no open query between moves.
        q.close();
        return r;
    }

    qint64 maxId(const QString &table)
    {
        // Only two tables are handled: any name other than operate reads rahunok_detal.
        return table == u"operate"_s ? test::adminValue(u"select coalesce(max(id), 0) from operate"_s).toLongLong()
                                     : test::adminValue(u"select coalesce(max(id), 0) from rahunok_detal"_s).toLongLong();
    }

private slots:
    void initTestCase()
    {
        // The Ukrainian locale gives the comma as decimal separator, the form in which prices such
        // as 1450,50 are written and read.
        Formats::setLocale(QLocale(QLocale::Ukrainian, QLocale::Ukraine));
        // Both the centre's connection and the reader log in as the default user, whose name is
        // checked below as the invoice's creator; the main connection uses the point's account.
        m_centreConnection.open(test::serverHost(), defaultUser(), defaultPassword());
        m_reader.open(test::serverHost(), defaultUser(), defaultPassword());
        db::Connection::main().open(test::serverHost()); // the point's account
        m_centre = std::make_unique<Centre>(m_centreConnection);
        m_operations = maxId(u"operate"_s);
        m_lines = maxId(u"rahunok_detal"_s);
        m_models = test::adminValue(u"select coalesce(max(id), 0) from tovar_list"_s).toLongLong();
        // The not-exists guard keeps a second run from adding the refused model again.
        test::adminExec(u"insert into tovar_list (id, name, model_cod, type_cod) select 0, :name, 1, 1 from rdb$database "
                        "where not exists(select 1 from tovar_list where name = :name)"_s,
                        {{u"name"_s, kRefusedModel}});
        // Raises a test exception before inserting any invoice line named like kRefusedModel, so
        // invoiceIsWholeOrNothing can see an invoice fail part of the way through.
        test::adminExec(u"create or alter trigger rahunok_detal_centre_refuse for rahunok_detal active before insert position 11 as "
                        "begin if (new.tovar_name = 'Модель, рядок якої відхиляє сервер') then exception e_test_line_refused; end"_s);
        // The trigger is given the right to raise that exception.
        test::adminExec(u"grant usage on exception e_test_line_refused to trigger rahunok_detal_centre_refuse"_s);
    }

    void cleanupTestCase()
    {
        m_centre.reset();
        m_centreConnection.close();
        m_reader.close();
        db::Connection::main().close();
        // Rows above the baselines taken in initTestCase are removed, lines first, then
        // operations, then models.
        test::adminExec(u"delete from rahunok_detal where id > :id"_s, {{u"id"_s, m_lines}});
        test::adminExec(u"delete from operate where id > :id"_s, {{u"id"_s, m_operations}});
        test::adminExec(u"delete from tovar_list where id > :id"_s, {{u"id"_s, m_models}});
    }

    // The road of one device from the centre's side, with the point's steps
    // between, each checked column by column.
    void roadOfOneDevice()
    {
        Centre &centre = *m_centre;
        const qint64 n = makeIntake();
        QVariantMap before = row(n);

        // First take into repair: STATE goes from 0 to 1, IS_EXECR becomes 5 and DATAR takes the
        // given time; no other column changes.
        centre.takeIntoRepair(n, false, at(3, 9));
        QVariantMap after = row(n);
        QCOMPARE(changedColumns(before, after), sorted({u"STATE"_s, u"DATAR"_s, u"IS_EXECR"_s}));
        QCOMPARE(after[u"STATE"_s].toInt(), 1);
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 5);
        QCOMPARE(after[u"DATAR"_s].toDateTime(), at(3, 9));

        before = after;
        centre.takeIntoRepair(n, true, at(4, 9)); // waiting for a part: DATAR stays
        after = row(n);
        QCOMPARE(changedColumns(before, after), QStringList{u"IS_EXECR"_s});
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 4);

        before = after;
        const QString work = u"Заміна дисплейного модуля\r\nЗаміна захисного скла"_s;
        // 145050 kopecks is 1450.50; the proposal adds worksize and worksize_cina to COMMENT4,
        // leaving the intake's fields in front, and sets IS_EXECR to 2.
        centre.proposeCost(n, work, 145050);
        after = row(n);
        QCOMPARE(changedColumns(before, after), sorted({u"IS_EXECR"_s, u"COMMENT4"_s}));
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 2);
        const QString comment4 = after[u"COMMENT4"_s].toString();
        QVERIFY2(comment4.startsWith(kComment4), qPrintable(comment4)); // the intake's fields as they were
        grid::TAddFields fields;
        fields.SetText(comment4);
        QCOMPARE(fields.Values(u"worksize"_s), work);
        // The price is stored with the locale's comma and two decimals.
        QCOMPARE(fields.Values(u"worksize_cina"_s), u"1450,50"_s);
        // The register and the approval read the price strictly in the workstation's format.
        bool ok = false;
        QCOMPARE(Formats::locale().toDouble(fields.Values(u"worksize_cina"_s), &ok), 1450.5);
        QVERIFY(ok);

        // The point approves, with its own rights.
        db::Query approve(u"update operate set is_execr=3,commentr = :t where id=:id"_s);
        // The point approves through the main connection as the client program does, setting
        // IS_EXECR to 3, and commits so the centre sees the approval.
        approve.bind(u"t"_s, u"Демченко Ольга Іванівна: ПОГОДЖЕНО 1740,6 грн."_s).bind(u"id"_s, after[u"ID"_s]).exec();
        db::Connection::main().commit();

        before = row(n);
        centre.takeIntoRepair(n, false, at(6, 9)); // from the approved price into repair
        after = row(n);
        QCOMPARE(changedColumns(before, after), QStringList{u"IS_EXECR"_s});
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 5);

        before = after;
        // Reason 1, work 145050 and parts 20000 kopecks: SUMA 1450.5, SUMA2 200, and SUMAV their
        // sum 1650.5; DATAR2 and DATAV both take the finish time.
        centre.finishRepair({n, {1}, 145050, 20000, std::nullopt}, at(8, 16));
        after = row(n);
        QCOMPARE(changedColumns(before, after), sorted({u"STATE"_s, u"DATAR2"_s, u"DATAV"_s, u"IS_EXECR"_s, u"PRYCHYNA"_s,
                                                        u"SUMA"_s, u"SUMA2"_s, u"SUMAV"_s}));
        QCOMPARE(after[u"STATE"_s].toInt(), 2);
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 1);
        QCOMPARE(after[u"PRYCHYNA"_s].toInt(), 1);
        QCOMPARE(after[u"SUMA"_s].toDouble(), 1450.5);
        QCOMPARE(after[u"SUMA2"_s].toDouble(), 200.0);
        QCOMPARE(after[u"SUMAV"_s].toDouble(), 1650.5);
        QCOMPARE(after[u"DATAR2"_s].toDateTime(), at(8, 16));
        QCOMPARE(after[u"DATAV"_s].toDateTime(), at(8, 16));

        before = after;
        const qint64 lines = maxId(u"rahunok_detal"_s);
        // An invoice to point 1 for one order; on the order only IS_EXECV and DATA2V change, and
        // the total 165050 kopecks equals SUMAV.
        const Invoice invoice = centre.sendInvoice(kPointId, {n}, at(9, 11));
        after = row(n);
        QCOMPARE(changedColumns(before, after), sorted({u"IS_EXECV"_s, u"DATA2V"_s}));
        QCOMPARE(after[u"IS_EXECV"_s].toInt(), 1);
        QCOMPARE(after[u"DATA2V"_s].toDateTime(), at(9, 11));
        QCOMPARE(invoice.point, kPoint);
        QCOMPARE(invoice.lines, 1);
        QCOMPARE(invoice.total, 165050);
        QVERIFY(invoice.number > 1000000);

        // The invoice is itself an operate row, found under opercode 6 by its number.
        const QVariantMap list = row(invoice.number, 6);
        QCOMPARE(list[u"ID"_s].toLongLong(), invoice.id);
        QCOMPARE(list[u"OPTYPE"_s].toInt(), 1);
        // REGION_USER_IN 0 is what issueCheck below selects invoices by.
        QCOMPARE(list[u"REGION_USER_IN"_s].toInt(), 0);
        QCOMPARE(list[u"IS_EXECV"_s].toInt(), 0);
        QCOMPARE(list[u"STATE"_s].toInt(), 0);
        QCOMPARE(list[u"CLIENT_NAME"_s].toString(), kPoint);
        QCOMPARE(list[u"CREATOR_NAME"_s].toString(), defaultUser());
        QCOMPARE(list[u"DATA"_s].toDateTime(), at(9, 11));
        QCOMPARE(list[u"SUMA"_s].toDouble(), 1650.5);
        const QList<QVariantList> detail = test::adminRows(
            u"select id, tovar_name, od_vym, kilkist, cina, n_nakl from rahunok_detal where relcod = :id"_s, {{u"id"_s, invoice.id}});
        QCOMPARE(detail.size(), 1);
        // The line's id is above the one taken just before the invoice, so the line is new.
        QVERIFY(detail[0][0].toLongLong() > lines);
        QCOMPARE(detail[0][1].toString(), u"Nokia 6300"_s);
        QCOMPARE(detail[0][2].toString(), u"шт."_s);
        QCOMPARE(detail[0][3].toInt(), 1);
        QCOMPARE(detail[0][4].toDouble(), 1650.5);
        QCOMPARE(detail[0][5].toLongLong(), n);

        // The point finds the invoice in its lists window, made by the centre.
        db::Connection::main().resetForSearch();
        // The statement the point's lists window searches by number with, bound to point 1.
        db::Query lists(lists::ListsSearch::numberStatement());
        lists.bind(u"n_nakl"_s, invoice.number).bind(u"client"_s, kPointId).exec();
        QVERIFY(lists.next());
        QCOMPARE(lists.text(u"PRIYOM_COD"_s), kCentreName); // the one who made it
        QCOMPARE(lists.integer(u"OPTYPE"_s), 1);
        QVERIFY(!lists.next());
        lists.close();

        // The issue finds the order in exactly one invoice, confirmed once the point confirms it.
        const auto issueCheck = [n] {
            db::Connection::main().resetForSearch();
            db::Query q(u"select op.n_nakl,op.is_execv from operate op, rahunok_detal rd where rd.relcod=op.id \n"
                        "and op.region_user_in=0 and rd.n_nakl=:nakl"_s);
            q.bind(u"nakl"_s, QString::number(n)).exec();
            QList<qint64> confirmed;
            while (q.next())
                confirmed << q.integer(u"IS_EXECV"_s);
            return confirmed;
        };
        QCOMPARE(issueCheck(), QList<qint64>{0});
        // The point's confirmation, through the lists module, turns the invoice's IS_EXECV from 0
        // to 1.
        lists::confirmReceipt(invoice.id);
        QCOMPARE(issueCheck(), QList<qint64>{1});
    }

    // What the centre could not do is refused with a message saying why, and
    // changes nothing.
    void refusals_data()
    {
        // When exists is false no row is made, and the move gets a number no order has.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("execr");
        QTest::addColumn<qint64>("handedOutBy");
        QTest::addColumn<QString>("point");
        QTest::addColumn<Move>("move");
        QTest::addColumn<QString>("message");

        const Move take = [](Centre &c, qint64 n) { c.takeIntoRepair(n, false); };
        const Move propose = [](Centre &c, qint64 n) { c.proposeCost(n, u"Заміна акумулятора"_s, 42000); };
        const Move finish = [](Centre &c, qint64 n) { c.finishRepair({n, {1}, 42000, 0, std::nullopt}); };
        const Move invoice = [](Centre &c, qint64 n) { c.sendInvoice(kPointId, {n}); };
        // Zero: nobody recorded as having handed the device out.
        const qint64 none = 0;

        // The expected message is a part that must occur in the refusal's text, not the whole
        // text.
        QTest::newRow("take: unknown order") << false << 0 << 0 << none << kPoint << take << u" не знайдено."_s;
        QTest::newRow("take: back from repair") << true << 2 << 1 << none << kPoint << take << u"вже повернуто з ремонту"_s;
        QTest::newRow("take: handed out") << true << 2 << 1 << qint64(1) << kPoint << take << u"вже видано клієнту"_s;
        QTest::newRow("take: waiting for approval") << true << 1 << 2 << none << kPoint << take << u"чекає погодження ціни точкою"_s;
        QTest::newRow("take: repair done") << true << 1 << 1 << none << kPoint << take << u"вже виконано"_s;
        QTest::newRow("propose: unknown order") << false << 0 << 0 << none << kPoint << propose << u" не знайдено."_s;
        QTest::newRow("propose: not in repair") << true << 0 << 0 << none << kPoint << propose << u"ще не в ремонті"_s;
        QTest::newRow("propose: repair done") << true << 1 << 1 << none << kPoint << propose << u"вже виконано"_s;
        QTest::newRow("propose: back from repair") << true << 2 << 1 << none << kPoint << propose << u"вже повернуто з ремонту"_s;
        // Work made only of blanks and line breaks counts as no work.
        QTest::newRow("propose: no work")
            << true << 1 << 5 << none << kPoint << Move([](Centre &c, qint64 n) { c.proposeCost(n, u" \r\n "_s, 100); })
            << u"Вкажіть орієнтовний об'єм робіт."_s;
        QTest::newRow("propose: no price")
            << true << 1 << 5 << none << kPoint << Move([](Centre &c, qint64 n) { c.proposeCost(n, u"Прошивка"_s, 0); })
            << u"Ціна робіт має бути більшою за нуль."_s;
        // The refusal names the character that the code page lacks.
        QTest::newRow("propose: text outside the code page")
            << true << 1 << 5 << none << kPoint
            << Move([](Centre &c, qint64 n) { c.proposeCost(n, u"Заміна \u5c4f"_s, 100); }) << u"символ «\u5c4f»"_s;
        QTest::newRow("propose: more than the fields hold")
            << true << 1 << 5 << none << kPoint
            << Move([](Centre &c, qint64 n) { c.proposeCost(n, QString(8000, u'ж'), 100); }) << u"не вмістять"_s;
        QTest::newRow("propose: a break the fields cannot keep")
            << true << 1 << 5 << none << kPoint
            << Move([](Centre &c, qint64 n) { c.proposeCost(n, u"Заміна\u00a4"_s, 100); }) << u"Погана #13#10 послідовність"_s;
        QTest::newRow("finish: not in repair") << true << 0 << 0 << none << kPoint << finish << u"ще не в ремонті"_s;
        QTest::newRow("finish: back from repair") << true << 2 << 1 << none << kPoint << finish << u"вже повернуто з ремонту"_s;
        QTest::newRow("finish: done without approval") << true << 1 << 2 << none << kPoint << finish << u"ще не погоджена точкою"_s;
        QTest::newRow("finish: no result without approval")
            << true << 1 << 2 << none << kPoint << Move([](Centre &c, qint64 n) { c.finishRepair({n, {}, 0, 0, std::nullopt}); })
            << u"ще не погоджена точкою"_s;
        QTest::newRow("finish: unknown reason")
            << true << 1 << 5 << none << kPoint << Move([](Centre &c, qint64 n) { c.finishRepair({n, {999}, 0, 0, std::nullopt}); })
            << u"Причину №999 не знайдено."_s;
        // Reasons 1 and 2 are of one kind, while finishAmounts shows 3 and 1 accepted together.
        QTest::newRow("finish: two reasons of one kind")
            << true << 1 << 5 << none << kPoint << Move([](Centre &c, qint64 n) { c.finishRepair({n, {1, 2}, 0, 0, std::nullopt}); })
            << u"не більше однієї причини виконання"_s;
        QTest::newRow("finish: negative amount")
            << true << 1 << 5 << none << kPoint << Move([](Centre &c, qint64 n) { c.finishRepair({n, {}, -100, 0, std::nullopt}); })
            << u"Сума не може бути від'ємною."_s;
        QTest::newRow("invoice: not back from repair") << true << 1 << 5 << none << kPoint << invoice << u"ще не повернуто з ремонту"_s;
        QTest::newRow("invoice: handed out") << true << 2 << 1 << qint64(1) << kPoint << invoice << u"вже видано клієнту"_s;
        QTest::newRow("invoice: another point's order")
            << true << 2 << 1 << none << kOtherPoint << invoice << u"належить іншій точці («Зв'язок Плюс Львів»)"_s;
        QTest::newRow("invoice: unknown point")
            << true << 2 << 1 << none << kPoint << Move([](Centre &c, qint64 n) { c.sendInvoice(9999, {n}); })
            << u"Точку №9999 не знайдено."_s;
        // Row 5 is an employee's, not a point's; listsByStage refuses operations(5) as well.
        QTest::newRow("invoice: an employee's row is no point")
            << true << 2 << 1 << none << kPoint << Move([](Centre &c, qint64 n) { c.sendInvoice(5, {n}); })
            << u"Точку №5 не знайдено."_s;
        QTest::newRow("invoice: the same order twice")
            << true << 2 << 1 << none << kPoint << Move([](Centre &c, qint64 n) { c.sendInvoice(kPointId, {n, n}); })
            << u"вказано двічі"_s;
        QTest::newRow("invoice: no orders")
            << true << 2 << 1 << none << kPoint << Move([](Centre &c, qint64) { c.sendInvoice(kPointId, {}); })
            << u"Вкажіть хоча б одне замовлення."_s;
        // An intake number given as a report: no such report is found.
        QTest::newRow("paid: no such report")
            << true << 2 << 1 << none << kPoint << Move([](Centre &c, qint64 n) { c.markPaid(n); }) << u"не знайдено"_s;
    }
    void refusals()
    {
        QFETCH(bool, exists);
        QFETCH(int, state);
        QFETCH(int, execr);
        QFETCH(qint64, handedOutBy);
        QFETCH(QString, point);
        QFETCH(Move, move);
        QFETCH(QString, message);

        Intake i;
        i.state = state;
        i.execr = execr;
        i.handedOutBy = handedOutBy;
        i.point = point;
        // For a missing order a fresh generator number is sure to have no row.
        const qint64 n = exists ? makeIntake(i) : freshOrderNumber();
        const QVariantMap before = row(n);
        const qint64 operations = maxId(u"operate"_s);
        const qint64 lines = maxId(u"rahunok_detal"_s);
        try {
            // Only Refusal is caught here; any other exception ends the row as an error.
            move(*m_centre, n);
            QFAIL("the move must be refused");
        } catch (const Refusal &e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        // Nothing changed: the order's row is the same, and no new operation or invoice line
        // exists.
        QCOMPARE(row(n), before);
        QCOMPARE(maxId(u"operate"_s), operations);
        QCOMPARE(maxId(u"rahunok_detal"_s), lines);
        // The centre's connection is left with no transaction writing after a refusal.
        QVERIFY(!m_centreConnection.writing());
    }

    void finishAmounts_data()
    {
        QTest::addColumn<int>("gar");
        QTest::addColumn<int>("outGar");
        QTest::addColumn<int>("execr");
        QTest::addColumn<QList<qint64>>("reasons");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("parts");
        QTest::addColumn<qint64>("toPay"); // -1: not given
        QTest::addColumn<double>("sumav");
        QTest::addColumn<int>("prychyna");
        QTest::addColumn<int>("prychyna2");
        // 120000 plus 35050 kopecks is 155050, so SUMAV is 1550.5; reason 1 goes to PRYCHYNA.
        QTest::newRow("paid repair: work and parts") << 0 << 0 << 5 << QList<qint64>{1} << qint64(120000) << qint64(35050) << qint64(-1)
                                                     << 1550.5 << 1 << 0;
        // gar 2 with reason 2: the work is recorded as SUMA 300, but SUMAV is 0.
        QTest::newRow("manufacturer's warranty: nothing to pay") << 2 << 0 << 5 << QList<qint64>{2} << qint64(30000) << qint64(0)
                                                                 << qint64(-1) << 0.0 << 2 << 0;
        // Reasons 3 and 1: 1 goes to PRYCHYNA and 3 to PRYCHYNA2, and the customer pays the 900 of
        // work.
        QTest::newRow("taken off warranty: the customer pays") << 2 << 1 << 5 << QList<qint64>{3, 1} << qint64(90000) << qint64(0)
                                                               << qint64(-1) << 900.0 << 1 << 3;
        // A given amount to pay, 80000, is what SUMAV takes (800), while SUMA keeps 1000.
        QTest::newRow("amount to pay given") << 0 << 0 << 3 << QList<qint64>{} << qint64(100000) << qint64(0) << qint64(80000)
                                             << 800.0 << 0 << 0;
        // Reason 4 while awaiting approval finishes with nothing to pay and puts 4 into PRYCHYNA2,
        // leaving PRYCHYNA 0.
        QTest::newRow("not repaired while awaiting approval") << 0 << 0 << 2 << QList<qint64>{4} << qint64(0) << qint64(0)
                                                              << qint64(-1) << 0.0 << 0 << 4;
    }
    void finishAmounts()
    {
        QFETCH(int, gar);
        QFETCH(int, outGar);
        QFETCH(int, execr);
        QFETCH(QList<qint64>, reasons);
        QFETCH(qint64, amount);
        QFETCH(qint64, parts);
        QFETCH(qint64, toPay);
        QFETCH(double, sumav);
        QFETCH(int, prychyna);
        QFETCH(int, prychyna2);

        Intake i;
        i.state = 1;
        i.execr = execr;
        i.gar = gar;
        i.outGar = outGar;
        const qint64 n = makeIntake(i);
        FinishRequest r{n, reasons, amount, parts, std::nullopt};
        // A negative toPay in the data leaves the optional empty.
        if (toPay >= 0)
            r.toPay = toPay;
        m_centre->finishRepair(r);
        const QVariantMap after = row(n);
        QCOMPARE(after[u"STATE"_s].toInt(), 2);
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 1);
        // SUMA and SUMA2 are the kopeck amounts divided by 100.
        QCOMPARE(after[u"SUMA"_s].toDouble(), double(amount) / 100);
        QCOMPARE(after[u"SUMA2"_s].toDouble(), double(parts) / 100);
        QCOMPARE(after[u"SUMAV"_s].toDouble(), sumav);
        QCOMPARE(after[u"PRYCHYNA"_s].toInt(), prychyna);
        QCOMPARE(after[u"PRYCHYNA2"_s].toInt(), prychyna2);
    }

    // A proposal rewrites worksize and worksize_cina and keeps every other
    // field, also when an earlier proposal is replaced.
    void proposalReplacesItsOwnFields()
    {
        Intake i;
        i.state = 1;
        i.execr = 5;
        const qint64 n = makeIntake(i);
        m_centre->proposeCost(n, u"Прошивка"_s, 30000);
        // The second proposal replaces the first one's pair of fields.
        m_centre->proposeCost(n, u"Заміна плати\nі «роз'єму»"_s, 9999999);
        grid::TAddFields fields;
        fields.SetText(row(n)[u"COMMENT4"_s].toString());
        // Seven fields: the five of kComment4 plus worksize and worksize_cina, so the first
        // proposal's pair was replaced, not added.
        QCOMPARE(fields.Count(), 7);
        // A lone \n in the work text comes back as \r\n.
        QCOMPARE(fields.Values(u"worksize"_s), u"Заміна плати\r\nі «роз'єму»"_s);
        // 9999999 kopecks is written as 99999,99.
        QCOMPARE(fields.Values(u"worksize_cina"_s), u"99999,99"_s);
        QCOMPARE(fields.Values(u"adres"_s), u"вул. Хрещатик, 1\r\nкв. 5"_s);
        QCOMPARE(fields.Values(u"client"_s), u"Дем'янчук Ганна"_s);
    }

    // The invoice row, its lines, its total and the returns are one
    // transaction: a line the server refuses leaves none of them.
    void invoiceIsWholeOrNothing()
    {
        Intake back;
        back.state = 2;
        back.execr = 1;
        back.sumav = 100;
        const qint64 good = makeIntake(back);
        back.model = kRefusedModel;
        const qint64 refused = makeIntake(back);
        const QVariantMap goodBefore = row(good);
        const QVariantMap refusedBefore = row(refused);
        const qint64 operations = maxId(u"operate"_s);
        const qint64 lines = maxId(u"rahunok_detal"_s);
        // The line the server refuses surfaces as db::DbError, not Refusal, and nothing of the
        // invoice remains.
        QVERIFY_THROWS_EXCEPTION(db::DbError, m_centre->sendInvoice(kPointId, {good, refused}));
        QCOMPARE(row(good), goodBefore);
        QCOMPARE(row(refused), refusedBefore);
        QCOMPARE(maxId(u"operate"_s), operations);
        QCOMPARE(maxId(u"rahunok_detal"_s), lines);
        QVERIFY(!m_centreConnection.writing());

        // Without the refused one the same device goes back, and only once.
        const Invoice first = m_centre->sendInvoice(kPointId, {good});
        // After the failed attempt the good order is free again and goes on a new invoice.
        QCOMPARE(first.lines, 1);
        try {
            m_centre->sendInvoice(kPointId, {good});
            QFAIL("an order goes back on one invoice only");
        } catch (const Refusal &e) {
            // A second invoice for the same order is refused and names the invoice the order is
            // already on.
            QCOMPARE(e.message(), u"Замовлення №%1 вже є в рахунку №%2."_s.arg(good).arg(first.number));
        }
    }

    // An invoice's total is exactly the sum of its lines.
    void invoiceTotalIsItsLines()
    {
        QList<qint64> orders;
        // Amounts in hryvnias, among them 0.07, zero and a large value, all with exact kopecks.
        for (double sumav : {1650.5, 0.07, 0.0, 12345678.99}) {
            Intake i;
            i.state = 2;
            i.execr = 1;
            i.sumav = sumav;
            orders << makeIntake(i);
        }
        const Invoice invoice = m_centre->sendInvoice(kPointId, orders);
        QCOMPARE(invoice.lines, 4);
        // 165050 + 7 + 0 + 1234567899 = 1234732956 kopecks.
        QCOMPARE(invoice.total, 1234732956);
        const QVariant lines = test::adminValue(u"select sum(cina) from rahunok_detal where relcod = :id"_s, {{u"id"_s, invoice.id}});
        QCOMPARE(row(invoice.number, 6)[u"SUMA"_s].toDouble(), lines.toDouble());
        // The stored total equals the sum of the lines exactly, 12347329.56.
        QCOMPARE(lines.toDouble(), 12347329.56);
    }

    void financialReportPaidOnce()
    {
        // Optype 3 is the list that markPaid accepts; optype 1 is refused below as not a financial
        // report.
        const qint64 report = makePointList(3);
        const QVariantMap before = row(report, 6);
        m_centre->markPaid(report, at(20, 12));
        const QVariantMap after = row(report, 6);
        // Only IS_EXECV and DATA_PROPLAT change; IS_EXECR was already 1 from makePointList.
        QCOMPARE(changedColumns(before, after), sorted({u"IS_EXECV"_s, u"DATA_PROPLAT"_s}));
        QCOMPARE(after[u"IS_EXECR"_s].toInt(), 1);
        QCOMPARE(after[u"IS_EXECV"_s].toInt(), 1);
        QCOMPARE(after[u"DATA_PROPLAT"_s].toDateTime(), at(20, 12));
        try {
            m_centre->markPaid(report, at(21, 12));
            QFAIL("a report is paid once");
        } catch (const Refusal &e) {
            // The refusal quotes the first payment's date as dd.MM.yyyy.
            QCOMPARE(e.message(), u"Фінансовий звіт №%1 вже оплачено 20.03.2012."_s.arg(report));
        }
        const qint64 shipment = makePointList(1);
        try {
            m_centre->markPaid(shipment);
            QFAIL("only a financial report is paid");
        } catch (const Refusal &e) {
            QCOMPARE(e.message(), u"Накладна №%1 не є фінансовим звітом."_s.arg(shipment));
        }
        // Neither refused call changed the report.
        QCOMPARE(row(report, 6), after);
    }

    void listsByStage()
    {
        Intake i;
        const qint64 atIntake = makeIntake(i);
        i.state = 1;
        i.execr = 2;
        // This order carries a proposal in its fields, which operation() reads back as work and
        // statusText shows with its price.
        i.comment4 = kComment4 + u"worksize=Прошивка\r\nworksize_cina=350\r\n"_s;
        const qint64 inRepair = makeIntake(i);
        i.point = kOtherPoint;
        // Same stage at the other point: it must not appear in point 1's list.
        const qint64 otherPoint = makeIntake(i);

        const auto orders = [](const QList<Operation> &ops) {
            QList<qint64> l;
            for (const Operation &op : ops)
                l << op.order;
            return l;
        };
        // Stage 1 gives only the point's orders with STATE 1.
        const QList<Operation> repair = m_centre->operations(kPointId, 1);
        QVERIFY(orders(repair).contains(inRepair));
        QVERIFY(!orders(repair).contains(atIntake));
        QVERIFY(!orders(repair).contains(otherPoint));
        for (const Operation &op : repair)
            QCOMPARE(op.state, 1);
        // Without a stage, all the point's orders, in ascending order number.
        const QList<qint64> all = orders(m_centre->operations(kPointId));
        QVERIFY(all.contains(inRepair) && all.contains(atIntake));
        QVERIFY(std::is_sorted(all.begin(), all.end()));
        const Operation op = m_centre->operation(inRepair);
        QCOMPARE(op.work, u"Прошивка"_s);
        QCOMPARE(statusText(op), u"На погоджені ціни (350 грн.)"_s);
        // Id 5 is no point, so listing its operations is refused.
        QVERIFY_THROWS_EXCEPTION(Refusal, m_centre->operations(5));
    }

    // The centre's account writes what its moves write and nothing more;
    // the client's account cannot make the centre's moves.
    void centreIsRefusedWhatItNeverDoes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("delete operations") << u"delete from operate"_s;
        QTest::newRow("hand a device out") << u"update operate set region_user_out = 1"_s;
        QTest::newRow("move to another point") << u"update operate set client_name = 'X'"_s;
        QTest::newRow("change an account") << u"update region_user set access_level = 3"_s;
        QTest::newRow("add a client") << u"insert into client (id, name) values (0, 'X')"_s;
        QTest::newRow("change a line") << u"update rahunok_detal set cina = 0"_s;
        QTest::newRow("delete a line") << u"delete from rahunok_detal"_s;
        QTest::newRow("take an intake number") << u"select id from get_n_nakl('PRIYOM_GEN')"_s;
    }
    void centreIsRefusedWhatItNeverDoes()
    {
        QFETCH(QString, sql);
        try {
            // m_reader logs in as the same user as the centre's connection, so these statements
            // run with the centre's rights.
            db::Query q(m_reader, sql);
            q.exec();
            q.next();
            QFAIL("the centre's account must be refused");
        } catch (const db::DbError &e) {
            QVERIFY2(e.message().contains(u"no permission"_s, Qt::CaseInsensitive), qPrintable(e.message()));
        }
        // Rolled back so that the denied statement leaves no transaction for the next row.
        m_reader.rollback();
    }

    void clientCannotMakeTheCentresMoves()
    {
        const qint64 n = makeIntake();
        // Each statement writes a column that only the centre's moves write.
        for (const QString &sql : {u"update operate set state = 1, datar = current_timestamp where n_nakl = :n"_s,
                                   u"update operate set data_proplat = current_timestamp where n_nakl = :n"_s,
                                   u"update operate set prychyna = 1 where n_nakl = :n"_s}) {
            try {
                db::Query q(sql);
                q.bind(u"n"_s, n).exec();
                QFAIL(qPrintable(u"the client's account must be refused: "_s + sql));
            } catch (const db::DbError &e) {
                QVERIFY2(e.message().contains(u"no permission"_s, Qt::CaseInsensitive), qPrintable(e.message()));
            }
            // Rolled back after every statement, so each one starts without an open transaction.
            db::Connection::main().rollback();
        }
    }

    // --- The command line ---------------------------------------------------

    void parseAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("kopecks"); // -1: refused
        // Amounts are parsed into kopecks: 1450 gives 145000.
        QTest::newRow("whole") << u"1450"_s << qint64(145000);
        QTest::newRow("a point") << u"1450.5"_s << qint64(145050);
        // Blanks are trimmed and a comma is accepted: 0,07 gives 7.
        QTest::newRow("a comma") << u" 0,07 "_s << qint64(7);
        // A separator with nothing after it counts as whole hryvnias: 12, gives 1200.
        QTest::newRow("a trailing separator") << u"12,"_s << qint64(1200);
        // Fifteen digits, the most NUMERIC(15,2) holds; one more digit is refused.
        QTest::newRow("the largest NUMERIC(15,2)") << u"9999999999999.99"_s << qint64(999999999999999);
        QTest::newRow("beyond NUMERIC(15,2)") << u"10000000000000"_s << qint64(-1);
        // A third decimal is refused rather than rounded.
        QTest::newRow("a fraction of a kopeck") << u"1.005"_s << qint64(-1);
        QTest::newRow("negative") << u"-5"_s << qint64(-1);
        QTest::newRow("two separators") << u"1.2.3"_s << qint64(-1);
        // Grouped thousands are not accepted.
        QTest::newRow("thousands grouped") << u"1 450"_s << qint64(-1);
        QTest::newRow("nothing") << u""_s << qint64(-1);
        QTest::newRow("a separator alone") << u","_s << qint64(-1);
    }
    void parseAmounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, kopecks);
        const std::optional<qint64> k = parseAmount(text);
        // A refusal is an empty optional, compared here as -1.
        QCOMPARE(k.value_or(-1), kopecks);
    }

    void commandLineHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QString>("err");
        // Texts the general help must contain, one per command and a section on exit codes.
        const QStringList every{u"points"_s, u"reasons"_s, u"list ТОЧКА"_s, u"take ЗАМОВЛЕННЯ"_s, u"propose ЗАМОВЛЕННЯ"_s,
                                u"finish ЗАМОВЛЕННЯ"_s, u"invoice ТОЧКА ЗАМОВЛЕННЯ..."_s, u"paid ЗВІТ"_s, u"Коди завершення"_s};
        QTest::newRow("--help") << QStringList{u"--help"_s} << 0 << every << QString();
        QTest::newRow("help") << QStringList{u"help"_s} << 0 << every << QString();
        // No arguments prints the general help but exits with 2, as a usage error.
        QTest::newRow("nothing") << QStringList{} << 2 << every << QString();
        QTest::newRow("help of a command") << QStringList{u"help"_s, u"finish"_s} << 0
                                           << QStringList{u"PRYCHYNA2"_s, u"--to-pay"_s, u"SUMAV"_s} << QString();
        QTest::newRow("a command's --help") << QStringList{u"invoice"_s, u"--help"_s} << 0
                                            << QStringList{u"REGION_USER_IN 0"_s, u"RAHUNOK_DETAL"_s} << QString();
        // Usage errors exit with 2, print nothing on standard output and give their message on
        // standard error.
        QTest::newRow("unknown command") << QStringList{u"repair"_s, u"5"_s} << 2 << QStringList{}
                                         << u"Невідома команда «repair»."_s;
        QTest::newRow("option of another command") << QStringList{u"take"_s, u"5"_s, u"--price"_s, u"3"_s} << 2 << QStringList{}
                                                   << u"Команда take не має параметра «--price»."_s;
        QTest::newRow("option without its value") << QStringList{u"list"_s, u"1"_s, u"--stage"_s} << 2 << QStringList{}
                                                  << u"Параметр «--stage» потребує значення."_s;
    }
    void commandLineHelp()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QStringList, out);
        QFETCH(QString, err);
        const ToolRun r = runTool(args);
        QCOMPARE(r.code, code);
        for (const QString &text : out)
            QVERIFY2(r.out.contains(text), qPrintable(text + u" not in:\n"_s + r.out));
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    }

    void commandLineMoves()
    {
        const qint64 n = makeIntake();
        const QString order = QString::number(n);

        // take prints the order, the model, the stage and the status text.
        ToolRun r = runTool({u"take"_s, order});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, u"Замовлення №%1 (Nokia 6300): ремонт, Ремонт.\n"_s.arg(n));

        // The price is given as one --price=350.5 argument and printed back as 350,50.
        r = runTool({u"propose"_s, order, u"--work"_s, u"Заміна динаміка"_s, u"--price=350.5"_s});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, u"Замовлення №%1 (Nokia 6300): ремонт, На погоджені ціни (350,50 грн.).\n"_s.arg(n));

        r = runTool({u"list"_s, u"1"_s, u"--stage"_s, u"ремонт"_s});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(u"Мобі-Сервіс Хрещатик, стадія «ремонт»: "_s), qPrintable(r.out));
        // A listing line: order number, intake date, model, IMEI, stage and status, separated by
        // spaces.
        const QRegularExpression line(u"\\n%1 +01\\.03\\.2012 10:15:30  Nokia 6300 +356789012345678  ремонт +На погоджені ціни \\(350,50 грн.\\)\\n"_s.arg(n));
        QVERIFY2(line.match(r.out).hasMatch(), qPrintable(r.out));

        // Refused: a usage error, then what the centre cannot do, then an unknown order.
        r = runTool({u"propose"_s, order, u"--work"_s, u"x"_s, u"--price"_s, u"дорого"_s});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, u"rportal-centre: Ціна «дорого» — не сума грошей (наприклад, 1450 або 1450,50).\n"
                        "Довідка: rportal-centre help propose\n"_s);
        // What the centre cannot do exits with 1 and gives the stage the order is at.
        r = runTool({u"invoice"_s, u"1"_s, order});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, u"rportal-centre: Замовлення №%1 ще не повернуто з ремонту (стадія «ремонт»).\n"_s.arg(n));
        r = runTool({u"finish"_s, u"99999999"_s});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err, u"rportal-centre: Замовлення №99999999 не знайдено.\n"_s);
        // After the refused commands the order is still at IS_EXECR 2 from the proposal.
        QCOMPARE(row(n)[u"IS_EXECR"_s].toInt(), 2);

        // Reason 4 while awaiting approval finishes with nothing to pay, so the invoice below
        // totals 0 грн.
        r = runTool({u"finish"_s, order, u"--reason"_s, u"4"_s});
        QCOMPARE(r.code, 0);
        r = runTool({u"invoice"_s, u"1"_s, order});
        QCOMPARE(r.code, 0);
        // The invoice number is seven digits.
        static const QRegularExpression invoiceLine(u"^Рахунок №\\d{7} для «Мобі-Сервіс Хрещатик»: 1 замовлення на суму 0 грн\\.\\n$"_s);
        QVERIFY2(invoiceLine.match(r.out).hasMatch(), qPrintable(r.out));
    }

    void commandLineWithoutServer()
    {
        // A host with no server: a database error exits with 3.
        const ToolRun r = runTool({u"--host"_s, u"127.0.0.254"_s, u"points"_s});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.startsWith(u"rportal-centre: помилка бази даних: "_s), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TstCentre)
#include "tst_centre.moc"
