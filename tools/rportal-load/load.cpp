/*
 * Runs a load test of the whole order flow against a live database, with one thread for each
 * point. ensureReference and makePoints first create the reference rows the test needs and the
 * point accounts, and commit each batch. run then loads the dictionaries once, starts a thread per
 * account and holds every thread at a barrier until all have logged in. After that each point
 * drives its devices from intake through the centre's moves, the register approval, the invoice
 * and the issue to a paid financial report, and times every step. check reads the database
 * afterwards and compares it with what each point recorded; cpuSeconds and serverPid read process
 * CPU time from /proc.
 */
#include "tools/rportal-load/load.h"

#include "counter/intakefields.h"
#include "counter/intakestore.h"
#include "counter/issuestore.h"
#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "db/server.h"
#include "grid/addfields.h"
#include "grid/memorygrid.h"
#include "lists/listdata.h"
#include "platform/clock.h"
#include "register/approval.h"
#include "register/registersearch.h"
#include "session/account.h"
#include "session/dictionaries.h"
#include "session/operationstatus.h"
#include "session/usercontext.h"
#include "tools/rportal-centre/centre.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace rp::load {

namespace {

using db::Connection;
using db::Query;

// The load's own model: a prefix no real model has.
const QString kPrefix = u"990001"_s;
// Names given to the manufacturer and model rows that ensureReference creates for the load's IMEI
// prefix.
const QString kManufacturer = u"Навантаження"_s;
const QString kModel = u"Навантаження Н1"_s;

// Builds a statement for this one call, binds the named values, runs it and returns the first
// column of its first row, the id from RETURNING. Throws DbError when no row comes back.
qint64 insertReturning(Connection &c, const QString &sql, const QVariantMap &values)
{
    Query q(c, sql);
    for (auto it = values.begin(); it != values.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    if (!q.next())
        throw db::DbError(u"The server returned no ID"_s);
    const qint64 id = q.int64At(0);
    q.close();
    return id;
}

// The first column of the first row, or an invalid value.
QVariant firstValue(Connection &c, const QString &sql, const QVariantMap &values = {})
{
    // Callers test isValid() on the result to decide whether they must insert the row themselves.
    Query q(c, sql);
    for (auto it = values.begin(); it != values.end(); ++it)
        q.bind(it.key(), it.value());
    q.exec();
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.close();
    return v;
}

// A 15-digit IMEI of the load's model: the prefix, the order number and the
// Luhn digit, so no two intakes of any run share one.
QString imeiOf(qint64 order)
{
    // The 6-digit prefix, the order number modulo 100000000 padded to 8 digits, then one Luhn
    // check digit. For example order 1028 gives the prefix, "00001028" and its check digit, 15
    // digits in all.
    const QString body = kPrefix + u"%1"_s.arg(order % 100000000, 8, 10, QLatin1Char('0'));
    return body + QString::number(counter::luhnDigit(body));
}

} // namespace

// Local time down to the millisecond, followed by the process id modulo 100000. makePoints appends
// it to the names and logins of the points, so each run's points differ from earlier ones.
QString runTag()
{
    return QDateTime::currentDateTime().toString(u"yyMMddHHmmsszzz"_s) + u'-'
           + QString::number(QCoreApplication::applicationPid() % 100000);
}

// Safe to call again. When the prefix is already in imetable, the names are read back from it.
// Otherwise it creates a type (when no type has viddil_cod 1), a manufacturer, a model and the
// prefix row. It then makes sure there is a reason of execution, a CLIENT row for the centre and a
// databases row, and commits everything once at the end.
Reference ensureReference(Connection &owner)
{
    Reference r;
    r.imeiPrefix = kPrefix;
    owner.resetForSearch();
    Query known(owner, u"select tl.name, tm.name, tt.name from imetable i join tovar_list tl on tl.id = i.tovar_cod "
                       "join tovar_model tm on tm.id = tl.model_cod join tovar_type tt on tt.id = tl.type_cod "
                       "where i.ime = :ime"_s);
    known.bind(u"ime"_s, kPrefix).exec();
    // Only the first matching row is used.
    if (known.next()) {
        r.model = known.textAt(0);
        r.manufacturer = known.textAt(1);
        r.type = known.textAt(2);
    }
    known.close();
    if (r.model.isEmpty()) {
        // Reuses the lowest-id existing type with viddil_cod 1, and creates one only when none
        // exists.
        QVariant type = firstValue(owner, u"select first 1 id from tovar_type where viddil_cod = 1 order by id"_s);
        if (!type.isValid())
            type = insertReturning(owner, u"insert into tovar_type (id, name, viddil_cod) values (0, :n, 1) returning id"_s,
                                   {{u"n"_s, u"Мобільний телефон"_s}});
        // The name is read back because the type may be an existing one whose name is not known
        // here.
        r.type = firstValue(owner, u"select name from tovar_type where id = :id"_s, {{u"id"_s, type}}).toString();
        const qint64 maker = insertReturning(
            owner, u"insert into tovar_model (id, name, kn) values (0, :n, 0) returning id"_s, {{u"n"_s, kManufacturer}});
        const qint64 model = insertReturning(
            owner, u"insert into tovar_list (id, name, model_cod, type_cod) values (0, :n, :m, :t) returning id"_s,
            {{u"n"_s, kModel}, {u"m"_s, maker}, {u"t"_s, type}});
        // Stores the bare prefix, the value the lookup at the top searches for, so a later call
        // finds it and creates nothing.
        Query prefix(owner, u"insert into imetable (id, ime, tovar_cod) values (0, :ime, :model)"_s);
        prefix.bind(u"ime"_s, kPrefix).bind(u"model"_s, model).exec();
        r.model = kModel;
        r.manufacturer = kManufacturer;
    }

    // Takes the lowest-id reason of execution. The road passes it to finishRepair as PRYCHYNA.
    QVariant reason = firstValue(owner, u"select first 1 id from prychyna where ptype = :t order by id"_s,
                                 {{u"t"_s, centre::kReasonOfExecution}});
    if (!reason.isValid())
        reason = insertReturning(owner, u"insert into prychyna (id, name, ptype) values (0, :n, :t) returning id"_s,
                                 {{u"n"_s, u"Заміна дисплея"_s}, {u"t"_s, centre::kReasonOfExecution}});
    r.reason = reason.toLongLong();

    // sendInvoice needs a CLIENT row of the centre's type to name as the invoice's maker.
    if (!firstValue(owner, u"select first 1 id from client where client_type = :t"_s, {{u"t"_s, centre::kCentreClientType}})
             .isValid())
        insertReturning(owner, u"insert into client (id, name, client_type) values (0, :n, :t) returning id"_s,
                        {{u"n"_s, u"Сервісний центр"_s}, {u"t"_s, centre::kCentreClientType}});

    // When the table is empty, toString() of the invalid value is empty and is replaced below.
    // Every point user's db_name gets this name.
    const QVariant database = firstValue(owner, u"select first 1 name from databases order by id"_s);
    r.database = database.toString();
    if (!database.isValid()) {
        r.database = u"Київ"_s;
        insertReturning(owner, u"insert into databases (id, cod, name) values (0, 1, :n) returning id"_s,
                        {{u"n"_s, r.database}});
    }
    owner.commit();
    return r;
}

// For each point it inserts a CLIENT row of point type, a second CLIENT row of type 3 named after
// the operator, and a REGION_USER login tied to the point's CLIENT id. The statements are prepared
// once and re-bound for each point, and there is one commit at the end. With tag T and i 2 the
// login is "LOADT-2", and the password is built from i.
QList<PointAccount> makePoints(Connection &owner, int count, const QString &tag, const Reference &reference)
{
    QList<PointAccount> points;
    Query point(owner, u"insert into client (id, name, client_type, group_cod, dyrector, k1, k2, nacinka, adres, telefon) "
                       "values (0, :name, :type, 0, :director, 1.1, 1.25, 15, :address, '+380441234567') returning id"_s);
    Query own(owner, u"insert into client (id, name, client_type, group_cod) values (0, :name, 3, 0) returning id"_s);
    Query user(owner, u"insert into region_user (id, name, pass, access_level, is_active, comment, client_cod, adres, fio, "
                      "db_name) values (0, :login, :pass, 2, 1, '', :client, :address, :fio, :db)"_s);
    for (int i = 1; i <= count; ++i) {
        PointAccount a;
        const QString suffix = tag + u'-' + QString::number(i);
        a.pointName = u"Точка навантаження "_s + suffix;
        a.fio = u"Оператор "_s + suffix;
        a.login = u"LOAD"_s + suffix;
        a.password = u"load-"_s + QString::number(i);
        const QString address = u"м. Київ, вул. Навантажувальна, "_s + QString::number(i);
        point.bind(u"name"_s, a.pointName)
            .bind(u"type"_s, centre::kPointClientType)
            .bind(u"director"_s, QString(u"Директор "_s + suffix))
            .bind(u"address"_s, address)
            .exec();
        // The id from RETURNING is read without checking the result of next().
        point.next();
        a.pointId = point.int64At(0);
        point.close();
        own.bind(u"name"_s, a.fio).exec();
        // The operator's CLIENT id is not read; closing lets the statement run again for the next
        // point.
        own.close();
        user.bind(u"login"_s, a.login)
            .bind(u"pass"_s, a.password)
            .bind(u"client"_s, a.pointId)
            .bind(u"address"_s, address)
            .bind(u"fio"_s, a.fio)
            .bind(u"db"_s, reference.database)
            .exec();
        points << a;
    }
    owner.commit();
    return points;
}

// The step names exactly as Point passes them to timed(), in the order one road takes them.
const QStringList &stepNames()
{
    static const QStringList names{
        u"intake_number"_s, u"imei_lookup"_s,   u"intake_save"_s,   u"list_number"_s,    u"list_scan"_s,
        u"list_save"_s,     u"centre_repair"_s, u"centre_cost"_s,   u"register_search"_s, u"approval"_s,
        u"centre_finish"_s, u"centre_invoice"_s, u"lists_search"_s, u"confirm"_s,         u"issue"_s,
        u"report_save"_s,   u"centre_paid"_s,
    };
    return names;
}

// Nearest-rank percentile on a sorted copy of the samples. With 10 samples, p=95 gives rank
// ceil(9.5)=10, the largest, and p=50 gives rank 5, the fifth smallest. p=0 clamps to rank 1; an
// empty input gives 0.
double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const size_t rank = size_t(std::ceil(p / 100.0 * double(samples.size())));
    return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

namespace {

// A road that cannot go on.
class RoadError : public Error
{
public:
    using Error::Error;
};

// One simulated point on its thread. Everything that holds statements is
// made on that thread, after its connection has become the thread's main one.
class Point
{
public:
    // Stores the options and creates the two connections without opening them. DB_COD comes from
    // the single dictionaries load in run, so no point has to load it itself.
    Point(const Options &options, const PointAccount &account, const Reference &reference, qint64 dbCod)
        : m_options(options)
        , m_reference(reference)
        , m_connection(u"load-point"_s)
        , m_centreConnection(u"load-centre"_s)
    {
        m_record.account = account;
        m_context.DB_COD = dbCod;
    }

