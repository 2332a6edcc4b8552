// The load tool on the test server: a few points run the whole road at once
// and the consistency check passes; then each fault the check exists for is
// put into the stored rows behind the program's back, and the check names it.

#include "db/connection.h"
#include "session/operationstatus.h"
#include "tests/support/testsupport.h"
#include "tools/rportal-load/load.h"

#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace rp;

namespace {

// Each value names one inconsistency that checkNamesAFault writes into stored rows; the data rows
// pair it with the text load::check must report.
enum class Fault { IntakeTwice, IntakeLost, ListTotalOff, ListWithoutLines, OrderInTwoReports };

// Reads the owner password from the test state directory, trimmed; gives an empty string if the
// file cannot be opened.
QString ownerPassword()
{
    QFile f(test::stateDir() + u"/firebird/sysdba.password"_s);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

// Returns the point's first list of the given type not made by the centre; qFatal ends the run if
// there is none, so callers always get a valid reference.
const load::PointRecord::List &listOf(const load::PointRecord &r, int type)
{
    for (const load::PointRecord::List &l : r.lists)
        if (l.optype == type && !l.byCentre)
            return l;
    qFatal("the point made no list of that type");
}

// Finds the id of the operate row with opercode 6 and this n_nakl; the faults use it to reach a
// list's total and its lines.
qint64 listId(qint64 number)
{
    return test::adminValue(u"select id from operate where opercode = 6 and n_nakl = :n"_s, {{u"n"_s, number}}).toLongLong();
}

} // namespace

class TstLoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::NewOperations> m_newRows;
    // Connection opened as SYSDBA; it builds the reference, makes the points and runs every check.
    std::unique_ptr<db::Connection> m_owner;
    // Built once in initTestCase and passed to both makePoints and run; cleanupTestCase deletes
    // rows by its imeiPrefix.
    load::Reference m_reference;
    // Filled by pointsRunTheRoadAtOnce and read by every checkNamesAFault row, so that slot must
    // run first, as declared.
    load::RunResult m_run;

    // One batch with two devices per point, so 3 points give 3 * 2 = 6 roads.
    load::RunResult runPoints(int points)
    {
        load::Options options;
        options.host = test::serverHost();
        options.batches = 1;
        options.devices = 2;
        return load::run(options, load::makePoints(*m_owner, points, load::runTag(), m_reference), m_reference);
    }

private slots:
    void initTestCase()
    {
        m_newRows = std::make_unique<test::NewOperations>();
        m_owner = std::make_unique<db::Connection>(u"tst-load-owner"_s);
        m_owner->open(test::serverHost(), u"SYSDBA"_s, ownerPassword());
        m_reference = load::ensureReference(*m_owner);
    }

    void cleanupTestCase()
    {
        m_owner->close();
        // Dropped after the owner connection is closed, then the load's own named rows are
        // removed.
        m_newRows->drop();
        // The points, their users and the load's model go too: later suites
        // count points, users and models.
        test::adminExec(u"delete from mhistory where login starting with 'LOAD'"_s);
        test::adminExec(u"delete from region_user where name starting with 'LOAD'"_s);
        test::adminExec(u"delete from client where name starting with :p or name starting with :u"_s,
                        {{u"p"_s, u"Точка навантаження "_s}, {u"u"_s, u"Оператор "_s}});
        test::adminExec(u"delete from imetable where ime = :ime"_s, {{u"ime"_s, m_reference.imeiPrefix}});
        test::adminExec(u"delete from tovar_list where name = :n"_s, {{u"n"_s, u"Навантаження Н1"_s}});
        test::adminExec(u"delete from tovar_model where name = :n"_s, {{u"n"_s, u"Навантаження"_s}});
    }

