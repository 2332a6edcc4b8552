/*
 * Backs the list windows with data: amounts as kopecks, typed list numbers, searches for the
 * current point's saved lists, and the saving and loading of a list's lines. ListsSearch and
 * ListBuilder build their statements once in their constructors and rebind them on each call.
 * ListBuilder::Save inserts the list's OPERATE row, reads back its ID, inserts each line against
 * that ID, then writes the total, and commits only after the last step. Money moves as qint64
 * kopecks and becomes a double only when bound. Every search binds pointId, so results come from
 * the user's own point.
 */
#include "lists/listdata.h"

#include "db/connection.h"
#include "db/dberror.h"
#include "db/server.h"
#include "db/writetransaction.h"
#include "grid/memorygrid.h"
#include "platform/clock.h"
#include "platform/formats.h"
#include "session/operationstatus.h"
#include "session/usercontext.h"

#include <QElapsedTimer>

#include <limits>

using namespace Qt::StringLiterals;

namespace rp::lists {

// --- Amounts ----------------------------------------------------------------

std::optional<qint64> parseKopecks(const QString &text)
{
    const QString t = text.trimmed();
    // Blank text counts as zero, not as an error.
    if (t.isEmpty())
        return 0;
    qsizetype i = 0;
    bool negative = false;
    // At most one leading sign; it is applied after rounding, so rounding works on the magnitude.
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++i;
    }
    const QChar separator = Formats::decimalSeparator();
    qint64 whole = 0;
    qint64 cents = 0;
    int decimals = 0;
    bool inFraction = false;
    bool digits = false;
    bool roundUp = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit()) {
            const int d = c.digitValue();
            digits = true;
            if (!inFraction) {
                // Stops long before whole * 100 + cents could overflow qint64.
                if (whole > (std::numeric_limits<qint64>::max() - 9) / 1000)
                    return std::nullopt;
                whole = whole * 10 + d;
            } else if (decimals < 2) {
                cents = cents * 10 + d;
                ++decimals;
            } else if (decimals == 2) {
                // "12.345" gives whole 12, cents 34 and roundUp, so 1235 kopecks; "-0.005" gives
                // -1.
                roundUp = d >= 5; // the third decimal rounds, the rest do not matter
                ++decimals;
            }
        } else if (!inFraction && (c == separator || c == u'.' || c == u',')) {
            inFraction = true;
        } else {
            return std::nullopt;
        }
    }
    // A sign or separator with no digit, such as "-" or ",", is rejected.
    if (!digits)
        return std::nullopt;
    // "3.5" leaves cents 5 with one decimal, scaled to 50, so 350 kopecks.
    while (decimals < 2) {
        cents *= 10;
        ++decimals;
    }
    qint64 value = whole * 100 + cents + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

QString kopecksText(qint64 kopecks)
{
    return Formats::kopecksToText(kopecks);
}

double kopecksValue(qint64 kopecks)
{
    // Divided once: the binding multiplies back and rounds to the exact kopeck.
    return double(kopecks) / 100.0;
}

// --- Numbers ----------------------------------------------------------------

NumberInput parseNumber(const QString &text, qint32 &number)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return NumberInput::Empty;
    // Eleven or more characters cannot be a list number; only ASCII digits count, with no sign.
    // number is written only on Valid.
    if (t.size() > 10)
        return NumberInput::Invalid;
    qint64 value = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return NumberInput::Invalid;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > std::numeric_limits<qint32>::max())
        return NumberInput::Invalid;
    number = qint32(value);
    return NumberInput::Valid;
}