    PointRecord &record() { return m_record; }
    // Per step, the duration in milliseconds of every call of that step that completed.
    std::map<QString, std::vector<double>> &steps() { return m_steps; }

    // Opens both connections and logs in as the login window does.
    void login()
    {
        const PointAccount &a = m_record.account;
        // The point's connection uses the host alone. The centre connection uses the centre
        // account: both defaults when centreUser is empty, and otherwise centrePassword as given,
        // even if it is empty.
        m_connection.open(m_options.host);
        m_centreConnection.open(m_options.host,
                                m_options.centreUser.isEmpty() ? centre::defaultUser() : m_options.centreUser,
                                m_options.centreUser.isEmpty() ? centre::defaultPassword() : m_options.centrePassword);
        m_context.PROGRAM_VERSION = kProgramVersion;
        m_context.SERVER_HOST = m_options.host;
        if (!session::loadAccount(a.login, a.password, m_context))
            throw RoadError(u"The account %1 cannot log in"_s.arg(a.login));
        session::loadOwnClientRow(m_context);
        m_context.LOGIN = a.login;
        session::recordLogin(a.login, a.password, Clock::now(), db::clientAddress(), true, m_context.ID.toLongLong());
        // check() expects this id in REGION_USER_OUT of every intake handed out on a finished
        // road.
        m_record.userId = m_context.ID.toLongLong();
    }