    void pointsRunTheRoadAtOnce()
    {
        m_run = runPoints(3);
        QVERIFY2(m_run.errors.isEmpty(), qPrintable(m_run.errors.join(u'\n')));
        QCOMPARE(m_run.roads, 3 * 2);
        QVERIFY(m_run.roadsPerSecond() > 0);
        for (const QString &step : load::stepNames())
            QVERIFY2(m_run.steps.count(step) && !m_run.steps.at(step).empty(), qPrintable(step));
        // One intake_save timing per road: 6 for the 6 roads.
        QCOMPARE(m_run.steps.at(u"intake_save"_s).size(), size_t(6));
        const QStringList problems = load::check(*m_owner, m_run);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void checkNamesAFault_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("named");
        QTest::newRow("intake stored twice") << Fault::IntakeTwice << u"is stored 2 times"_s;
        QTest::newRow("intake lost") << Fault::IntakeLost << u"is lost"_s;
        QTest::newRow("list total off its lines") << Fault::ListTotalOff << u"but its lines make"_s;
        QTest::newRow("list without lines") << Fault::ListWithoutLines << u"has no lines"_s;
        QTest::newRow("order in two financial reports") << Fault::OrderInTwoReports << u"in 2 financial reports"_s;
    }
    void checkNamesAFault()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, named);
        // Relies on the run stored by pointsRunTheRoadAtOnce: three point records and no errors.
        QVERIFY(m_run.records.size() == 3 && m_run.errors.isEmpty());
        const load::PointRecord &a = m_run.records[0];
        const load::PointRecord &b = m_run.records[1];
        // The faults act on point a's first intake order and its shipment list.
        const qint64 order = a.intakeNumbers.first();
        const load::PointRecord::List &shipment = listOf(a, session::listtype::Shipment);

        // The fault, and how it is undone so the next row starts clean.
        QString undo;
        QVariantMap undoBinds;
        switch (fault) {
        case Fault::IntakeTwice:
            // A second intake row (opercode 1) for the same order and point; undo deletes the
            // newest such row by max(id).
            test::adminExec(u"insert into operate (id, data, opercode, n_nakl, tovar_cod, client_name) "
                            "values (0, current_timestamp, 1, :n, 1, :point)"_s,
                            {{u"n"_s, order}, {u"point"_s, a.account.pointName}});
            undo = u"delete from operate where id = (select max(id) from operate where opercode = 1 and n_nakl = :n)"_s;
            undoBinds = {{u"n"_s, order}};
            break;
        case Fault::IntakeLost:
            // The intake is reassigned to point b so point a's order looks lost; undo assigns it
            // back.
            test::adminExec(u"update operate set client_name = :other where opercode = 1 and n_nakl = :n"_s,
                            {{u"other"_s, b.account.pointName}, {u"n"_s, order}});
            undo = u"update operate set client_name = :point where opercode = 1 and n_nakl = :n"_s;
            undoBinds = {{u"point"_s, a.account.pointName}, {u"n"_s, order}};
            break;
        case Fault::ListTotalOff:
            // The total gains 0.01 so it no longer equals the sum of its lines; undo subtracts the
            // same amount.
            test::adminExec(u"update operate set suma = suma + 0.01 where id = :id"_s, {{u"id"_s, listId(shipment.number)}});
            undo = u"update operate set suma = suma - 0.01 where id = :id"_s;
            undoBinds = {{u"id"_s, listId(shipment.number)}};
            break;
        case Fault::ListWithoutLines:
            // The lines moved to a list number no one has, and back.
            test::adminExec(u"update rahunok_detal set relcod = -relcod where relcod = :id"_s,
                            {{u"id"_s, listId(shipment.number)}});
            // Undo finds the negated lines by -id (id 500 becomes -500) and negates them again.
            undo = u"update rahunok_detal set relcod = -relcod where relcod = :id"_s;
            undoBinds = {{u"id"_s, -listId(shipment.number)}};
            break;
        case Fault::OrderInTwoReports: {
            // A zero-priced line for the same order in point b's financial list puts the order in
            // two reports; undo deletes only that line.
            const qint64 other = listId(listOf(b, session::listtype::Financial).number);
            test::adminExec(u"insert into rahunok_detal (id, tovar_name, cina, n_nakl, relcod) values (0, 'x', 0, :n, :r)"_s,
                            {{u"n"_s, order}, {u"r"_s, other}});
            undo = u"delete from rahunok_detal where relcod = :r and n_nakl = :n"_s;
            undoBinds = {{u"n"_s, order}, {u"r"_s, other}};
            break;
        }
        }
        const QStringList problems = load::check(*m_owner, m_run);
        // Undo runs before the assertion, so a failed QVERIFY2 still leaves the rows restored.
        test::adminExec(undo, undoBinds);
        // filter matches substrings: other problems may be listed too, but at least one line must
        // contain the named text.
        QVERIFY2(!problems.filter(named).isEmpty(), qPrintable(problems.join(u'\n')));
        // A second check proves the undo brought the rows back to a consistent state.
        const QStringList after = load::check(*m_owner, m_run);
        QVERIFY2(after.isEmpty(), qPrintable(after.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TstLoad)
#include "tst_load.moc"
