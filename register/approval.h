#pragma once

// Cost approval without its window: the amount to approve, read from the
// operation's additional fields, and the approval itself.

#include <QDateTime>
#include <QString>

namespace rp::reestr {

// The price the centre proposed (worksize_cina of COMMENT4) with the
// point's mark-up.
struct ApprovalPrice
{
    enum Kind {
        Ok,
        Missing,    // no worksize_cina, or an empty one
        Unreadable, // not a number in the workstation's format
    };
    Kind kind = Missing;
    double amount = 0; // worksize_cina × (1 + NACINKA / 100)
    QString text;      // worksize_cina as it stands

    // The amount in general number format ("1740,6").
    QString amountText() const;
};

// worksize_cina read strictly as a number in the workstation's format (the
// decimal separator, no thousands separators), times 1 + nacinka / 100.
ApprovalPrice approvalPrice(const QString &comment4, double nacinka);

// The refusal of an approval whose price cannot be read (caption "Помилка").
QString priceMessage(const ApprovalPrice &price, const QString &orderNumber);

// The line the approval signs into the repair comment.
QString approvalLine(const QString &fio, const QString &amountLabel, const QDateTime &when);

enum class ApproveOutcome {
    Approved,
    NotFound,    // the operation is gone from the server
    NotAwaiting, // its price no longer waits for approval
    TooLong,     // the comment with the line would not fit COMMENTR
};

// Approves the price of operation `id`: its COMMENTR gets `line` as a new
// last line and IS_EXECR goes from 2 to 3, in one write that is committed,
// or rolled back when anything refuses. Reads the latest committed row.
// `comment` gets the repair comment as stored.
ApproveOutcome approvePrice(qint64 id, const QString &line, QString *comment = nullptr);

// The message of an outcome other than Approved (caption "Помилка").
QString approveMessage(ApproveOutcome outcome, const QString &orderNumber);

// COMMENTR with `line` as its new last line.
QString appendLine(const QString &comment, const QString &line);

} // namespace rp::reestr
