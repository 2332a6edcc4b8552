/*
 * Builds the issue window's statements on one connection and runs them as asked: the read of an
 * operation with its model's name, the count and lookup of the invoice lines that name an order
 * number, and the issue update in two forms. Load, Invoices and Save each call resetForSearch on
 * the connection before their statement. Save picks the form by whether the sum changed, binds it
 * and commits only when a row was changed. The refusal texts the window shows are built here too.
 */
#include "counter/issuestore.h"

#include "db/writetransaction.h"

using namespace Qt::StringLiterals;

namespace rp::counter {

namespace {

// Shared by m_count and m_invoice, so the count and the row read after it look at the same set of
// invoice lines.
const QString kInvoiceWhere = u"from operate op, rahunok_detal rd where rd.relcod=op.id \n"
                              "and op.region_user_in=0 and rd.n_nakl=:nakl"_s;

// The sum assignments go before is_proplat, and region_user_out comes last without a comma, so
// both forms stay valid; without the sum the set list is data2v_region, COMMENTV, COMMENT2V,
// is_proplat, region_user_out.
QString saveStatement(bool withSum)
{
    QStringList lines{u"update operate set"_s, u"data2v_region=:data2vR,"_s, u"COMMENTV=:comv,"_s, u"COMMENT2V=:com2v,"_s};
    if (withSum)
        lines << u"comment4=:comm4,"_s << u"sumav=:sumv,"_s << u"suma_all=:sall,"_s;
    lines << u"is_proplat=:proplat,"_s << u"region_user_out=:ruser"_s << u"where id=:id"_s;
    return lines.join(u'\n');
}

} // namespace

QString notInInvoiceText(qint64 number)
{
    return u"Замовлення №%1 не знайдено в жодному рахунку.\nВидачу не збережено."_s.arg(number);
}

QString inSeveralInvoicesText(qint64 number, qint64 count)
{
    // The chained arg calls fill %1 with the order number first, then %2 with the count.
    return u"Замовлення №%1 є в кількох рахунках (%2).\nВидачу не збережено."_s.arg(number).arg(count);
}

QString unconfirmedInvoiceText(qint64 number, qint64 invoice)
{
    // LF CR between the lines, as the network's other programs show it.
    return u"Замовлення №"_s + QString::number(number) + u" знаходиться у рахунку №"_s + QString::number(invoice)
           + u", в якому непідтверджено отримання."_s + u"\n\r"_s
           + u"Спершу підтвердіть отримання, а потім робіть видачу телефону!"_s + u"\n\r"_s + u"Документ буде закрито!"_s;
}

// All five statements are prepared here once; the two save forms differ only by the three sum
// columns.
IssueStore::IssueStore(db::Connection &connection)
    : m_connection(connection)
    , m_load(connection, u"select o.data2v_region,o.comment,o.comment2,o.comment3,o.comment4,o.comment2r,o.comment2v,"
                         "o.commentr,o.commentv,o.n_nakl,t.name as model,o.ime,o.serial,o.is_execv,o.is_proplat,"
                         "o.region_user_out,o.data,o.is_gar,o.sumav,o.suma2 "
                         "from operate o left join tovar_list t on t.id=o.tovar_cod where o.id = :id"_s)
    , m_count(connection, u"select count(op.n_nakl) "_s + kInvoiceWhere)
    , m_invoice(connection, u"select op.n_nakl,op.is_execv "_s + kInvoiceWhere)
    , m_save(connection, saveStatement(false))
    , m_saveSum(connection, saveStatement(true))
{
}

std::optional<IssueRow> IssueStore::Load(qint64 id)
{
    // The row as it is now, whatever the register's search saw.
    m_connection.resetForSearch();
    // At most the first row is read; no row leaves out empty, and the query is closed either way
    // so the next Load can bind again.
    m_load.bind(u"id"_s, id).exec();
    std::optional<IssueRow> out;
    if (m_load.next()) {
        IssueRow r;
        r.id = id;
        r.issueDate = m_load.dateTime(u"DATA2V_REGION"_s);
        r.comment = m_load.text(u"COMMENT"_s);
        r.comment2 = m_load.text(u"COMMENT2"_s);
        r.comment3 = m_load.text(u"COMMENT3"_s);
        r.comment4 = m_load.text(u"COMMENT4"_s);
        r.comment2R = m_load.text(u"COMMENT2R"_s);
        r.comment2V = m_load.text(u"COMMENT2V"_s);
        r.commentR = m_load.text(u"COMMENTR"_s);
        r.commentV = m_load.text(u"COMMENTV"_s);
        r.number = m_load.integer(u"N_NAKL"_s);
        r.model = m_load.text(u"MODEL"_s);
        r.imei = m_load.text(u"IME"_s);
        r.serial = m_load.text(u"SERIAL"_s);
        r.isExecv = int(m_load.integer(u"IS_EXECV"_s));
        r.isProplat = int(m_load.integer(u"IS_PROPLAT"_s));
        r.regionUserOut = m_load.integer(u"REGION_USER_OUT"_s);
        r.data = m_load.dateTime(u"DATA"_s);
        r.isGar = int(m_load.integer(u"IS_GAR"_s));
        r.sumav = m_load.number(u"SUMAV"_s);
        r.suma2 = m_load.number(u"SUMA2"_s);
        out = r;
    }
    m_load.close();
    return out;
}

InvoiceCheck IssueStore::Invoices(qint64 number)
{
    InvoiceCheck c;
    // The point may have confirmed the invoice a moment ago.
    m_connection.resetForSearch();
    m_count.bind(u"nakl"_s, number).exec();
    // No row from the count gives 0, the same as an order in no invoice.
    c.count = m_count.next() ? m_count.int64At(0) : 0;
    m_count.close();
    // The invoice's number and state are read only for exactly one invoice; for 0 or several they
    // stay 0 and false and the count alone picks the refusal.
    if (c.count == 1) {
        m_invoice.bind(u"nakl"_s, number).exec();
        if (m_invoice.next()) {
            c.invoiceNumber = m_invoice.int64At(0);
            // Confirmed when the first matching row's IS_EXECV is nonzero.
            c.confirmed = m_invoice.int64At(1) != 0;
        }
        m_invoice.close();
    }
    return c;
}

int IssueStore::Save(qint64 id, const IssueSave &s, const UserContext &uc)
{
    bool ok = false;
    // A user ID that is not a number leaves ok false, and the row's REGION_USER_OUT is then
    // written as 0.
    const qint64 user = uc.ID.trimmed().toLongLong(&ok);
    db::Query &q = s.sumChanged ? m_saveSum : m_save;
    // Written over the row as it is now (the service centre changes it too).
    m_connection.resetForSearch();
    db::WriteTransaction write(m_connection);
    q.bind(u"data2vR"_s, s.issueDate)
        .bind(u"comv"_s, s.commentV)
        .bind(u"com2v"_s, s.comment2V)
        .bind(u"proplat"_s, s.paid ? 1 : 0)
        .bind(u"ruser"_s, s.handedOut && ok ? user : 0)
        .bind(u"id"_s, id);
    if (s.sumChanged)
        q.bind(u"comm4"_s, s.comment4).bind(u"sumv"_s, s.total).bind(u"sall"_s, s.total);
    q.exec();
    const int changed = q.rowsAffected();
    // commit is called only when the update hit a row.
    if (changed > 0)
        write.commit();
    return changed;
}

} // namespace rp::counter
