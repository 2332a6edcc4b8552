#pragma once

// The service centre's side of the shared database. The program itself never
// moves a device past the intake: the centre takes it into repair, proposes a
// cost, finishes the repair, sends the device back on an invoice and pays the
// points' financial reports. This library makes those moves, for the demo,
// for training and for the tests and the load tool, which call it in-process;
// rportal-centre is a thin command line over it.
//
// It works on a connection of its own (the centre's database account) and
// never on the program's main connection. Every move reads what it checks and
// writes in one transaction, so a move is made whole or not at all; a move
// the centre could not make throws Refusal with a message saying why, and
// changes nothing.

#include "db/connection.h"
#include "db/query.h"
#include "platform/error.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace rp::centre {

// The centre's database account, which the server launcher makes for the
// demo and the tests.
inline QString defaultUser() { return QStringLiteral("SERVICE"); }
inline QString defaultPassword() { return QStringLiteral("srvc7731Rivne"); }

// CLIENT_TYPE of the service centre's own CLIENT row: the invoices name it
// as the one who made them.
inline constexpr int kCentreClientType = 4;
// CLIENT_TYPE of a point.
inline constexpr int kPointClientType = 1;
// PTYPE of a reason.
inline constexpr int kReasonOfExecution = 1;
inline constexpr int kReasonOfNonExecution = 2;

// A move the centre cannot make; message() tells the user why.
class Refusal : public Error
{
public:
    using Error::Error;
};

// --- Amounts, kept in kopecks so that a total is exactly its lines ----------

// "1450", "1450.5", "1450,50": a non-negative amount with at most two
// decimals; nothing for anything else.
std::optional<qint64> parseAmount(const QString &text);
// The workstation's way: a whole number when whole, else two decimals.
QString amountText(qint64 kopecks);

// --- What the centre sees ----------------------------------------------------

struct Point
{
    qint64 id = 0;
    QString name;
};

struct Reason
{
    qint64 id = 0;
    QString name;
    int type = 0; // kReasonOfExecution or kReasonOfNonExecution
};

// One intake operation as the centre sees it.
struct Operation
{
    qint64 id = 0;
    qint64 order = 0; // N_NAKL
    QDateTime taken;  // DATA
    QString point;    // CLIENT_NAME
    QString model;
    QString imei;
    int state = 0;    // STATE
    int repair = 0;   // IS_EXECR
    int returned = 0; // IS_EXECV
    int warranty = 0; // IS_GAR
    int offWarranty = 0;    // OUT_GAR
    qint64 handedOutBy = 0; // REGION_USER_OUT
    qint64 amount = 0;      // SUMA, kopecks
    qint64 parts = 0;       // SUMA2
    qint64 toPay = 0;       // SUMAV
    QString work;           // worksize of COMMENT4
    QString price;          // worksize_cina, as stored
};

// The stage of STATE ("прийом", "ремонт", "видача"), or the number.
QString stageText(int state);
// What the operation's state reads as to the centre, in one line.
QString statusText(const Operation &op);

struct FinishRequest
{
    qint64 order = 0;
    // At most one reason of execution (PRYCHYNA) and one of non-execution
    // (PRYCHYNA2). A repair with only a reason of non-execution was not
    // done; it still ends the repair stage.
    QList<qint64> reasons;
    qint64 amount = 0; // SUMA, the work
    qint64 parts = 0;  // SUMA2, the parts
    // SUMAV, what the customer pays at issue. Without it: nothing for a
    // device repaired under warranty, else the work and the parts.
    std::optional<qint64> toPay;
};

struct Invoice
{
    qint64 id = 0;     // OPERATE.ID of the list row
    qint64 number = 0; // N_NAKL
    QString point;
    int lines = 0;
    qint64 total = 0;  // SUMA, kopecks
};

// The centre's moves on one connection. Statements are prepared once and run
// again with new values. `when` left invalid means now (the workstation's
// clock, platform/clock.h).
class Centre
{
public:
    explicit Centre(db::Connection &connection);
    Centre(const Centre &) = delete;
    Centre &operator=(const Centre &) = delete;

    QList<Point> points();
    QList<Reason> reasons();
    // The point with this CLIENT ID; refuses one that is not a point.
    Point point(qint64 id);
    // The point's intake operations in order of their numbers, of one stage
    // (STATE) or of all.
    QList<Operation> operations(qint64 pointId, std::optional<int> stage = {});
    // The intake operation with this order number; refuses an unknown one.
    Operation operation(qint64 order);

    // From the intake stage into repair: STATE 1, DATAR, IS_EXECR 5 (4 while
    // waiting for a part). An operation already in repair only changes
    // between the two (and from an approved price into repair).
    void takeIntoRepair(qint64 order, bool waitingForPart, const QDateTime &when = {});
    // Proposes the work and its price to the point: IS_EXECR 2 and the
    // additional fields worksize and worksize_cina (the other fields kept).
    void proposeCost(qint64 order, const QString &work, qint64 priceKopecks);
    // Ends the repair: STATE 2, DATAR2, DATAV, IS_EXECR 1, the reasons and
    // the amounts.
    void finishRepair(const FinishRequest &request, const QDateTime &when = {});
    // Sends devices back to their point on one invoice (a list with
    // OPTYPE 1, REGION_USER_IN 0) with a line per device and its total; each
    // device's return is recorded on its operation (IS_EXECV 1, DATA2V).
    Invoice sendInvoice(qint64 pointId, const QList<qint64> &orders, const QDateTime &when = {});
    // Pays a point's financial report: IS_EXECR 1, IS_EXECV 1, DATA_PROPLAT.
    void markPaid(qint64 reportNumber, const QDateTime &when = {});

private:
    Operation readOperation(db::Query &q) const;
    Operation currentOperation(qint64 order); // inside the running transaction
    Reason reason(qint64 id);
    qint64 centreClient();

    db::Connection &m_connection;
    db::Query m_points;
    db::Query m_point;
    db::Query m_reasons;
    db::Query m_reason;
    db::Query m_operations;
    db::Query m_operationsOfStage;
    db::Query m_operation;
    db::Query m_comment4;
    db::Query m_take;
    db::Query m_status;
    db::Query m_propose;
    db::Query m_finish;
    db::Query m_invoiceOf;
    db::Query m_centreClient;
    db::Query m_insertInvoice;
    db::Query m_insertLine;
    db::Query m_returned;
    db::Query m_invoiceTotal;
    db::Query m_report;
    db::Query m_paid;
};

} // namespace rp::centre