qint64 pointId()
{
    bool ok = false;
    // A blank or non-numeric client code gives 0.
    const qint64 id = userContext().CLIENT_COD.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

// --- The lists window ---------------------------------------------------------

namespace {

// The columns are named instead of "*": the server sorts whole rows at their
// declared width, and an OPERATE row is wide.
const QString kListColumns = u"select o.id, o.n_nakl, o.data, o.client_name, c.name as priyom_cod, o.suma, "
                             "o.optype, o.is_execr, o.is_execv from operate o,client c "_s;

} // namespace

QString ListsSearch::periodStatement()
{
    // opercode 6 marks the list rows, the same value insertListStatement writes; the client is
    // matched by name, looked up from the bound id.
    return QStringList{
        kListColumns + u"where c.id=o.priyom_cod and o.client_name="_s,
        u"(select name from client where id=:client) and o.opercode=6 and "_s,
        u"(o.data>=:datain and o.data<:dataout) order by o.n_nakl"_s,
    }.join(u'\n');
}

QString ListsSearch::numberStatement()
{
    return kListColumns
           + u"where c.id=o.priyom_cod and o.n_nakl=:n_nakl and o.client_name=(select name from client where id=:client)"
             " and o.opercode=6  order by o.n_nakl"_s;
}

ListsSearch::ListsSearch()
    : m_period(periodStatement())
    , m_number(numberStatement())
{
}

int ListsSearch::ByPeriod(grid::TMemoryGrid &table, const QDate &first, const QDate &last)
{
    // The table is emptied so load's counters start from row 0.
    db::Connection::main().resetForSearch();
    table.SetRowCount(0);
    // The whole last day: a list made at 23:59:59.5 belongs to it.
    m_period.bind(u"client"_s, pointId())
        .bind(u"datain"_s, QDateTime(first, QTime(0, 0)))
        .bind(u"dataout"_s, QDateTime(last.addDays(1), QTime(0, 0)))
        .exec();
    return load(m_period, table);
}

int ListsSearch::ByNumber(grid::TMemoryGrid &table, qint32 number)
{
    db::Connection::main().resetForSearch();
    table.SetRowCount(0);
    m_number.bind(u"n_nakl"_s, number).bind(u"client"_s, pointId()).exec();
    return load(m_number, table);
}

void ListsSearch::Cancel()
{
    // m_loader is set only while load runs; at other times Cancel does nothing.
    if (m_loader)
        m_loader->Cancel();
}

int ListsSearch::load(db::Query &query, grid::TMemoryGrid &table)
{
    const int suma = table.Columns().IndexOfName(u"suma"_s);
    // done counts the rows already given the " грн." suffix, so each row gets it once across
    // chunks and the final pass.
    int done = table.RowCount();
    const auto currency = [&](int upTo) {
        for (; done < upTo; ++done) {
            grid::TValue *v = table.Value(suma, done);
            v->SetAsString(v->AsString() + u" грн."_s);
        }
    };
    const int first = table.RowCount();
    session::TableLoader loader(query, table);
    loader.OnChunk = [&](int rows) {
        currency(first + rows);
        // With no OnChunk set, loading goes on.
        return OnChunk ? OnChunk(rows) : true;
    };
    m_loader = &loader;
    // Forget clears m_loader however load leaves, also by an exception, so Cancel never reaches a
    // loader that has gone.
    struct Forget
    {
        session::TableLoader *&loader;
        ~Forget() { loader = nullptr; }
    } forget{m_loader};
    const int rows = loader.Run();
    // Rows after the last chunk report get their suffix here.
    currency(table.RowCount());
    return rows;
}

void confirmReceipt(qint64 listId)
{
    // Marks one list as received (is_execv = 1) in a write transaction of its own.
    db::WriteTransaction write;
    db::Query q(u"update operate set is_execv = 1 where id=:id"_s);
    q.bind(u"id"_s, listId).exec();
    write.commit();
}

// --- A new list ---------------------------------------------------------------

qint64 takeListNumber()
{
    // The main connection is committed right after the number is taken.
    const qint64 number = db::nextNumber(u"RAHUNOK_NAKL_GEN"_s);
    db::Connection::main().commit();
    return number;
}

QString pointName()
{
    db::Query q(u"select name from client where id=:id"_s);
    q.bind(u"id"_s, pointId()).exec();
    const QString name = q.next() ? q.text(u"NAME"_s) : QString();
    q.close();
    return name;
}

QString listTypeText(int optype)
{
    // Any other type gives empty text.
    switch (optype) {
    case session::listtype::Shipment: return u"Відправка телефонів"_s;
    case session::listtype::Financial: return u"Фінансова звітність"_s;
    default: return {};
    }
}

QString actTemplate(int optype)
{
    // Financial lists get their own template; every other type uses the intake one.
    return optype == session::listtype::Financial ? u"\\Source\\akt_fin_pered.frf"_s : u"\\Source\\akt_priyom_pered.frf"_s;
}

QString ListBuilder::orderStatement()
{
    // The aliases data1, model, imei and sumav name the grid columns the rows load into.
    return u"select o.data as data1,o.n_nakl,t.name as model,o.ime as imei,o.sumav from operate o,tovar_list t "
           "where t.id=o.tovar_cod and o.client_name=(select name from client where id=:client)  and o.n_nakl=:n_nakl"_s;
}

QString ListBuilder::insertListStatement()
{
    // The values follow the column list by position, so a column added to one list needs its value
    // at the same place; RETURNING ID hands Save the new row's id.
    return QStringList{
        u"INSERT INTO OPERATE (ID, RELCOD, DATA, DATA2, OPERCODE,"_s,
        u"N_NAKL, N_NAKL2, TOVAR_COD, IME, SERIAL, CLIENT_NAME, PRIYOM_COD,"_s,
        u"PRIYOM_COD2, CREATE_DATA, CREATOR_NAME, LAST_UPDATE, LAST_USER_NAME,"_s,
        u"IS_GAR, SUMA, SUMA2, CAHE, COMMENT, COMMENT2, COMMENT3, COMMENT4,"_s,
        u"IS_EXEC, KILKIST, IS_PIDPYS, PIDPYS_NAME, PIDPYS_DATA, KURS, MSN, "_s,
        u"DATACREATE, DATAPRODAG, CUSTCOMPL_COD, PROBLEM_COD, PROBLEM_COD2, "_s,
        u"REPAIR_COD, REPAIR_COD2, WORKTIME, MOTOROLA1, MOTOROLA2, FAILURE_COD, "_s,
        u"ROBOTA, REPAIRTYPE, SKLAD_COD, BG_COD, AB_COD, IS_PROPLAT, IS_CONFIRM, "_s,
        u"IS_WAIT, IS_IMPORT, OUT_GAR, PRYCHYNA, PRYCHYNA2, DATAR, DATAR2, IMER, "_s,
        u"SERIALR, PRIYOM_CODR, IS_EXECR, MSNR, STATE, COMMENTR, COMMENT2R, DATAV,"_s,
        u"DATA2V, PRIYOM_CODV, COMMENTV, COMMENT2V, IS_EXECV, PRYCHYNAV, "_s,
        u"LAST_UPDATER, LAST_UPDATEV, LAST_USER_NAMER, LAST_USER_NAMEV, SUMAV, "_s,
        u"VIDDIL_COD, IS_BLOCK, BLOCK_USER, BLOCK_DATA, ICHANGE, CH_COUNT, "_s,
        u"CH_BLOCK_COUNT, CARTKA_COD, N_RAH, IS_TERM, SUM_TERM, DIAGNOZ_TIME, "_s,
        u"REMONT_TIME, POVTOR_STATUS, REGION_USER_OUT, REGION_USER_IN,OPTYPE,OWNER_LIST,EDIT_OWNER) VALUES("_s,
        u"0,0,:data,null,6,:n_nakl,null,"_s,
        u"'0','','',"_s,
        u":client_name,:priyom_cod,0,:data,"_s,
        u":creator_name,null,null,'0',0,0,"_s,
        u"'0','','',"_s,
        u"'','',"_s,
        u"0,0,0,null,null,0,'',:data,:data,"_s,
        u"0,0,0,0,0,0,0,0,0,0,0,0,0,0,"_s,
        u"0,0,0,0,0,0,0,null,null,null,null,0,1,null,0,null,null,null,null,0,null,null,0,0,null,null,null,null,0,1,0,"
        "null,null,null,1,0,"_s,
        u"null,null,0,0,0,0,0,0,:region_user_in,:optype,:ow_list,:ed_own) returning ID"_s,
    }.join(u'\n');
}

QString ListBuilder::insertLineStatement()
{
    // With no column list, the values follow RAHUNOK_DETAL's column order; relcod ties each line
    // to its list's OPERATE id, and each line is one piece at price :cina.
    return QStringList{
        u"INSERT INTO RAHUNOK_DETAL VALUES (0,:tovar_name,"_s,
        u"'шт.',1,:cina,:n_nakl,"_s,
        u":relcod,0,NULL, NULL,:data"_s,
        u",:creator_name"_s,
        u",NULL,null,:data)"_s,
    }.join(u'\n');
}

ListBuilder::ListBuilder()
    : m_reportsOfOrder(u"select relcod from rahunok_detal where n_nakl=:n_nakl"_s)
    , m_financialReport(u"select n_nakl from operate where opercode =6 and optype=3 and id=:id"_s)
    , m_order(orderStatement())
    , m_pointName(u"select name from client where id=:id"_s)
    , m_insertList(insertListStatement())
    , m_insertLine(insertLineStatement())
    , m_total(u"update operate set suma=:suma where opercode=6 and n_nakl=:n_nakl"_s)
{
}

QString ListBuilder::FinancialReportOf(qint32 order)
{
    // All relcods are read and the query closed before the second query runs, so the two are never
    // open together.
    QList<qint64> lists;
    m_reportsOfOrder.bind(u"n_nakl"_s, order).exec();
    while (m_reportsOfOrder.next())
        if (!m_reportsOfOrder.isNull(0))
            lists << m_reportsOfOrder.int64At(0);
    m_reportsOfOrder.close();
    for (qint64 id : std::as_const(lists)) {
        m_financialReport.bind(u"id"_s, id).exec();
        const QString number = m_financialReport.next() ? m_financialReport.textAt(0) : QString();
        m_financialReport.close();
        // The first linked list that is a financial report (opercode 6, optype 3) wins; empty text
        // when none is.
        if (!number.isEmpty())
            return number;
    }
    return {};
}

int ListBuilder::AddOrder(grid::TMemoryGrid &table, qint32 order)
{
    m_order.bind(u"client"_s, pointId()).bind(u"n_nakl"_s, order).exec();
    return session::loadTable(m_order, table);
}

qint64 ListBuilder::Save(const ListToSave &list, const std::function<void(int linesDone)> &progress)
{
    const UserContext &uc = userContext();
    const QString user = db::Connection::main().user();
    const QDateTime now = Clock::now();
    bool numeric = false;
    // A non-numeric USER_CLIENT_ID puts 0 in priyom_cod.
    const qint64 ownClient = uc.USER_CLIENT_ID.trimmed().toLongLong(&numeric);

    db::WriteTransaction write;
    m_pointName.bind(u"id"_s, pointId()).exec();
    const QString point = m_pointName.next() ? m_pointName.text(u"NAME"_s) : QString();
    m_pointName.close();

    // ow_list is "1" for DB_COD 1, otherwise "1 " and the code, so DB_COD 4 gives "1 4".
    m_insertList.bind(u"data"_s, now)
        .bind(u"n_nakl"_s, list.number)
        .bind(u"client_name"_s, point)
        .bind(u"priyom_cod"_s, numeric ? ownClient : 0)
        .bind(u"creator_name"_s, user)
        .bind(u"region_user_in"_s, uc.ID.trimmed().toLongLong())
        .bind(u"optype"_s, list.type)
        .bind(u"ow_list"_s, uc.DB_COD == 1 ? u"1"_s : u"1 "_s + QString::number(uc.DB_COD))
        .bind(u"ed_own"_s, uc.DB_COD)
        .exec();
    // The save stops before commit when no ID comes back.
    if (!m_insertList.next())
        throw db::DbError(u"Сервер не повернув код нової накладної"_s);
    const qint64 id = m_insertList.int64At(0);
    m_insertList.close();

    qint64 total = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    // The list-wide parameters are bound once; the loop rebinds only those that differ per line.
    m_insertLine.bind(u"relcod"_s, id).bind(u"data"_s, now).bind(u"creator_name"_s, user);
    for (int i = 0; i < list.lines.size(); ++i) {
        const ListLine &line = list.lines[i];
        m_insertLine.bind(u"tovar_name"_s, line.model)
            .bind(u"cina"_s, kopecksValue(line.kopecks))
            .bind(u"n_nakl"_s, line.order)
            .exec();
        // The total is summed in exact kopecks and turned into a double once for m_total.
        total += line.kopecks;
        // Progress is reported at most about every 40 ms; the call after the loop always reports
        // the full count.
        if (progress && sinceReport.elapsed() >= 40) {
            progress(i + 1);
            sinceReport.restart();
        }
    }
    if (progress)
        progress(int(list.lines.size()));

    // The total row is found by list number and opercode 6 inside the same transaction.
    m_total.bind(u"suma"_s, kopecksValue(total)).bind(u"n_nakl"_s, list.number).exec();
    write.commit();
    return id;
}

// --- A saved list ---------------------------------------------------------------

QString listLinesStatement()
{
    // Lists and orders number from two generators, so a list may carry an
    // order's number: the sub-selects take the intake operation only.
    return QStringList{
        u"select rd.n_nakl,rd.tovar_name as model,rd.cina,(select data from operate where n_nakl=rd.n_nakl and opercode=1) as data,"_s,
        u"(select ime from operate where n_nakl=rd.n_nakl and opercode=1) as imei,(select is_gar from operate where n_nakl=rd.n_nakl and opercode=1) as is_gar,"_s,
        u"(select out_gar from operate where n_nakl=rd.n_nakl and opercode=1) as out_gar from RAHUNOK_DETAL rd,operate op where rd.relcod=op.id and op.opercode=6 and op.n_nakl =:n_nakl"_s,
    }.join(u'\n');
}

int loadListLines(grid::TMemoryGrid &table, qint32 listNumber)
{
    // The latest committed lines, as every search sees them.
    db::Connection::main().resetForSearch();
    db::Query q(listLinesStatement());
    q.bind(u"n_nakl"_s, listNumber).exec();
    return session::loadTable(q, table);
}

qint64 columnKopecks(grid::TMemoryGrid &table, const QString &column)
{
    const int c = table.Columns().IndexOfName(column);
    qint64 total = 0;
    for (int r = 0; r < table.RowCount(); ++r)
        total += parseKopecks(table.Value(c, r)->AsString()).value_or(0);
    return total;
}

} // namespace rp::lists
