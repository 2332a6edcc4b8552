/*
 * Builds the register's search statements, fills the grid from them and works out the values the
 * grid cannot read directly. RegisterFill::Run clears the table, adds the hidden key, approval and
 * days-over columns if they are missing, builds the statement from the request, then lets
 * TableLoader load rows in timed chunks. After each chunk, derive adds the chunk's sumav to the
 * total, fetches approval prices for rows awaiting approval and counts days over the norm. A
 * refused search text yields no statement, so Run returns with an empty table. recountDaysOver and
 * overdueCount later cover visible and filter-hidden rows alike.
 */
#include "register/registersearch.h"

#include "db/connection.h"
#include "db/query.h"
#include "grid/win1251.h"
#include "platform/clock.h"
#include "platform/dayserial.h"
#include "register/approval.h"
#include "session/operationstatus.h"
#include "session/tableloader.h"

#include <QHash>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace rp::grid;

namespace rp::reestr {

namespace {

// The widths of OPERATE's text columns the searches compare with.
constexpr int kImeLength = 30;
constexpr int kSerialLength = 50;
constexpr int kComment4Length = 8000;

// The columns the searches read, named instead of "*": the same rows in the
// same order, with a fraction of the width to send (the row's other comments
// alone are wider than all of these). Each date comes twice, as the text the
// grid shows and as a day serial to sort and count by.
const QString kSelect = u"select o.id, o.n_nakl, t.name as model, o.ime as imei, o.state, o.serial, o.data, o.datar, "
                        "o.datav, o.is_gar, o.out_gar, o.sumav, o.suma2, o.suma, o.datar2, o.data2v, o.is_execr, "
                        "o.is_execv, o.prychyna as pr, o.prychyna2 as pr2, o.comment3, o.is_proplat, "
                        "o.region_user_out, o.priyom_codr, o.commentr, o.comment2r, o.last_updater, "
                        "o.data as data_key, o.datar as datar_key, o.datav as datav_key, o.datar2 as datar2_key, "
                        "o.data2v as data2v_key from operate o,tovar_list t where "_s;

bool fitsColumn(const QString &text, int length)
{
    // A text longer than the column, or with a character win1251Byte cannot encode, makes
    // searchStatement return nothing.
    if (text.size() > length)
        return false;
    for (QChar c : text)
        if (win1251Byte(c) < 0)
            return false;
    return true;
}

QVariant clientValue(const QString &clientCod)
{
    // A numeric code is bound as a number after trimming, e.g. " 42" as 42. Anything else is bound
    // as the text given.
    bool ok = false;
    const qlonglong id = clientCod.trimmed().toLongLong(&ok);
    return ok ? QVariant(id) : QVariant(clientCod);
}

// Days past the norm of the rows from..to - 1, visible or hidden.
int countDaysOver(TMemoryGrid &t, const StageNorms &norms, double now, int from, int to, bool hidden = false)
{
    const RegisterColumnIndex c(t);
    // Rows hidden by a filter are read through HiddenValue with the same column indexes, so they
    // get their counts too.
    auto cell = [&](int column, int row) { return hidden ? t.HiddenValue(column, row) : t.Value(column, row); };
    int overdue = 0;
    for (int r = from; r < to; ++r) {
        StageRow row;
        row.regionUserOut = cell(c.regionUserOut, r)->AsInteger();
        row.isExecr = cell(c.isExecr, r)->AsInteger();
        row.state = cell(c.state, r)->AsInteger();
        row.isExecv = cell(c.isExecv, r)->AsInteger();
        row.lastUpdater = cell(c.lastUpdater, r)->AsDate();
        row.datar = cell(c.datar, r)->AsDate();
        row.data = cell(c.data, r)->AsDate();
        row.data2v = cell(c.data2v, r)->AsDate();
        row.datav = cell(c.datav, r)->AsDate();
        // Each row's count is written back to the daysOver column. The return value counts only
        // rows whose count is positive.
        const int over = daysOver(stageOf(row), norms, now);
        cell(c.daysOver, r)->SetAsInteger(over);
        if (over > 0)
            ++overdue;
    }
    return overdue;
}

} // namespace

int recountDaysOver(TMemoryGrid &table, const StageNorms &norms, const QDateTime &now)
{
    const double serial = toDaySerial(now);
    // Hidden rows are included so their counts are current when a filter is lifted. The result is
    // the number of overdue rows of both kinds.
    return countDaysOver(table, norms, serial, 0, table.RowCount())
           + countDaysOver(table, norms, serial, 0, table.HiddenCount(), true);
}

int overdueCount(TMemoryGrid &table)
{
    // Reads the stored counts without recomputing them, so the result reflects the last recount or
    // fill.
    const int c = table.Columns().IndexOfName(col::DaysOver);
    int n = 0;
    for (int r = 0; r < table.RowCount(); ++r)
        n += table.Value(c, r)->AsInteger() > 0;
    for (int r = 0; r < table.HiddenCount(); ++r)
        n += table.HiddenValue(c, r)->AsInteger() > 0;
    return n;
}

RegisterColumnIndex::RegisterColumnIndex(const TMemoryGrid &table)
{
    const TMemoryGridColumns &c = table.Columns();
    id = c.IndexOfName(u"id"_s);
    nNakl = c.IndexOfName(u"n_nakl"_s);
    state = c.IndexOfName(u"state"_s);
    isExecr = c.IndexOfName(u"is_execr"_s);
    isExecv = c.IndexOfName(u"is_execv"_s);
    isGar = c.IndexOfName(u"is_gar"_s);
    outGar = c.IndexOfName(u"out_gar"_s);
    regionUserOut = c.IndexOfName(u"region_user_out"_s);
    isProplat = c.IndexOfName(u"is_proplat"_s);
    sumav = c.IndexOfName(u"sumav"_s);
    pr = c.IndexOfName(u"pr"_s);
    pr2 = c.IndexOfName(u"pr2"_s);
    // The date fields point at the _key twins holding day serials, not at the text dates the grid
    // shows, so the rules can subtract them.
    data = c.IndexOfName(col::DataKey);
    datar = c.IndexOfName(col::DatarKey);
    datar2 = c.IndexOfName(col::Datar2Key);
    datav = c.IndexOfName(col::DatavKey);
    data2v = c.IndexOfName(col::Data2vKey);
    lastUpdater = c.IndexOfName(col::LastUpdater);
    amount = c.IndexOfName(col::ApprovalAmount);
    daysOver = c.IndexOfName(col::DaysOver);
}

const QList<RegisterColumn> &registerColumns()
{
    // Each entry gives name, caption, width, visibility and value type, with the nine visible
    // columns listed first. The dates here are text to show; their serial twins come from
    // addHiddenColumns.
    static const QList<RegisterColumn> columns{
        {u"o"_s, u"o"_s, 39, true, vtString},
        {u"status"_s, u"Статус"_s, 165, true, vtString},
        {u"period"_s, u"Період"_s, 127, true, vtString},
        {u"n_nakl"_s, u"Замовлення"_s, 69, true, vtInteger},
        {u"model"_s, u"Модель"_s, 140, true, vtString},
        {u"imei"_s, u"IMEI"_s, 121, true, vtString},
        {u"serial"_s, u"Серійник"_s, 107, true, vtString},
        {u"sumav"_s, u"Сума видачі"_s, 73, true, vtFloat},
        {u"prychyna"_s, u"Виконані роботи"_s, 362, true, vtString},
        {u"suma"_s, u"suma"_s, 64, false, vtFloat},
        {u"suma2"_s, u"suma2"_s, 64, false, vtFloat},
        {u"id"_s, u"id"_s, 64, false, vtInteger},
        {u"region_user_out"_s, u"region_user_out"_s, 64, false, vtInteger},
        {u"comment3"_s, u"comment3"_s, 64, false, vtString},
        {u"is_execv"_s, u"is_execv"_s, 64, false, vtInteger},
        {u"datar2"_s, u"datar2"_s, 64, false, vtString},
        {u"data2v"_s, u"data2v"_s, 64, false, vtString},
        {u"datav"_s, u"Дата видачі"_s, 106, false, vtString},
        {u"datar"_s, u"Дата ремонту"_s, 106, false, vtString},
        {u"is_execr"_s, u"is_execr"_s, 64, false, vtInteger},
        {u"out_gar"_s, u"out_gar"_s, 64, false, vtInteger},
        {u"is_gar"_s, u"is_gar"_s, 64, false, vtInteger},
        {u"is_proplat"_s, u"is_proplat"_s, 64, false, vtInteger},
        {u"priyom_codr"_s, u"priyom_codr"_s, 64, false, vtInteger},
        {u"state"_s, u"state"_s, 64, false, vtInteger},
        {u"commentr"_s, u"commentr"_s, 64, false, vtString},
        {u"comment2r"_s, u"comment2r"_s, 64, false, vtString},
        {u"pr"_s, u"pr"_s, 64, false, vtInteger},
        {u"pr2"_s, u"pr2"_s, 64, false, vtInteger},
        {u"data"_s, u"Дата прийому"_s, 113, false, vtString},
    };
    return columns;
}

const RegisterColumn &daysOverColumn()
{
    static const RegisterColumn column{col::DaysOver, u"Понад норму, днів"_s, 110, false, vtInteger};
    return column;
}

QString dateKeyColumn(const QString &column)
{
    // Case is ignored, so "DATAR" gives "datar_key". A column without a serial twin gives an empty
    // string.
    static const QStringList dates{u"data"_s, u"datar"_s, u"datav"_s, u"datar2"_s, u"data2v"_s};
    for (const QString &d : dates)
        if (column.compare(d, Qt::CaseInsensitive) == 0)
            return d + u"_key"_s;
    return {};
}

void addHiddenColumns(TMemoryGrid &table)
{
    // Each column is added only when missing, so repeated fills keep one of each.
    for (const QString &name : {col::DataKey, col::DatarKey, col::DatavKey, col::Datar2Key, col::Data2vKey, col::LastUpdater})
        if (!table.Columns().ColumnByName(name))
            table.Columns().Add(name, vtDate);
    if (!table.Columns().ColumnByName(col::ApprovalAmount))
        table.Columns().Add(col::ApprovalAmount, vtString);
    if (!table.Columns().ColumnByName(col::DaysOver))
        table.Columns().Add(col::DaysOver, vtInteger);
}

std::optional<qint32> orderNumber(const QString &text)
{
    QString digits;
    // Spaces anywhere are dropped and any other non-digit rejects the text. " 00 12 3" gives 123;
    // "000" gives 0, since one digit is kept; "" and "12a" give nothing.
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits += c;
    }
    while (digits.size() > 1 && digits.front() == u'0')
        digits.remove(0, 1);
    bool ok = false;
    // A number too large for qint32 fails toInt and is rejected.
    const qint32 n = digits.toInt(&ok);
    if (digits.isEmpty() || !ok)
        return std::nullopt;
    return n;
}

