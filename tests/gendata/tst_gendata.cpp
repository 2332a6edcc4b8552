// The data generator against the test run's server. Everything it adds is
// rolled back, so the baseline stays as the other tests expect it; the
// generators it reserved from are not rolled back, which costs nothing.

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "tests/support/testsupport.h"
#include "tools/gendata/generator.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace rp;

class TstGendata : public QObject
{
    Q_OBJECT

private:
    db::Connection m_owner{u"gendata-owner"_s};

    qint64 count(const QString &sql, const QVariantMap &binds = {})
    {
        db::Query q(m_owner, sql);
        for (auto it = binds.begin(); it != binds.end(); ++it)
            q.bind(it.key(), it.value());
        q.exec();
        q.next();
        return q.value(0).toLongLong();
    }

private slots:
    void initTestCase()
    {
        QFile f(test::stateDir() + u"/firebird/sysdba.password"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        m_owner.open(test::serverHost(), u"SYSDBA"_s, QString::fromLatin1(f.readAll().trimmed()));
    }

    void cleanup()
    {
        m_owner.rollback();
    }

    // The rows join the baseline the way the client's statements read them.
    void rowsFitTheClientsStatements()
    {
        const qint64 intakesBefore = count(u"select count(*) from operate where opercode = 1"_s);
        const qint64 modelsBefore = count(u"select count(*) from tovar_list"_s);
        // Other suites' fixture rows need not follow the generator's rules:
        // the checks below look at the generated rows only.
        const QVariantMap fresh{{u"op"_s, count(u"select coalesce(max(id), 0) from operate"_s)},
                                {u"ln"_s, count(u"select coalesce(max(id), 0) from rahunok_detal"_s)}};
        gendata::Options o;
        o.models = 40;
        o.operations = 400;
        o.history = 50;
        o.days = 120;
        o.listSize = 7;
        const gendata::Counts added = gendata::generate(m_owner, o);
        QCOMPARE(added.operations, 400);
        QVERIFY(added.lists > 0);
        QCOMPARE(count(u"select count(*) from operate where opercode = 1"_s), intakesBefore + 400);
        QCOMPARE(count(u"select count(*) from tovar_list"_s), modelsBefore + 40);
        QCOMPARE(count(u"select count(*) from rahunok_detal where id > :ln"_s, fresh), qint64(added.lines));

        // Every intake has a model, a point, an accepting user and a known prefix or IMEI of 15 digits.
        QCOMPARE(count(u"select count(*) from operate o where o.id > :op and o.opercode = 1 and (not exists(select 1 from tovar_list t where t.id = o.tovar_cod) "
                     "or not exists(select 1 from client c where c.name = o.client_name and c.client_type = 1) "
                     "or not exists(select 1 from region_user r where r.id = o.region_user_in) or char_length(o.ime) <> 15)"_s, fresh),
                 0);
        // Each new model's IMEIs are identified by the lookup of the intake window.
        QCOMPARE(count(u"select count(*) from operate o join tovar_list t on t.id = o.tovar_cod where o.id > :op and o.opercode = 1 and t.name like '% GX-%' "
                     "and not exists(select 1 from imetable i where i.ime = substring(o.ime from 1 for 8) and i.tovar_cod = o.tovar_cod)"_s, fresh),
                 0);
        // Numbers are unique across intakes and lists.
        QCOMPARE(count(u"select count(*) from (select n_nakl from operate group by n_nakl having count(*) > 1)"_s), 0);
        // Every line names a list and an intake.
        QCOMPARE(count(u"select count(*) from rahunok_detal rd where rd.id > :ln and not exists(select 1 from operate l where l.id = rd.relcod and l.opercode = 6) "
                     "or rd.id > :ln and not exists(select 1 from operate o where o.n_nakl = rd.n_nakl and o.opercode = 1)"_s, fresh),
                 0);
        // A handed-out device came back on exactly one invoice, whose receipt is confirmed: the issue check passes.
        QCOMPARE(count(u"select count(*) from operate o where o.id > :op and o.opercode = 1 and o.region_user_out > 0 and "
                     "(select count(op.n_nakl) from operate op, rahunok_detal rd where rd.relcod=op.id and op.region_user_in=0 "
                     "and rd.n_nakl=o.n_nakl and op.is_execv = 1) <> 1"_s, fresh),
                 0);
        // Every device back from repair is on exactly one invoice, which the issue window looks for.
        QCOMPARE(count(u"select count(*) from operate o where o.id > :op and o.opercode = 1 and o.state = 2 and "
                     "(select count(*) from operate op, rahunok_detal rd where rd.relcod=op.id and op.region_user_in=0 "
                     "and rd.n_nakl=o.n_nakl) <> 1"_s, fresh),
                 0);
        // Invoices are shipment lists the point can confirm, the recent ones not confirmed yet; a list of
        // type 0, which the point cannot confirm, only comes confirmed.
        QCOMPARE(count(u"select count(*) from operate where id > :op and opercode = 6 and region_user_in = 0 "
                     "and not (optype = 1 or (optype = 0 and is_execv = 1))"_s, fresh),
                 0);
        QVERIFY(count(u"select count(*) from operate where opercode = 6 and region_user_in = 0 and optype = 1 and is_execv = 1"_s) > 0);
        QVERIFY(count(u"select count(*) from operate where opercode = 6 and region_user_in = 0 and optype = 1 and is_execv = 0"_s) > 0);
        // An invoice carries the repair amounts; the point's shipment lists go out before them.
        QCOMPARE(count(u"select count(*) from operate l where l.id > :op and l.opercode = 6 and l.suma <> "
                     "(select coalesce(sum(rd.cina), 0) from rahunok_detal rd where rd.relcod = l.id)"_s, fresh),
                 0);
        QVERIFY(count(u"select count(*) from operate where opercode = 6 and region_user_in = 0 and suma > 0"_s) > 0);
        QCOMPARE(count(u"select count(*) from operate where id > :op and opercode = 6 and region_user_in > 0 and optype = 1 and suma <> 0"_s, fresh), 0);
        // Not issued yet reads as the zero date; issued ones carry the issuing user.
        QCOMPARE(count(u"select count(*) from operate where id > :op and opercode = 1 and ((region_user_out = 0 and data2v_region <> '1899-12-30') "
                     "or (region_user_out > 0 and data2v_region = '1899-12-30'))"_s, fresh),
                 0);
        // The statistics find paid repairs through financial reports.
        QVERIFY(count(u"select count(*) from operate where opercode = 6 and optype = 3 and is_execv = 1 "
                                     "and data_proplat is not null"_s) > 0);
    }

    // A second run adds as much again: new prefixes never repeat earlier ones.
    void runsAddUp()
    {
        gendata::Options o;
        o.models = 30;
        o.operations = 60;
        const qint64 before = count(u"select count(*) from imetable"_s);
        gendata::generate(m_owner, o);
        gendata::generate(m_owner, o);
        QCOMPARE(count(u"select count(*) from imetable"_s), before + 60);
    }

    // One account's volume, for measuring its statistics.
    void oneAccount()
    {
        const QString all = u"select count(*) from operate where opercode = 1"_s;
        const QString parts = u"select count(*) from operate where opercode = 1 and region_user_in = 2"_s;
        const qint64 before = count(all);
        const qint64 partsBefore = count(parts);
        gendata::Options o;
        o.operations = 80;
        o.account = 2;
        gendata::generate(m_owner, o);
        QCOMPARE(count(all), before + 80);
        QCOMPARE(count(parts), partsBefore + 80);
    }

    void databaseWithoutPointsIsRefused()
    {
        db::Query(m_owner, u"update region_user set is_active = 0"_s).exec();
        gendata::Options o;
        o.operations = 10;
        QVERIFY_THROWS_EXCEPTION(db::DbError, gendata::generate(m_owner, o));
    }
};

QTEST_GUILESS_MAIN(TstGendata)
#include "tst_gendata.moc"
