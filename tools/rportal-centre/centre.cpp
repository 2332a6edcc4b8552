/*
 * Implements the service centre's side of the repair workflow through prepared queries that the
 * Centre constructor builds once on one connection. The reads (points, reasons, operations) reset
 * the connection for a search and turn rows into Point, Reason and Operation values, with money
 * held as qint64 kopecks and the work and price parsed from COMMENT4. The moves (takeIntoRepair,
 * proposeCost, finishRepair, sendInvoice, markPaid) each open a WriteTransaction, re-read the
 * intake through currentOperation, throw a Refusal when the stage does not allow the move, and
 * most guard their update with the state they checked, so a concurrent change fails expectOneRow.
 * Amounts become doubles only when bound, and parseAmount and amountText convert user text to and
 * from kopecks.
 */
#include "tools/rportal-centre/centre.h"

#include "db/dberror.h"
#include "db/server.h"
#include "db/writetransaction.h"
#include "grid/addfields.h"
#include "grid/win1251.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "session/operationstatus.h"

#include <QSet>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace rp::centre {

namespace opercode = session::opercode;
namespace stage = session::stage;
namespace repair = session::repair;

namespace {

// OPERATE.COMMENT4 is VARCHAR(8000).
constexpr qsizetype kComment4Length = 8000;
// NUMERIC(15,2): 13 digits before the point.
constexpr qint64 kMaxKopecks = 999999999999999;

// Column order is the index order readOperation reads, 0 to 15. The left join keeps intakes whose
// TOVAR_COD has no model row. Each query appends its own where clause after the trailing space.
const QString kOperationColumns =
    QStringLiteral("select o.id, o.n_nakl, o.data, o.client_name, t.name as model, o.ime, o.state, o.is_execr, o.is_execv, "
                   "o.is_gar, o.out_gar, o.region_user_out, o.suma, o.suma2, o.sumav, o.comment4 "
                   "from operate o left join tovar_list t on t.id = o.tovar_cod ");

// An invalid time means now. For example, 10:15:30.742 becomes 10:15:30.000.
QDateTime moment(const QDateTime &when)
{
    // Whole seconds, as the windows write their dates.
    QDateTime t = when.isValid() ? when : Clock::now();
    return t.addMSecs(-t.time().msec());
}

// For example, 12345 kopecks is bound as 123.45.
double kopecksValue(qint64 kopecks)
{
    // The binding multiplies back and rounds to the exact kopeck.
    return double(kopecks) / 100.0;
}

// NULL counts as 0. llround is used instead of truncation because 123.45 * 100 may come out as
// 12344.999..., which rounds to 12345.
qint64 kopecksOf(const db::Query &q, int column)
{
    return q.isNull(column) ? 0 : std::llround(q.doubleAt(column) * 100.0);
}

QString orderText(qint64 order)
{
    return u"Замовлення №"_s + QString::number(order);
}

// Used by finishRepair to make the default sum to pay 0 for a warranty repair that is not marked
// as off warranty.
bool underWarranty(const Operation &op)
{
    return op.warranty > 0 && op.offWarranty != session::kOffWarranty;
}

} // namespace

// --- Amounts -------------------------------------------------------------------------