std::optional<SearchStatement> searchStatement(const SearchRequest &r, const QString &clientCod)
{
    SearchStatement s;
    // Every kind binds client_cod, since each statement matches client_name against the name of
    // the client with that id.
    s.values[u"client_cod"_s] = clientValue(clientCod);
    QStringList lines{kSelect};
    // The shared condition stops inside the subquery at "where". Each kind's next line starts with
    // "id=:client_cod)", and the lines are joined by newlines.
    const QString point = u"t.id=o.tovar_cod and o.opercode = 1  and o.client_name=(select name from client where"_s;
    switch (r.kind) {
    case SearchKind::Filter: {
        lines << u"t.id=o.tovar_cod and o.opercode = 1  and (o.data>:d1 and o.data<:d2 ) and o.client_name=(select name from client where"_s
              << u"id=:client_cod)"_s;
        const auto &periods = session::periodFilters();
        // A period index out of range falls back to the first period filter. A warranty index out
        // of range gives an empty condition, which adds no line.
        lines << periods.value(r.period, periods.first()).condition;
        const QString warranty = session::warrantyFilters().value(r.warranty).condition;
        if (!warranty.isEmpty())
            lines << warranty;
        lines << u"order by o.n_nakl"_s;
        // The period is open below: after 00:00:00 of the first day and
        // before 00:00:00 of the day after the last.
        s.values[u"d1"_s] = QDateTime(r.from, QTime(0, 0));
        // E.g. a search from day D to day E binds d1 as D 00:00 and d2 as E+1 00:00, so all of day
        // E is included.
        s.values[u"d2"_s] = QDateTime(r.to.addDays(1), QTime(0, 0));
        break;
    }
    case SearchKind::Number: {
        const std::optional<qint32> n = orderNumber(r.text);
        // A text orderNumber rejects yields no statement, and nothing is sent.
        if (!n)
            return std::nullopt;
        lines << point << u"id=:client_cod) and o.n_nakl = :n_nakl order by o.n_nakl"_s;
        s.values[u"n_nakl"_s] = *n;
        break;
    }
    case SearchKind::Imei:
    case SearchKind::Serial: {
        // Both compare exactly, as typed.
        const bool imei = r.kind == SearchKind::Imei;
        if (!fitsColumn(r.text, imei ? kImeLength : kSerialLength))
            return std::nullopt;
        lines << point
              << (imei ? u"id=:client_cod) and o.ime = :value order by o.n_nakl"_s
                       : u"id=:client_cod) and o.serial = :value order by o.n_nakl"_s);
        s.values[u"value"_s] = r.text;
        break;
    }
    case SearchKind::Customer: {
        // Typed "%" and "_" stay the server's wildcards, as in the text the
        // customer search has always sent.
        const QString pattern = u"%client="_s + r.text + u"%"_s;
        // The width check covers the whole pattern with its wildcards, against comment4's 8000
        // characters.
        if (!fitsColumn(pattern, kComment4Length))
            return std::nullopt;
        lines << point << u"id=:client_cod) and o.comment4 like :client order by o.n_nakl"_s;
        s.values[u"client"_s] = pattern;
        break;
    }
    }
    s.sql = lines.join(u'\n');
    return s;
}