    Connection &connection() { return m_connection; }
    UserContext &context() { return m_context; }

    // The statements' owners, made on the point's thread.
    void prepare()
    {
        m_lookup = std::make_unique<counter::ImeiLookup>(m_connection);
        m_saver = std::make_unique<counter::IntakeSaver>(m_connection);
        m_builder = std::make_unique<lists::ListBuilder>();
        m_listsSearch = std::make_unique<lists::ListsSearch>();
        m_issue = std::make_unique<counter::IssueStore>(m_connection);
        m_centre = std::make_unique<centre::Centre>(m_centreConnection);
        for (const reestr::RegisterColumn &c : reestr::registerColumns())
            m_register.Columns().Add(c.name, c.type);
        m_register.Columns().Add(reestr::daysOverColumn().name, reestr::daysOverColumn().type);
        reestr::addHiddenColumns(m_register);
        for (const char16_t *name : {u"data1", u"n_nakl", u"model", u"imei", u"sumav"})
            m_lines.Columns().Add(QString::fromUtf16(name), grid::vtString);
        for (const char16_t *name : {u"opercode", u"n_nakl", u"data", u"client_name", u"priyom_cod", u"suma", u"optype",
                                     u"is_execr", u"is_execv", u"id"})
            m_lists.Columns().Add(QString::fromUtf16(name), grid::vtString);
    }