std::optional<qint64> parseAmount(const QString &text)
{
    // Accepts digits with at most one '.' or ',' and at most two decimals. Signs, inner spaces,
    // group separators and empty text are refused.
    const QString t = text.trimmed();
    qint64 whole = 0;
    qint64 cents = 0;
    int decimals = 0;
    bool fraction = false;
    bool digits = false;
    for (const QChar c : t) {
        if (c >= u'0' && c <= u'9') {
            digits = true;
            const int d = c.unicode() - '0';
            if (!fraction) {
                // This keeps whole at or below kMaxKopecks / 100, which is 13 nines, so whole *
                // 100 + cents never passes kMaxKopecks. A fourteenth whole digit is refused.
                if (whole > (kMaxKopecks / 100 - d) / 10)
                    return std::nullopt;
                whole = whole * 10 + d;
            } else if (decimals < 2) {
                cents = cents * 10 + d;
                ++decimals;
            } else {
                return std::nullopt; // no fractions of a kopeck
            }
        } else if (!fraction && (c == u'.' || c == u',')) {
            // A second separator falls to the else branch, so "1.2.3" is refused. "12." gives 1200
            // and ".5" gives 50.
            fraction = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits)
        return std::nullopt;
    // A single decimal is tenths: "12,5" reads cents as 5, which becomes 50, for 1250 in all.
    if (decimals == 1)
        cents *= 10;
    return whole * 100 + cents;
}

QString amountText(qint64 kopecks)
{
    // proposeCost stores the price in COMMENT4 in this form, and readOperation returns that text
    // as Operation::price.
    return Formats::kopecksToText(kopecks);
}

// --- Texts ---------------------------------------------------------------------------

QString stageText(int state)
{
    switch (state) {
    case stage::Intake: return u"прийом"_s;
    case stage::Repair: return u"ремонт"_s;
    case stage::Issue: return u"видача"_s;
    // An unknown stage is shown as its bare number.
    default: return QString::number(state);
    }
}

QString statusText(const Operation &op)
{
    // Hand-out wins over any stage. After that, the text comes from the repair status, refined by
    // stage.
    if (op.handedOutBy > 0)
        return u"видано клієнту"_s;
    if (op.state == stage::Intake)
        return u"прийнято"_s;
    QString text = session::repairStatusText(op.repair).trimmed();
    if (text.isEmpty())
        text = u"IS_EXECR "_s + QString::number(op.repair);
    // The proposed price is shown only while the repair waits for the point's approval.
    if (op.state == stage::Repair && op.repair == repair::AwaitingApproval && !op.price.isEmpty())
        text += u" ("_s + op.price + u" грн.)"_s;
    if (op.state == stage::Issue)
        text += op.returned == 1 ? u", надіслано точці"_s : u", чекає рахунку"_s;
    return text;
}

// --- Centre --------------------------------------------------------------------------

Centre::Centre(db::Connection &connection)
    : m_connection(connection)
    , m_points(connection, u"select id, name from client where client_type = :type order by id"_s)
    , m_point(connection, u"select id, name from client where id = :id and client_type = :type"_s)
    , m_reasons(connection, u"select id, name, ptype from prychyna order by ptype, id"_s)
    , m_reason(connection, u"select id, name, ptype from prychyna where id = :id"_s)
    , m_operations(connection, kOperationColumns
                                   + u"where o.opercode = :opercode and o.client_name = (select name from client where id = :point) "
                                     "order by o.n_nakl"_s)
    , m_operationsOfStage(connection, kOperationColumns
                                          + u"where o.opercode = :opercode and o.client_name = (select name from client where id = :point) "
                                            "and o.state = :state order by o.n_nakl"_s)
    , m_operation(connection, kOperationColumns + u"where o.opercode = :opercode and o.n_nakl = :n_nakl order by o.id"_s)
    , m_comment4(connection, u"select comment4 from operate where id = :id"_s)
    , m_take(connection, u"update operate set state = :state, datar = :datar, is_execr = :is_execr "
                         "where id = :id and state = :was"_s)
    , m_status(connection, u"update operate set is_execr = :is_execr where id = :id and state = :state and is_execr = :was"_s)
    , m_propose(connection, u"update operate set is_execr = :is_execr, comment4 = :comment4 "
                            "where id = :id and state = :state"_s)
    , m_finish(connection, u"update operate set state = :state, datar2 = :data, datav = :data, is_execr = :is_execr, "
                           "prychyna = :prychyna, prychyna2 = :prychyna2, suma = :suma, suma2 = :suma2, sumav = :sumav "
                           "where id = :id and state = :was"_s)
    , m_invoiceOf(connection, u"select first 1 op.n_nakl from operate op, rahunok_detal rd "
                              "where rd.relcod = op.id and op.opercode = :opercode and op.region_user_in = 0 "
                              "and rd.n_nakl = :n_nakl order by op.n_nakl"_s)
    , m_centreClient(connection, u"select first 1 id from client where client_type = :type order by id"_s)
    , m_insertInvoice(connection,
                      u"insert into operate (id, relcod, data, opercode, n_nakl, tovar_cod, ime, serial, client_name, "
                      "priyom_cod, priyom_cod2, create_data, creator_name, is_gar, suma, suma2, cahe, comment, comment2, "
                      "comment3, comment4, kurs, msn, datacreate, dataprodag, is_execr, state, is_execv, sumav, "
                      "viddil_cod, ch_count, region_user_out, region_user_in, optype, owner_list, edit_owner) "
                      "values (0, 0, :data, :opercode, :n_nakl, 0, '', '', :client_name, "
                      ":priyom_cod, 0, :data, :creator_name, 0, 0, 0, 0, '', '', "
                      "'', '', 0, '', :data, :data, 0, 0, 0, 0, "
                      "1, 1, 0, 0, :optype, '1', 1) returning id"_s)
    , m_insertLine(connection,
                   u"insert into rahunok_detal (id, tovar_name, od_vym, kilkist, cina, n_nakl, relcod, tovar_cod, "
                   "create_data, creator_name, data) "
                   "values (0, :tovar_name, 'шт.', 1, :cina, :n_nakl, :relcod, 0, :data, :creator_name, :data)"_s)
    , m_returned(connection, u"update operate set is_execv = 1, data2v = :data where id = :id and state = :state"_s)
    , m_invoiceTotal(connection, u"update operate set suma = :suma where id = :id"_s)
    , m_report(connection, u"select id, optype, is_execv, data_proplat from operate "
                           "where opercode = :opercode and n_nakl = :n_nakl order by id"_s)
    , m_paid(connection, u"update operate set is_execr = 1, is_execv = 1, data_proplat = :data where id = :id"_s)
{
}

// Lists clients of the point type, ordered by id. Each query is closed after reading so that the
// prepared statement can run again.
QList<Point> Centre::points()
{
    m_connection.resetForSearch();
    QList<Point> points;
    m_points.bind(u"type"_s, kPointClientType).exec();
    while (m_points.next())
        points.append({m_points.int64At(0), m_points.textAt(1)});
    m_points.close();
    return points;
}

QList<Reason> Centre::reasons()
{
    m_connection.resetForSearch();
    QList<Reason> reasons;
    m_reasons.exec();
    while (m_reasons.next())
        reasons.append({m_reasons.int64At(0), m_reasons.textAt(1), int(m_reasons.int64At(2))});
    m_reasons.close();
    return reasons;
}

// Throws a Refusal when no client has this id with the point type. The query is closed before the
// throw, so the statement stays reusable.
Point Centre::point(qint64 id)
{
    m_point.bind(u"id"_s, id).bind(u"type"_s, kPointClientType).exec();
    const bool found = m_point.next();
    const Point p = found ? Point{m_point.int64At(0), m_point.textAt(1)} : Point{};
    m_point.close();
    if (!found)
        throw Refusal(u"Точку №%1 не знайдено."_s.arg(id));
    return p;
}

// Same pattern as point. PTYPE tells finishRepair whether a reason is one of execution or of
// non-execution.
Reason Centre::reason(qint64 id)
{
    m_reason.bind(u"id"_s, id).exec();
    const bool found = m_reason.next();
    const Reason r = found ? Reason{m_reason.int64At(0), m_reason.textAt(1), int(m_reason.int64At(2))} : Reason{};
    m_reason.close();
    if (!found)
        throw Refusal(u"Причину №%1 не знайдено."_s.arg(id));
    return r;
}

// Reads by index in kOperationColumns order, except DATA, which is read by name when it is not
// NULL. Work and price are the COMMENT4 additional-field values under worksize and worksize_cina,
// which proposeCost writes.
Operation Centre::readOperation(db::Query &q) const
{
    Operation op;
    op.id = q.int64At(0);
    op.order = q.int64At(1);
    op.taken = q.isNull(2) ? QDateTime() : q.dateTime(u"DATA"_s);
    op.point = q.textAt(3);
    op.model = q.textAt(4);
    op.imei = q.textAt(5);
    op.state = int(q.int64At(6));
    op.repair = int(q.int64At(7));
    op.returned = int(q.int64At(8));
    op.warranty = int(q.int64At(9));
    op.offWarranty = int(q.int64At(10));
    op.handedOutBy = q.int64At(11);
    op.amount = kopecksOf(q, 12);
    op.parts = kopecksOf(q, 13);
    op.toPay = kopecksOf(q, 14);
    grid::TAddFields fields;
    fields.SetText(q.textAt(15));
    op.work = fields.Values(u"worksize"_s);
    op.price = fields.Values(u"worksize_cina"_s);
    return op;
}

// The call to point refuses an unknown point before any query runs. Intakes are matched by the
// point's name through the subselect, and stageOnly picks the query with the extra state filter.
QList<Operation> Centre::operations(qint64 pointId, std::optional<int> stageOnly)
{
    m_connection.resetForSearch();
    point(pointId);
    db::Query &q = stageOnly ? m_operationsOfStage : m_operations;
    q.bind(u"opercode"_s, opercode::Intake).bind(u"point"_s, pointId);
    if (stageOnly)
        q.bind(u"state"_s, *stageOnly);
    q.exec();
    QList<Operation> ops;
    while (q.next())
        ops.append(readOperation(q));
    q.close();
    return ops;
}

// Does no reset, so the moves can call it inside their own transaction. operation is the public
// read that resets first.
Operation Centre::currentOperation(qint64 order)
{
    // Several rows may share the order number; ordering by id makes the first one the one taken.
    m_operation.bind(u"opercode"_s, opercode::Intake).bind(u"n_nakl"_s, order).exec();
    const bool found = m_operation.next();
    const Operation op = found ? readOperation(m_operation) : Operation{};
    m_operation.close();
    if (!found)
        throw Refusal(orderText(order) + u" не знайдено."_s);
    return op;
}

Operation Centre::operation(qint64 order)
{
    m_connection.resetForSearch();
    return currentOperation(order);
}

// The moves read what they check inside their own transaction and guard each
// update with the state they checked: a point or another centre user who
// changed the row meanwhile makes the server refuse the update (the
// transaction sees its own snapshot), so nothing is written on a stale view.
namespace {

void refuseHandedOut(const Operation &op)
{
    if (op.handedOutBy > 0)
        throw Refusal(orderText(op.order) + u" вже видано клієнту."_s);
}

void refuseReturned(const Operation &op)
{
    if (op.state == stage::Issue)
        throw Refusal(orderText(op.order) + u" вже повернуто з ремонту."_s);
}

// Only the repair stage passes: intake is refused here, issue is refused by refuseReturned, and
// any other value counts as an unknown stage.
void refuseNotInRepair(const Operation &op)
{
    if (op.state == stage::Intake)
        throw Refusal(orderText(op.order) + u" ще не в ремонті."_s);
    refuseReturned(op);
    if (op.state != stage::Repair)
        throw Refusal(orderText(op.order) + u" на невідомій стадії (STATE "_s + QString::number(op.state) + u")."_s);
}

void expectOneRow(const db::Query &q, qint64 order)
{
    // A count other than 1 means the where clause's guard no longer matched, because the row
    // changed after it was read.
    if (q.rowsAffected() != 1)
        throw Refusal(orderText(order) + u" змінилося під час дії. Спробуйте ще раз."_s);
}

} // namespace

// From intake, moves the order to repair and stamps DATAR. Already in repair, it only switches
// between in repair and waiting for a part. Waiting for approval and done are refused.
void Centre::takeIntoRepair(qint64 order, bool waitingForPart, const QDateTime &when)
{
    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    const Operation op = currentOperation(order);
    refuseHandedOut(op);
    refuseReturned(op);
    const int status = waitingForPart ? repair::AwaitingPart : repair::InRepair;
    if (op.state == stage::Intake) {
        m_take.bind(u"state"_s, stage::Repair)
            .bind(u"datar"_s, moment(when))
            .bind(u"is_execr"_s, status)
            .bind(u"id"_s, op.id)
            .bind(u"was"_s, stage::Intake)
            .exec();
        expectOneRow(m_take, order);
    } else if (op.state == stage::Repair) {
        if (op.repair == repair::AwaitingApproval)
            throw Refusal(orderText(order) + u" чекає погодження ціни точкою."_s);
        if (op.repair == repair::Done)
            throw Refusal(u"Ремонт замовлення №%1 вже виконано."_s.arg(order));
        // Guarding on the status just read makes a status changed meanwhile fail expectOneRow.
        m_status.bind(u"is_execr"_s, status)
            .bind(u"id"_s, op.id)
            .bind(u"state"_s, stage::Repair)
            .bind(u"was"_s, op.repair)
            .exec();
        expectOneRow(m_status, order);
    } else {
        // Intake and repair are handled above and issue was refused by refuseReturned, so this
        // throws for an unknown stage.
        refuseNotInRepair(op);
    }
    write.commit();
}

// Input is checked before the transaction opens, so bad text never touches the database. The order
// becomes waiting for approval until finishRepair closes it.
void Centre::proposeCost(qint64 order, const QString &work, qint64 priceKopecks)
{
    if (work.trimmed().isEmpty())
        throw Refusal(u"Вкажіть орієнтовний об'єм робіт."_s);
    if (priceKopecks <= 0)
        throw Refusal(u"Ціна робіт має бути більшою за нуль."_s);
    // win1251Byte is negative for a character the database encoding lacks, and such text is
    // refused rather than written.
    for (const QChar c : work)
        if (grid::win1251Byte(c) < 0)
            throw Refusal(u"Об'єм робіт містить символ «%1», якого немає в кодуванні бази даних."_s.arg(c));

    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    const Operation op = currentOperation(order);
    refuseHandedOut(op);
    refuseNotInRepair(op);
    if (op.repair == repair::Done)
        throw Refusal(u"Ремонт замовлення №%1 вже виконано."_s.arg(order));

    // The whole COMMENT4 is rewritten: read it in this transaction, so the
    // intake's fields and any others stay as they are.
    m_comment4.bind(u"id"_s, op.id).exec();
    // A missing row leaves an empty text, so only the two work fields are written.
    const QString before = m_comment4.next() ? m_comment4.textAt(0) : QString();
    m_comment4.close();
    grid::TAddFields fields;
    fields.SetText(before);
    try {
        fields.SetValues(u"worksize"_s, work);
        fields.SetValues(u"worksize_cina"_s, amountText(priceKopecks));
    } catch (const grid::EGridError &e) {
        throw Refusal(u"Об'єм робіт неможливо записати в додаткові поля: "_s + e.message());
    }
    const QString text = fields.Text();
    // The limit counts QString characters of the whole rebuilt text against the 8000 of the
    // column.
    if (text.size() > kComment4Length)
        throw Refusal(u"Додаткові поля замовлення №%1 не вмістять такий об'єм робіт (більше %2 символів разом)."_s
                          .arg(order)
                          .arg(kComment4Length));
    // The guard is only the repair stage, so a proposal may replace an earlier one while approval
    // is pending.
    m_propose.bind(u"is_execr"_s, repair::AwaitingApproval)
        .bind(u"comment4"_s, text)
        .bind(u"id"_s, op.id)
        .bind(u"state"_s, stage::Repair)
        .exec();
    expectOneRow(m_propose, order);
    write.commit();
}

void Centre::finishRepair(const FinishRequest &request, const QDateTime &when)
{
    // The sum of amount and parts is bounded as well, because it becomes the default sum to pay.
    if (request.amount < 0 || request.parts < 0 || (request.toPay && *request.toPay < 0))
        throw Refusal(u"Сума не може бути від'ємною."_s);
    if (request.amount > kMaxKopecks || request.parts > kMaxKopecks || (request.toPay && *request.toPay > kMaxKopecks)
        || request.amount + request.parts > kMaxKopecks)
        throw Refusal(u"Сума завелика."_s);

    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    qint64 executed = 0;
    qint64 notExecuted = 0;
    // A non-execution reason fills PRYCHYNA2 and an execution reason fills PRYCHYNA; 0 means none.
    // Any other PTYPE throws before the slot is written, and repeating the same id is allowed.
    for (const qint64 id : request.reasons) {
        const Reason r = reason(id);
        qint64 &slot = r.type == kReasonOfNonExecution ? notExecuted : executed;
        if (r.type != kReasonOfExecution && r.type != kReasonOfNonExecution)
            throw Refusal(u"Причина №%1 не є ні причиною виконання, ні причиною невиконання (PTYPE %2)."_s.arg(id).arg(r.type));
        if (slot != 0 && slot != id)
            throw Refusal(u"Вкажіть не більше однієї причини виконання і однієї причини невиконання."_s);
        slot = id;
    }

    const Operation op = currentOperation(request.order);
    refuseHandedOut(op);
    refuseNotInRepair(op);
    // A repair is done only at a price the point approved; without its
    // approval the device can only come back unrepaired.
    if (op.repair == repair::AwaitingApproval && (executed != 0 || notExecuted == 0))
        throw Refusal(u"Ціна ремонту замовлення №%1 ще не погоджена точкою: завершити можна лише з причиною невиконання."_s
                          .arg(request.order));

    // An explicit sum wins, then 0 under warranty, then amount plus parts: 150000 + 35000 gives
    // 185000 kopecks, that is 1850.00.
    const qint64 toPay = request.toPay ? *request.toPay : underWarranty(op) ? 0 : request.amount + request.parts;
    // DATAR2 and DATAV both get the same moment, and the guard on the repair stage makes a
    // concurrent finish fail.
    m_finish.bind(u"state"_s, stage::Issue)
        .bind(u"data"_s, moment(when))
        .bind(u"is_execr"_s, repair::Done)
        .bind(u"prychyna"_s, executed)
        .bind(u"prychyna2"_s, notExecuted)
        .bind(u"suma"_s, kopecksValue(request.amount))
        .bind(u"suma2"_s, kopecksValue(request.parts))
        .bind(u"sumav"_s, kopecksValue(toPay))
        .bind(u"id"_s, op.id)
        .bind(u"was"_s, stage::Repair)
        .exec();
    expectOneRow(m_finish, request.order);
    write.commit();
}

// The first client of the centre type by id; sendInvoice stores its id as PRIYOM_COD of the new
// invoice.
qint64 Centre::centreClient()
{
    m_centreClient.bind(u"type"_s, kCentreClientType).exec();
    const bool found = m_centreClient.next();
    const qint64 id = found ? m_centreClient.int64At(0) : 0;
    m_centreClient.close();
    if (!found)
        throw Refusal(u"У довіднику клієнтів немає сервісного центру (CLIENT_TYPE %1)."_s.arg(kCentreClientType));
    return id;
}

// Every order is checked before anything is written, so one bad order refuses the whole invoice.
Invoice Centre::sendInvoice(qint64 pointId, const QList<qint64> &orders, const QDateTime &when)
{
    if (orders.isEmpty())
        throw Refusal(u"Вкажіть хоча б одне замовлення."_s);
    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    Invoice invoice;
    invoice.point = point(pointId).name;
    const qint64 maker = centreClient();

    QList<Operation> ops;
    QSet<qint64> seen;
    for (const qint64 order : orders) {
        if (seen.contains(order))
            throw Refusal(orderText(order) + u" вказано двічі."_s);
        seen.insert(order);
        const Operation op = currentOperation(order);
        if (op.point != invoice.point)
            throw Refusal(orderText(order) + u" належить іншій точці («"_s + op.point + u"»)."_s);
        refuseHandedOut(op);
        if (op.state != stage::Issue)
            throw Refusal(orderText(order) + u" ще не повернуто з ремонту (стадія «"_s + stageText(op.state) + u"»)."_s);
        // A rahunok_detal line whose N_NAKL is this order, under an invoice with REGION_USER_IN 0,
        // counts as an existing invoice.
        m_invoiceOf.bind(u"opercode"_s, opercode::List).bind(u"n_nakl"_s, order).exec();
        const QString already = m_invoiceOf.next() ? m_invoiceOf.textAt(0) : QString();
        m_invoiceOf.close();
        // The issue looks for the one invoice that holds the order.
        if (!already.isEmpty())
            throw Refusal(orderText(order) + u" вже є в рахунку №"_s + already + u"."_s);
        ops.append(op);
    }

    const QDateTime now = moment(when);
    const QString user = m_connection.user();
    invoice.number = db::nextNumber(m_connection, u"RAHUNOK_NAKL_GEN"_s);
    m_insertInvoice.bind(u"data"_s, now)
        .bind(u"opercode"_s, opercode::List)
        .bind(u"n_nakl"_s, invoice.number)
        .bind(u"client_name"_s, invoice.point)
        .bind(u"priyom_cod"_s, maker)
        .bind(u"creator_name"_s, user)
        .bind(u"optype"_s, session::listtype::Shipment)
        .exec();
    // The insert returns the new ID through RETURNING, which is read as a row.
    if (!m_insertInvoice.next())
        throw db::DbError(u"Сервер не повернув код нового рахунку"_s);
    invoice.id = m_insertInvoice.int64At(0);
    m_insertInvoice.close();

    // Parameters that are the same for every line are bound once; the loop rebinds only the
    // per-line ones.
    m_insertLine.bind(u"relcod"_s, invoice.id).bind(u"data"_s, now).bind(u"creator_name"_s, user);
    m_returned.bind(u"data"_s, now).bind(u"state"_s, stage::Issue);
    for (const Operation &op : std::as_const(ops)) {
        m_insertLine.bind(u"tovar_name"_s, op.model)
            .bind(u"cina"_s, kopecksValue(op.toPay))
            .bind(u"n_nakl"_s, op.order)
            .exec();
        // IS_EXECV 1 marks the device as sent back to the point, which statusText reports. The
        // issue-stage guard catches a row that changed since the check.
        m_returned.bind(u"id"_s, op.id).exec();
        expectOneRow(m_returned, op.order);
        // Each line's price and the invoice total are the orders' sums to pay, so the header is
        // written only after all the lines are in.
        invoice.total += op.toPay;
        ++invoice.lines;
    }
    m_invoiceTotal.bind(u"suma"_s, kopecksValue(invoice.total)).bind(u"id"_s, invoice.id).exec();
    write.commit();
    return invoice;
}

// Reads the first row by id with this number under the list opcode. It refuses a missing row, a
// list of any other type, or a report that is already both confirmed and dated. Otherwise it sets
// both flags and the payment date.
void Centre::markPaid(qint64 reportNumber, const QDateTime &when)
{
    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    m_report.bind(u"opercode"_s, opercode::List).bind(u"n_nakl"_s, reportNumber).exec();
    const bool found = m_report.next();
    const qint64 id = found ? m_report.int64At(0) : 0;
    const int type = found ? int(m_report.int64At(1)) : 0;
    const int confirmed = found ? int(m_report.int64At(2)) : 0;
    const QDateTime paidOn = found && !m_report.isNull(3) ? m_report.dateTime(u"DATA_PROPLAT"_s) : QDateTime();
    m_report.close();
    if (!found)
        throw Refusal(u"Фінансовий звіт №%1 не знайдено."_s.arg(reportNumber));
    if (type != session::listtype::Financial)
        throw Refusal(u"Накладна №%1 не є фінансовим звітом."_s.arg(reportNumber));
    if (confirmed == 1 && paidOn.isValid())
        throw Refusal(u"Фінансовий звіт №%1 вже оплачено %2."_s.arg(reportNumber).arg(Formats::dateToText(paidOn.date())));
    m_paid.bind(u"data"_s, moment(when)).bind(u"id"_s, id).exec();
    write.commit();
}

} // namespace rp::centre