RegisterFill::RegisterFill(TMemoryGrid &table)
    : m_table(table)
{
}

RegisterFill::~RegisterFill() = default;

void RegisterFill::Cancel()
{
    m_cancel = true;
    if (m_loader)
        m_loader->Cancel();
}

RegisterFill::Result RegisterFill::Run(const SearchRequest &request, const QString &clientCod)
{
    Result result;
    m_cancel = false;
    m_total = 0;
    // The clock is read once, so every chunk counts days against the same moment. A valid Now
    // replaces it.
    m_now = toDaySerial(Now.isValid() ? Now : Clock::now());
    addHiddenColumns(m_table);
    db::Connection::main().resetForSearch();
    // The whole result before goes, rows hidden by a filter too.
    m_table.ClearRows();
    // The table is already cleared, so a refused text leaves an empty register and a zero result.
    const std::optional<SearchStatement> statement = searchStatement(request, clientCod);
    if (!statement)
        return result;

    db::Query query(statement->sql);
    for (auto it = statement->values.begin(); it != statement->values.end(); ++it)
        query.bind(it.key(), it.value());
    m_running = true;
    // The guard clears the running flag and the loader pointer on every exit, an exception
    // included, so Cancel does not reach the loader after it is gone.
    const auto done = qScopeGuard([this] {
        m_running = false;
        m_loader = nullptr;
    });
    query.exec();
    session::TableLoader loader(query, m_table);
    loader.ChunkMs = FirstChunkMs;
    loader.ChunkRows = ChunkRows;
    int derived = 0;
    loader.OnChunk = [&](int rows) {
        // Only the first chunk uses FirstChunkMs; from the first callback on, the loader gets
        // ChunkMs.
        loader.ChunkMs = ChunkMs;
        // derived marks how far derive has got, so each row is derived once. OnChunk's answer goes
        // back to the loader, and is true when OnChunk is unset.
        derive(derived, rows);
        derived = rows;
        return !OnChunk || OnChunk(rows);
    };
    m_loader = &loader;
    // A Cancel that came before the loader existed still stops it here.
    if (m_cancel)
        loader.Cancel();
    result.rows = loader.Run();
    m_loader = nullptr;
    result.cancelled = loader.Cancelled();
    // Rows loaded after the last callback are derived here, and derive ignores an empty range, so
    // nothing is counted twice. A cancelled fill skips this, and its total covers only the derived
    // chunks.
    if (!result.cancelled)
        derive(derived, result.rows);
    result.total = m_total;
    return result;
}

