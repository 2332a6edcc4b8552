#pragma once

// The issue window's statements, without widgets: the operation read at
// open, the invoice that holds the order, and the save of the issue.

#include "db/connection.h"
#include "db/query.h"
#include "session/usercontext.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace rp::counter {

// An intake operation as the issue window shows it, read by its id.
struct IssueRow
{
    qint64 id = 0;
    qint64 number = 0;
    QString model;
    QString imei;
    QString serial;
    int isExecv = 0;
    int isProplat = 0;
    qint64 regionUserOut = 0;
    QDateTime data;
    int isGar = 0;
    double sumav = 0;
    double suma2 = 0;
    QString comment3;
    QDateTime issueDate; // DATA2V_REGION; invalid when NULL
    QString comment;
    QString comment2;
    QString comment4;
    QString commentR;
    QString comment2R;
    QString commentV;
    QString comment2V;
};

// The invoices (lists not made by a point user) whose lines name the order.
struct InvoiceCheck
{
    qint64 count = 0;
    qint64 invoiceNumber = 0; // when count is 1
    bool confirmed = false;   // when count is 1: the receipt of its devices confirmed
};

// What the issue writes on the operation's row.
struct IssueSave
{
    QDateTime issueDate;
    QString commentV;
    QString comment2V;
    bool paid = false;
    bool handedOut = false;
    // With a change of sum: the new total (SUMAV and SUMA_ALL) and COMMENT4
    // with the grown history of reasons.
    bool sumChanged = false;
    double total = 0;
    QString comment4;
};

// The refusals of the issue check when the order is in no invoice or in several.
QString notInInvoiceText(qint64 number);
QString inSeveralInvoicesText(qint64 number, qint64 count);
QString unconfirmedInvoiceText(qint64 number, qint64 invoice);

class IssueStore
{
public:
    explicit IssueStore(db::Connection &connection = db::Connection::main());
    std::optional<IssueRow> Load(qint64 id);
    InvoiceCheck Invoices(qint64 number);
    // Writes and commits; the number of rows changed (0 when the row is
    // gone, then nothing is committed).
    int Save(qint64 id, const IssueSave &save, const UserContext &context);

private:
    db::Connection &m_connection;
    db::Query m_load;
    db::Query m_count;
    db::Query m_invoice;
    db::Query m_save;
    db::Query m_saveSum;
};

} // namespace rp::counter