    // One road of options.devices devices, from their intake to the paid
    // financial report.
    void road()
    {
        // number is the intake's order number, id is the OPERATE id found through the register,
        // and price is the proposed price in kopecks.
        struct Device
        {
            qint64 number = 0;
            qint64 id = 0;
            qint64 price = 0; // kopecks
        };
        QList<Device> devices;
        for (int i = 0; i < m_options.devices; ++i)
            devices << Device{intake(), 0, 0};

        // The shipment list, scanned order by order.
        QList<qint64> numbers;
        for (const Device &d : std::as_const(devices))
            numbers << d.number;
        // A single shipment list carries every device of the road.
        makeList(numbers, session::listtype::Shipment);

        // Every device is taken into repair before any price is proposed, so the centre's moves
        // run in batches by step.
        for (Device &d : devices)
            timed(u"centre_repair"_s, [&] { m_centre->takeIntoRepair(d.number, false); });
        for (Device &d : devices) {
            // For order 1028: 1028 % 7 = 6, so the price is 15000 + 6 * 1234 = 22404 kopecks.
            d.price = 15000 + (d.number % 7) * 1234;
            timed(u"centre_cost"_s, [&] { m_centre->proposeCost(d.number, u"Заміна дисплея"_s, d.price); });
        }

        // The register shows the amount with the point's mark-up; the point
        // approves it.
        for (Device &d : devices) {
            QString amount;
            timed(u"register_search"_s, [&] {
                reestr::RegisterFill fill(m_register);
                fill.Nacinka = m_context.NACINKA;
                reestr::SearchRequest request;
                request.kind = reestr::SearchKind::Number;
                request.text = QString::number(d.number);
                // Searches with the point's own client code, and the order must show exactly once.
                if (fill.Run(request, m_context.CLIENT_COD).rows != 1)
                    throw RoadError(u"The register does not show order %1 once"_s.arg(d.number));
                d.id = m_register.ValueByName(u"id"_s, 0)->AsInt64();
                amount = m_register.ValueByName(reestr::col::ApprovalAmount, 0)->AsString();
            });
            // Works out independently what the register should show: the proposed price, written
            // as the centre stores it, passed through the point's mark-up. A price format the
            // register reads differently, or a wrong mark-up, stops the road.
            const reestr::ApprovalPrice expected = reestr::approvalPrice(
                u"worksize_cina="_s + centre::amountText(d.price), m_context.NACINKA);
            if (amount.isEmpty() || expected.kind != reestr::ApprovalPrice::Ok || amount != expected.amountText())
                throw RoadError(u"The register shows \"%1\" to approve for order %2, not %3"_s.arg(
                    amount, QString::number(d.number), expected.amountText()));
            timed(u"approval"_s, [&] {
                // The approval text combines the operator's name and the shown amount followed by
                // " грн.".
                const QString line = reestr::approvalLine(m_context.FIO, amount + u" грн."_s, Clock::now());
                const reestr::ApproveOutcome outcome = reestr::approvePrice(d.id, line);
                if (outcome != reestr::ApproveOutcome::Approved)
                    throw RoadError(reestr::approveMessage(outcome, QString::number(d.number)));
            });
        }

        // The reason from ensureReference is of execution. The work is the proposed price and the
        // parts are a fixed 2550 kopecks. toPay is left unset, so the centre derives what the
        // customer pays.
        for (const Device &d : std::as_const(devices)) {
            centre::FinishRequest finish;
            finish.order = d.number;
            finish.reasons = {m_reference.reason};
            finish.amount = d.price;
            finish.parts = 2550;
            timed(u"centre_finish"_s, [&] { m_centre->finishRepair(finish); });
        }
        centre::Invoice invoice;
        // One invoice covers all of the road's orders. Its number joins listNumbers, and its entry
        // carries the true flag where makeList stores false; check() compares its lines and total
        // with the database.
        timed(u"centre_invoice"_s, [&] { invoice = m_centre->sendInvoice(m_record.account.pointId, numbers); });
        m_record.listNumbers << invoice.number;
        m_record.lists.append({invoice.number, session::listtype::Shipment, invoice.lines, invoice.total, true});

        // The lists window finds the invoice and confirms its receipt.
        qint64 invoiceId = 0;
        timed(u"lists_search"_s, [&] {
            if (m_listsSearch->ByNumber(m_lists, qint32(invoice.number)) != 1)
                throw RoadError(u"The lists window does not show invoice %1 once"_s.arg(invoice.number));
            invoiceId = m_lists.ValueByName(u"id"_s, 0)->AsInt64();
        });
        // issue() needs exactly one confirmed invoice, so the receipt is confirmed before any
        // device is handed out.
        timed(u"confirm"_s, [&] { lists::confirmReceipt(invoiceId); });

        for (const Device &d : std::as_const(devices))
            timed(u"issue"_s, [&] { issue(d.id, d.number); });

        // makeList appends the report's number to listNumbers, so last() is that report.
        makeList(numbers, session::listtype::Financial);
        const qint64 report = m_record.listNumbers.last();
        timed(u"centre_paid"_s, [&] { m_centre->markPaid(report); });
        // Counts devices, not roads; run's progress counter counts the same way.
        m_record.roads += int(devices.size());
    }

private:
    // Records a sample only when f returns. A step that throws leaves no time for that call.
    template <typename F>
    void timed(const QString &step, F &&f)
    {
        QElapsedTimer t;
        t.start();
        f();
        m_steps[step].push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // Takes a new number (recorded even if the save fails), looks up the IMEI, fills every field
    // the intake window would, and saves.
    qint64 intake()
    {
        qint64 number = 0;
        timed(u"intake_number"_s, [&] { number = counter::takeIntakeNumber(m_connection); });
        m_record.intakeNumbers << number;
        counter::IntakeFields f;
        f.orderNumber = QString::number(number);
        f.intakeDate = Clock::now();
        f.imei = imeiOf(number);
        timed(u"imei_lookup"_s, [&] {
            // The IMEI carries the load's prefix, so the lookup must name the model that
            // ensureReference created.
            const std::optional<counter::ImeiModel> m = m_lookup->FindForIntake(f.imei);
            if (!m)
                throw RoadError(u"The IMEI %1 names no model"_s.arg(f.imei));
            f.type = m->type;
            f.manufacturer = m->manufacturer;
            f.model = m->model;
            f.mark = counter::ImeiMark::Found;
        });
        // Every third device under the manufacturer's warranty, with its serial.
        const bool warranty = number % 3 == 0;
        f.warranty = counter::warrantyItem(warranty ? session::warranty::Manufacturer : session::warranty::None);
        f.serial = warranty ? u"SN"_s + QString::number(number) : QString();
        f.payment = counter::paymentItems().first();
        f.pointName = m_context.NAME;
        f.acceptedBy = m_context.FIO;
        f.saleDate = QDateTime(QDate(2024, 5, 17), QTime(0, 0));
        f.notes = u"Клієнт просить зберегти дані"_s;
        f.condition = u"Подряпини на корпусі"_s;
        f.complect = {counter::completenessItems().first()};
        f.client = u"Клієнт "_s + QString::number(number);
        f.telefon = u"+380501234567"_s;
        f.adres = u"м. Київ, вул. Хрещатик, 1"_s;
        f.nespravnist = u"Не вмикається"_s;
        // Gives a code from 100 to 999: order 1028 gives 100 + 128 = 228.
        f.codWww = QString::number(100 + number % 900);
        grid::TAddFields fields;
        timed(u"intake_save"_s, [&] {
            // Any outcome other than Saved stops the road. The message joins the check lines from
            // the third one on, together with the problem text.
            const counter::SaveOutcome out = m_saver->Save(f, fields, true, m_context, Clock::now());
            if (out.kind != counter::SaveOutcome::Saved)
                throw RoadError(u"Intake %1 was not saved: %2"_s.arg(QString::number(number),
                                                                      out.checkLines.mid(2).join(u", "_s) + out.problem));
        });
        return number;
    }

    // A new list of the orders, as the new list window makes it: a number,
    // the orders scanned (a financial report refuses one already reported),
    // the save.
    void makeList(const QList<qint64> &orders, int type)
    {
        qint64 number = 0;
        timed(u"list_number"_s, [&] { number = lists::takeListNumber(); });
        m_record.listNumbers << number;
        // The grid is reused for every list of this point, so it is emptied first.
        m_lines.ClearRows();
        for (qint64 order : orders) {
            timed(u"list_scan"_s, [&] {
                // The check comes before AddOrder, so an order that is already reported stops the
                // road instead of being added to a second report.
                if (type == session::listtype::Financial) {
                    const QString report = m_builder->FinancialReportOf(qint32(order));
                    if (!report.isEmpty())
                        throw RoadError(u"Order %1 is in financial report %2 already"_s.arg(QString::number(order), report));
                }
                if (m_builder->AddOrder(m_lines, qint32(order)) != 1)
                    throw RoadError(u"Order %1 cannot be put on a list"_s.arg(order));
            });
        }
        lists::ListToSave list;
        list.number = number;
        list.type = type;
        qint64 total = 0;
        for (int r = 0; r < m_lines.RowCount(); ++r) {
            // A sumav text that does not parse counts as 0 kopecks in both the line and the total.
            const qint64 kopecks = lists::parseKopecks(m_lines.ValueByName(u"sumav"_s, r)->AsString()).value_or(0);
            list.lines.append({m_lines.ValueByName(u"model"_s, r)->AsString(), kopecks,
                               m_lines.ValueByName(u"n_nakl"_s, r)->AsInteger()});
            total += kopecks;
        }
        timed(type == session::listtype::Financial ? u"report_save"_s : u"list_save"_s, [&] { m_builder->Save(list); });
        // check() later compares this entry's line count, kopecks and optype with the stored list.
        m_record.lists.append({number, type, int(list.lines.size()), total, false});
    }

    // The issue window's check and save.
    void issue(qint64 id, qint64 number)
    {
        if (!m_issue->Load(id))
            throw RoadError(u"Operation %1 is gone"_s.arg(id));
        const counter::InvoiceCheck invoices = m_issue->Invoices(number);
        if (invoices.count != 1 || !invoices.confirmed)
            throw RoadError(u"Order %1: %2 invoices, confirmed %3"_s.arg(number).arg(invoices.count).arg(invoices.confirmed));
        counter::IssueSave save;
        save.issueDate = Clock::now();
        save.commentV = u"Видано клієнту"_s;
        save.paid = true;
        save.handedOut = true;
        if (m_issue->Save(id, save, m_context) != 1)
            throw RoadError(u"The issue of order %1 changed no row"_s.arg(number));
    }

    // References to objects in run's caller. They stay valid because run joins every thread before
    // it returns.
    const Options &m_options;
    const Reference &m_reference;
    // Becomes the thread's main connection through ScopedMain in run. The centre works on
    // m_centreConnection alone.
    Connection m_connection;
    Connection m_centreConnection;
    UserContext m_context;
    PointRecord m_record;
    std::map<QString, std::vector<double>> m_steps;

    std::unique_ptr<counter::ImeiLookup> m_lookup;
    std::unique_ptr<counter::IntakeSaver> m_saver;
    std::unique_ptr<lists::ListBuilder> m_builder;
    std::unique_ptr<lists::ListsSearch> m_listsSearch;
    std::unique_ptr<counter::IssueStore> m_issue;
    std::unique_ptr<centre::Centre> m_centre;
    grid::TMemoryGrid m_register;
    grid::TMemoryGrid m_lines;
    grid::TMemoryGrid m_lists;
};

// Prefers the project's Error message and otherwise decodes what() as UTF-8.
QString messageOf(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

// Loads the reference dictionaries once, as the first point's login would;
// the points only read them. The database code is the same for every point.
qint64 loadDictionariesFor(const Options &options, const PointAccount &first)
{
    // A short-lived connection and user context, each made current only inside this function. It
    // runs before any point thread starts, so the dictionaries are never loaded concurrently.
    Connection c(u"load-dictionaries"_s);
    c.open(options.host);
    Connection::ScopedMain main(c);
    UserContext context;
    ScopedUserContext scoped(context);
    if (!session::loadAccount(first.login, first.password, context))
        throw RoadError(u"The account %1 cannot log in"_s.arg(first.login));
    loadDictionaries();
    c.close();
    return context.DB_COD;
}

} // namespace

RunResult run(const Options &options, const QList<PointAccount> &accounts, const Reference &reference,
              const std::function<void(int)> &progress)
{
    RunResult result;
    result.points = int(accounts.size());
    // With no accounts it returns at once, without opening a connection.
    if (accounts.isEmpty())
        return result;
    const qint64 dbCod = loadDictionariesFor(options, accounts.first());

    std::mutex mutex;
    std::condition_variable cv;
    int ready = 0;
    bool go = false;
    std::atomic<int> finished{0};
    // Started before the points go; each point notes when its last road
    // ended, and the run lasts until the latest of those.
    QElapsedTimer elapsed;
    qint64 endNs = 0;
    std::atomic<int> roads{0};

    std::vector<std::thread> threads;
    for (const PointAccount &account : accounts) {
        // The shared locals are captured by reference and the account by value, so each thread
        // owns its copy.
        threads.emplace_back([&, account] {
            Point point(options, account, reference, dbCod);
            // Made current before login() and prepare(), so every statement holder is made on this
            // thread with this connection as main.
            Connection::ScopedMain main(point.connection());
            ScopedUserContext context(point.context());
            // A point whose login fails still reaches the barrier, because the main thread waits
            // for every account to be ready. It then runs no road.
            bool usable = true;
            try {
                point.login();
                point.prepare();
            } catch (const std::exception &e) {
                point.record().errors << u"login: "_s + messageOf(e);
                usable = false;
            }
            {
                // Each thread counts itself ready and waits for go. The main thread starts the
                // timer only once all are ready, so logins are not part of the measured time.
                std::unique_lock lock(mutex);
                ++ready;
                cv.notify_all();
                cv.wait(lock, [&] { return go; });
            }
            // The first failed road ends this point's batches; the others keep going.
            for (int b = 0; usable && b < options.batches; ++b) {
                try {
                    point.road();
                    roads += options.devices;
                } catch (const std::exception &e) {
                    point.record().errors << messageOf(e);
                    usable = false;
                }
            }
            // Read after go, and therefore after elapsed.start(), which happened under the same
            // mutex.
            const qint64 endedNs = elapsed.nsecsElapsed();
            point.connection().close();
            // The mutex guards endNs, result.records and result.steps, which every thread merges
            // into.
            std::lock_guard lock(mutex);
            endNs = std::max(endNs, endedNs);
            result.records << point.record();
            for (auto &[step, times] : point.steps()) {
                std::vector<double> &all = result.steps[step];
                all.insert(all.end(), times.begin(), times.end());
            }
            ++finished;
        });
    }

    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return ready == int(accounts.size()); });
        elapsed.start();
        go = true;
        cv.notify_all();
    }
    // Polls every 100 ms, and makes one last progress call once all threads have finished.
    while (finished < int(accounts.size())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (progress)
            progress(roads);
    }
    if (progress)
        progress(roads);
    for (std::thread &t : threads)
        t.join();
    // From the start signal to the latest end of any point. The joins and the final merging are
    // not included.
    result.seconds = double(endNs) / 1e9;
    for (const PointRecord &r : std::as_const(result.records)) {
        result.roads += r.roads;
        for (const QString &e : r.errors)
            result.errors << r.account.login + u": "_s + e;
    }
    return result;
}