void RegisterFill::derive(int from, int to)
{
    if (to <= from)
        return;
    const RegisterColumnIndex c(m_table);
    // An id seen twice keeps its last row.
    QHash<qint32, int> awaiting; // id -> row
    for (int r = from; r < to; ++r) {
        m_total += m_table.Value(c.sumav, r)->AsInteger();
        if (m_table.Value(c.isExecr, r)->AsInteger() == session::repair::AwaitingApproval)
            awaiting.insert(m_table.Value(c.id, r)->AsInteger(), r);
    }
    // The amount the status column shows, read once here for the rows of
    // the chunk rather than by a statement per painted cell.
    constexpr int kIds = 32;
    const QList<qint32> ids = awaiting.keys();
    // Ids go to the server 32 at a time through one statement, built on first use and reused by
    // later batches and chunks.
    for (qsizetype first = 0; first < ids.size(); first += kIds) {
        if (!m_comment4) {
            QStringList marks;
            for (int i = 0; i < kIds; ++i)
                marks << u"?"_s;
            m_comment4 = std::make_unique<db::Query>(u"select id, comment4 from operate where id in ("_s
                                                     + marks.join(u',') + u")"_s);
        }
        for (int i = 0; i < kIds; ++i)
            m_comment4->bind(i, ids[qMin(first + i, ids.size() - 1)]);
        m_comment4->exec();
        while (m_comment4->next()) {
            const int r = awaiting.value(qint32(m_comment4->integer(u"id"_s)), -1);
            const ApprovalPrice price = approvalPrice(m_comment4->text(u"comment4"_s), Nacinka);
            if (r >= 0)
                m_table.Value(c.amount, r)->SetAsString(price.kind == ApprovalPrice::Ok ? price.amountText() : QString());
        }
    }
    // Only the chunk's visible rows are counted here, since the rows were just loaded.
    countDaysOver(m_table, Norms, m_now, from, to);
}

} // namespace rp::reestr
