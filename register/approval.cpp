/*
 * Works out the price to approve from an operation's additional fields and applies the approval to
 * its operate row. approvalPrice parses worksize_cina strictly and adds the mark-up. approvalLine
 * and appendLine build the new repair comment. approvePrice writes that comment and moves is_execr
 * from 2 to 3 inside one write transaction. priceMessage and approveMessage turn a refusal into
 * the text the user is shown.
 */
#include "register/approval.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/query.h"
#include "db/writetransaction.h"
#include "grid/addfields.h"
#include "platform/formats.h"
#include "session/operationstatus.h"

using namespace Qt::StringLiterals;

namespace rp::reestr {

namespace {
// This is the longest COMMENTR that approvePrice will write. A longer comment is refused as
// TooLong before the update runs.
constexpr int kCommentrLength = 4000;
}

QString ApprovalPrice::amountText() const
{
    return Formats::floatToText(amount);
}

ApprovalPrice approvalPrice(const QString &comment4, double nacinka)
{
    grid::TAddFields fields;
    fields.SetText(comment4);
    ApprovalPrice price;
    price.text = fields.Values(u"worksize_cina"_s);
    const QString value = price.text.trimmed();
    // A blank or missing value leaves kind as Missing and amount as 0.
    if (value.isEmpty())
        return price;
    QLocale strict = Formats::locale();
    // A value written with the locale's thousands separator fails to parse and is counted as
    // Unreadable.
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = strict.toDouble(value, &ok);
    if (!ok) {
        price.kind = ApprovalPrice::Unreadable;
        return price;
    }
    price.kind = ApprovalPrice::Ok;
    // NACINKA is a percentage: 1450 with nacinka 20 gives 1450 × 1.2 = 1740.
    price.amount = v * (1 + nacinka / 100);
    return price;
}

QString priceMessage(const ApprovalPrice &price, const QString &orderNumber)
{
    // Every kind other than Unreadable, Missing included, gets the no-price text.
    if (price.kind == ApprovalPrice::Unreadable)
        return u"Ціну робіт для замовлення %1 вказано в незрозумілому вигляді: «%2». Погодити ціну неможливо."_s.arg(
            orderNumber, price.text);
    return u"Сервісний центр не вказав ціну робіт для замовлення %1. Погодити ціну неможливо."_s.arg(orderNumber);
}

QString approvalLine(const QString &fio, const QString &amountLabel, const QDateTime &when)
{
    return fio + u": ПОГОДЖЕНО "_s + amountLabel + u" /"_s + Formats::dateTimeToText(when) + u"/"_s;
}

QString appendLine(const QString &comment, const QString &line)
{
    // The comment as a memo holds it: a break at its end starts no empty line.
    QString text = comment;
    // All trailing CR and LF characters are stripped. So "a\r\n" plus "x" gives "a\r\nx", and an
    // empty comment gives the line alone.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text.isEmpty() ? line : text + u"\r\n"_s + line;
}

ApproveOutcome approvePrice(qint64 id, const QString &line, QString *stored)
{
    // A fresh view of the row: the centre may have moved on since the search.
    db::Connection::main().resetForSearch();
    // The read and the update share this transaction. Each return before commit leaves it
    // uncommitted.
    db::WriteTransaction write;
    db::Query read(u"select commentr, is_execr from operate where id=:id"_s);
    read.bind(u"id"_s, id).exec();
    if (!read.next())
        return ApproveOutcome::NotFound;
    const QString comment = appendLine(read.text(u"commentr"_s), line);
    const qint64 state = read.integer(u"is_execr"_s);
    read.close();
    if (state != session::repair::AwaitingApproval)
        return ApproveOutcome::NotAwaiting;
    // Length is counted in QString units. A truncation reported by the server is still mapped to
    // TooLong below.
    if (comment.size() > kCommentrLength)
        return ApproveOutcome::TooLong;

    // Only an operation still awaiting approval moves on, so a stale row
    // cannot take one the centre has moved past back to 3.
    db::Query update(u"update operate set is_execr=3,commentr = :commentr where id=:id and is_execr=2"_s);
    try {
        update.bind(u"commentr"_s, comment).bind(u"id"_s, id).exec();
    } catch (const db::DbError &e) {
        // Only truncation becomes an outcome; any other DbError goes up to the caller.
        if (e.isTruncation())
            return ApproveOutcome::TooLong;
        throw;
    }
    // No row updated means is_execr left 2 between the read and the update.
    if (update.rowsAffected() != 1)
        return ApproveOutcome::NotAwaiting;
    write.commit();
    // The comment is handed out only after the commit.
    if (stored)
        *stored = comment;
    return ApproveOutcome::Approved;
}

QString approveMessage(ApproveOutcome outcome, const QString &orderNumber)
{
    switch (outcome) {
    case ApproveOutcome::NotFound: return u"Замовлення %1 не знайдено. Оновіть реєстр."_s.arg(orderNumber);
    case ApproveOutcome::NotAwaiting:
        return u"Замовлення %1 вже не чекає погодження ціни. Оновіть реєстр."_s.arg(orderNumber);
    case ApproveOutcome::TooLong: return u"Коментар ремонту задовгий: погодження не збережено."_s;
    case ApproveOutcome::Approved: break;
    }
    // Approved has no message, so an empty string is returned.
    return {};
}

} // namespace rp::reestr