// Returns -1 when the stat file cannot be read or has too few fields. A pid of zero or less reads
// the calling process. After ") " the first field is field 3 (state), so utime (field 14) is index
// 11 and stime (field 15) is index 12. The clock-tick total is divided by _SC_CLK_TCK to give
// seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(pid > 0 ? u"/proc/%1/stat"_s.arg(pid) : u"/proc/self/stat"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The command may hold blanks; the fields after it are counted from
    // its closing parenthesis: utime and stime are the 14th and 15th.
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

qint64 serverPid(const QString &stateDir)
{
    QFile f(stateDir + u"/firebird/pid"_s);
    // Returns 0 when the file is missing or does not hold a number.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

// --- The check ------------------------------------------------------------------

QStringList check(Connection &c, const RunResult &result)
{
    // Collects problems as text and never throws on a mismatch. The search reset is done at both
    // ends so the statements read the current data.
    QStringList problems;
    c.resetForSearch();

    // Intakes: every number taken and saved is stored once, at its point,
    // and went the whole road; none is stored that the run did not save.
    Query intakes(c, u"select n_nakl, count(*), max(state), max(region_user_out), max(is_proplat) from operate "
                     "where opercode = 1 and client_name = :point group by n_nakl"_s);
    // Counts rows with this opercode and number across the whole database, not only among this
    // run's points.
    Query sameNumber(c, u"select count(*) from operate where opercode = :opercode and n_nakl = :n"_s);
    QSet<qint64> allIntakes;
    QSet<qint64> allLists;
    for (const PointRecord &r : result.records) {
        const QString who = r.account.pointName;
        QHash<qint64, int> stored;
        intakes.bind(u"point"_s, r.account.pointName).exec();
        while (intakes.next()) {
            const qint64 n = intakes.int64At(0);
            stored.insert(n, int(intakes.int64At(1)));
            // The whole-road check runs only for a point with no errors. Each intake must then be
            // at the issue stage, handed out by the point's own user and marked 1 in is_proplat.
            const bool roadDone = r.errors.isEmpty();
            if (roadDone && (intakes.int64At(2) != session::stage::Issue || intakes.int64At(3) != r.userId
                             || intakes.int64At(4) != 1))
                problems << u"%1: intake %2 did not go the whole road"_s.arg(who).arg(n);
        }
        intakes.close();
        for (qint64 n : r.intakeNumbers) {
            if (!stored.contains(n))
                problems << u"%1: intake %2 is lost"_s.arg(who).arg(n);
            else if (stored.value(n) != 1)
                problems << u"%1: intake %2 is stored %3 times"_s.arg(who).arg(n).arg(stored.value(n));
        }
        // Finds intakes stored under the point's name that the run never recorded.
        for (auto it = stored.begin(); it != stored.end(); ++it)
            if (!r.intakeNumbers.contains(it.key()))
                problems << u"%1: intake %2 was stored but not saved by the run"_s.arg(who).arg(it.key());

        // Numbers: increasing as each point took them, and unique over all
        // points and in the whole database.
        for (const auto &[numbers, all, opercode, what] :
             {std::tuple{&r.intakeNumbers, &allIntakes, session::opercode::Intake, u"intake"_s},
              std::tuple{&r.listNumbers, &allLists, session::opercode::List, u"list"_s}}) {
            for (qsizetype i = 0; i < numbers->size(); ++i) {
                const qint64 n = numbers->at(i);
                // listNumbers holds the shipment list, the centre's invoice and the financial
                // report of each road, so all three must rise in that order for each point.
                if (i > 0 && n <= numbers->at(i - 1))
                    problems << u"%1: %2 number %3 after %4"_s.arg(who, what).arg(n).arg(numbers->at(i - 1));
                // Also catches a number given to two different points during the same run.
                if (all->contains(n))
                    problems << u"%1 number %2 was given twice"_s.arg(what).arg(n);
                all->insert(n);
                sameNumber.bind(u"opercode"_s, opercode).bind(u"n"_s, n).exec();
                const qint64 rows = sameNumber.next() ? sameNumber.int64At(0) : 0;
                sameNumber.close();
                if (rows > 1)
                    problems << u"%1 number %2 is carried by %3 rows"_s.arg(what).arg(n).arg(rows);
            }
        }
    }

    // Lists: each stored once, with the lines the run gave it and a total
    // equal to them.
    Query lists(c, u"select o.id, o.suma, o.optype, (select count(*) from rahunok_detal d where d.relcod = o.id), "
                   "(select sum(d.cina) from rahunok_detal d where d.relcod = o.id) from operate o "
                   "where o.opercode = 6 and o.n_nakl = :n"_s);
    // Covers every list a point recorded, the centre's invoices included. Amounts are compared in
    // kopecks through llround(x * 100), so 224.04 becomes 22404 whatever the floating-point error.
    // Each list must exist exactly once.
    for (const PointRecord &r : result.records) {
        for (const PointRecord::List &l : r.lists) {
            lists.bind(u"n"_s, l.number).exec();
            int rows = 0;
            while (lists.next()) {
                ++rows;
                const qint64 suma = lists.isNull(1) ? 0 : std::llround(lists.doubleAt(1) * 100);
                const qint64 lines = lists.int64At(3);
                const qint64 sum = lists.isNull(4) ? 0 : std::llround(lists.doubleAt(4) * 100);
                const QString what = u"%1: list %2"_s.arg(r.account.pointName).arg(l.number);
                if (lines == 0)
                    problems << what + u" has no lines"_s;
                if (suma != sum)
                    problems << what + u": SUMA %1 but its lines make %2"_s.arg(suma / 100.0).arg(sum / 100.0);
                if (lines != l.lines || suma != l.kopecks || lists.int64At(2) != l.optype)
                    problems << what + u" is not what was saved (%1 lines, %2)"_s.arg(lines).arg(suma / 100.0);
            }
            lists.close();
            if (rows != 1)
                problems << u"%1: list %2 is stored %3 times"_s.arg(r.account.pointName).arg(l.number).arg(rows);
        }
    }

    // Money reported counts once: no order in two financial reports.
    Query twice(c, u"select d.n_nakl, count(*) from rahunok_detal d join operate o on o.id = d.relcod "
                   "where o.opercode = 6 and o.optype = 3 group by d.n_nakl having count(*) > 1"_s);
    twice.exec();
    while (twice.next())
        problems << u"order %1 is in %2 financial reports"_s.arg(twice.int64At(0)).arg(twice.int64At(1));
    twice.close();
    c.resetForSearch();
    return problems;
}

} // namespace rp::load
