/*
 * Wraps one prepared DSQL statement of the server's C API. prepare() describes the statement's
 * columns and parameters into XSQLDA areas and places every column in one aligned buffer.
 * execute() binds a vector of QVariants into a per-run parameter area, then opens a cursor, runs a
 * singleton, or just executes. fetch() and closeCursor() walk the rows. Handles are tied to the
 * attachment and transaction they were made in, so a statement is prepared again after a
 * reconnect, and a cursor whose transaction has ended is not freed a second time. ConnectionState
 * keeps up to kIdleStatements prepared statements idle and reuses them by their text.
 */
#include "db/native_p.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace rp::db::detail {

namespace {

// Given as the subtype of a text parameter bound to a non-text column, so that the server reads
// the bytes as UTF-8.
constexpr short kUtf8 = 4; // the connection's character set id

// Formats a raw block as an XSQLDA with count slots. The block is zeroed so every sqlvar starts
// empty, and sqln tells the server how many columns it may describe. The block must hold
// XSQLDA_LENGTH(count) bytes, as allocArea gives.
XSQLDA *newArea(char *block, int count)
{
    auto *area = reinterpret_cast<XSQLDA *>(block);
    std::memset(area, 0, XSQLDA_LENGTH(count));
    area->version = SQLDA_VERSION1;
    area->sqln = short(count);
    return area;
}

// Rounds count up to 1, so a statement without columns or parameters still gets a valid area.
std::unique_ptr<char[]> allocArea(int count)
{
    return std::make_unique<char[]>(XSQLDA_LENGTH(qMax(count, 1)));
}

bool isText(short type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

bool isInteger(short type)
{
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// Computes 10^n by repeated multiplication; n <= 0 gives 1. The NUMERIC scales use it, so scale -2
// gives 100.
qint64 power10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Converts to the server's day count: the Julian day shifted by a fixed offset.
ISC_DATE iscDate(const QDate &date)
{
    return ISC_DATE(date.toJulianDay() - 2400001);
}

ISC_TIME iscTime(const QTime &time)
{
    // Uses ten time units per millisecond, so 00:00:01.5 becomes 15000.
    return ISC_TIME(time.msecsSinceStartOfDay()) * 10;
}

} // namespace

Statement::Statement(ConnectionState &connection, const QByteArray &text)
    : connection(connection)
    , sql(text)
{
}

Statement::~Statement()
{
    release();
}

namespace {
// Enough for every statement a window and its saves use in turn.
constexpr size_t kIdleStatements = 64;
}

std::unique_ptr<Statement> ConnectionState::takeIdle(const QByteArray &text)
{
    // Searches from the newest kept statement, so the copy of a text closed most recently is the
    // one reused. The match leaves the pool and is handed to the caller.
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
        if ((*it)->sql == text) {
            std::unique_ptr<Statement> statement = std::move(*it);
            // std::next(it).base() is the forward iterator to the element that *it names.
            idle.erase(std::next(it).base());
            return statement;
        }
    }
    return {};
}

void ConnectionState::keepIdle(std::unique_ptr<Statement> statement) noexcept
{
    // Only prepared statements are kept, and their cursor is closed first. Past kIdleStatements
    // the oldest one is dropped, and its destructor frees its handle through release().
    if (!statement || !statement->prepared())
        return;
    statement->closeCursor();
    idle.push_back(std::move(statement));
    if (idle.size() > kIdleStatements)
        idle.pop_front();
}

// Returns the statement to its unprepared state. The handle is zero, there is no cursor or pending
// row, and the area pointers are cleared, so the next execute() or parameterCount() prepares
// again.
void Statement::release()
{
    // A handle of an attachment that has gone is not ours to free any more.
    if (m_handle && m_attachment == connection.attachment && connection.db) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &m_handle, DSQL_drop);
    }
    m_handle = 0;
    m_cursorOpen = false;
    m_singletonPending = m_singletonRow = false;
    out = in = inUse = nullptr;
}

void Statement::prepare()
{
    // Starts with release(), so preparing a live statement drops the old handle before a new one
    // is allocated in the current transaction.
    release();
    connection.ensureTransaction();
    ISC_STATUS_ARRAY status;
    if (isc_dsql_allocate_statement(status, &connection.db, &m_handle))
        throwStatus(status);
    m_attachment = connection.attachment;

    m_outBlock = allocArea(20);
    out = newArea(m_outBlock.get(), 20);
    // On a failed prepare the handle is freed before the error is thrown, so a statement with bad
    // text keeps no server handle.
    if (isc_dsql_prepare(status, &connection.tr, &m_handle, 0, sql.constData(), 3, out)) {
        const DbError error(statusText(status), statusCodes(status));
        release();
        throw error;
    }
    // The server reports the real column count in sqld. When it exceeds the 20 slots, a larger
    // area is made and described again.
    if (out->sqld > out->sqln) {
        const int n = out->sqld;
        m_outBlock = allocArea(n);
        out = newArea(m_outBlock.get(), n);
        if (isc_dsql_describe(status, &m_handle, 1, out))
            throwStatus(status);
    }
    // One buffer for every column, each value aligned for its type.
    size_t size = 0;
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &v = out->sqlvar[i];
        // BLOB and ARRAY columns are refused here, before any buffer is laid out.
        if ((v.sqltype & ~1) == SQL_BLOB || (v.sqltype & ~1) == SQL_ARRAY)
            throw DbError(u"Поле %1: тип BLOB/ARRAY не підтримується"_s.arg(columnName(i)));
        // Each column starts at the next multiple of 8, and a VARCHAR gets 2 more bytes for its
        // length prefix. For a SMALLINT followed by a VARCHAR(10), the offsets are 0 and 8 and the
        // total is 20.
        size = (size + 7) & ~size_t(7);
        size += size_t(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    }
    // The buffer has 8 spare bytes. The second pass repeats the same layout to point each sqldata
    // and sqlind into these buffers.
    m_outData = std::make_unique<char[]>(size + 8);
    m_outNulls.assign(size_t(qMax<int>(out->sqld, 1)), 0);
    size = 0;
    for (int i = 0; i < out->sqld; ++i) {
        XSQLVAR &v = out->sqlvar[i];
        size = (size + 7) & ~size_t(7);
        v.sqldata = m_outData.get() + size;
        v.sqlind = &m_outNulls[size_t(i)];
        size += size_t(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
    }

    // Parameters are described the same way, starting from a single slot.
    m_inBlock = allocArea(1);
    in = newArea(m_inBlock.get(), 1);
    if (isc_dsql_describe_bind(status, &m_handle, 1, in))
        throwStatus(status);
    if (in->sqld > in->sqln) {
        const int n = in->sqld;
        m_inBlock = allocArea(n);
        in = newArea(m_inBlock.get(), n);
        if (isc_dsql_describe_bind(status, &m_handle, 1, in))
            throwStatus(status);
    }
    // inUse is a second area of the same size. execute() fills it with the types each value is
    // actually bound as, while `in` keeps the types the server described.
    m_inUseBlock = allocArea(in->sqld);
    inUse = newArea(m_inUseBlock.get(), in->sqld);
    inUse->sqld = in->sqld;
    m_inBuffers.assign(size_t(in->sqld), QByteArray());
    m_inNulls.assign(size_t(qMax<int>(in->sqld, 1)), 0);

    // Asks for the statement type. The reply is the item byte, a 2-byte length, then the value,
    // each read with isc_vax_integer. A reply that does not start with the item leaves the type 0,
    // which execute() does not treat as a select.
    const char items[] = {isc_info_sql_stmt_type};
    char buffer[16];
    if (isc_dsql_sql_info(status, &m_handle, sizeof items, items, sizeof buffer, buffer))
        throwStatus(status);
    m_type = buffer[0] == isc_info_sql_stmt_type ? int(isc_vax_integer(buffer + 3, short(isc_vax_integer(buffer + 1, 2)))) : 0;
}

int Statement::parameterCount()
{
    // Prepares lazily, and again when the connection has been attached anew since the last
    // prepare.
    if (!m_handle || m_attachment != connection.attachment)
        prepare();
    return in->sqld;
}

QString Statement::columnName(int i) const
{
    const XSQLVAR &v = out->sqlvar[i];
    // The alias is preferred, so a column written "x as total" is named TOTAL and not by its
    // source name.
    if (v.aliasname_length > 0)
        return QString::fromUtf8(v.aliasname, v.aliasname_length);
    return QString::fromUtf8(v.sqlname, v.sqlname_length);
}

// Copies the described slot into var but keeps var's own indicator, and marks it nullable. It then
// sets var's type, length and scale to fit the value's type and stores the bytes in buffer. buffer
// must stay unchanged until the statement has run.
void Statement::bindValue(XSQLVAR &var, const XSQLVAR &described, const QVariant &value, QByteArray &buffer)
{
    const short type = described.sqltype & ~1;
    short *indicator = var.sqlind;
    var = described;
    var.sqlind = indicator;
    var.sqltype = short(type | 1);
    if (!value.isValid() || value.isNull()) {
        // NULL still points sqldata at a buffer at least as long as the described type plus a
        // length prefix.
        buffer.resize(qMax<int>(described.sqllen, 8) + 2);
        var.sqldata = buffer.data();
        *var.sqlind = -1;
        return;
    }
    *var.sqlind = 0;
    auto setInt64 = [&](qint64 v, short scale) {
        buffer.resize(sizeof(qint64));
        std::memcpy(buffer.data(), &v, sizeof v);
        var.sqltype = SQL_INT64 | 1;
        var.sqlscale = scale;
        var.sqllen = sizeof(qint64);
        var.sqlsubtype = 0;
    };
    auto setText = [&](const QByteArray &bytes) {
        // A text longer than this throws with the truncation code before anything is sent.
        if (bytes.size() > 32765)
            throw DbError(u"Значення параметра задовге (%1 байт)"_s.arg(bytes.size()), {long(isc_string_truncation)});
        buffer.resize(bytes.size() + 2);
        const quint16 n = quint16(bytes.size());
        std::memcpy(buffer.data(), &n, 2);
        std::memcpy(buffer.data() + 2, bytes.constData(), size_t(bytes.size()));
        var.sqltype = SQL_VARYING | 1;
        var.sqllen = short(bytes.size());
        var.sqlscale = 0;
        // The server takes the text in the connection's character set.
        var.sqlsubtype = isText(type) ? described.sqlsubtype : kUtf8;
    };

    switch (value.typeId()) {
    case QMetaType::Bool:
        // A BOOLEAN column gets one byte; any other column gets the integer 0 or 1.
        if (type == SQL_BOOLEAN) {
            buffer.resize(1);
            buffer[0] = value.toBool() ? 1 : 0;
            var.sqllen = 1;
        } else {
            setInt64(value.toBool() ? 1 : 0, 0);
        }
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // An integer bound to a scaled integer column is multiplied up. 5 bound to a column of
        // scale -2 is sent as 500 with that scale, which is 5.00.
        if (isInteger(type) && described.sqlscale < 0)
            setInt64(value.toLongLong() * power10(-described.sqlscale), described.sqlscale);
        else
            setInt64(value.toLongLong(), 0);
        break;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // The limit 9e15 / 10^scale keeps the scaled value where a double still holds integers
        // exactly. Larger, infinite or NaN values, and columns of other types, are sent as a
        // double.
        if (isInteger(type) && described.sqlscale < 0 && std::isfinite(v)
            && std::fabs(v) < 9.0e15 / double(power10(-described.sqlscale))) {
            // A NUMERIC parameter gets the exact scaled integer, so 150.5 is
            // stored as 150.50, never as the nearest binary fraction.
            setInt64(std::llround(v * double(power10(-described.sqlscale))), described.sqlscale);
        } else {
            buffer.resize(sizeof(double));
            std::memcpy(buffer.data(), &v, sizeof v);
            var.sqltype = SQL_DOUBLE | 1;
            var.sqllen = sizeof(double);
            var.sqlscale = 0;
            var.sqlsubtype = 0;
        }
        break;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: {
        // A date alone becomes midnight of that day. A time alone is put on the fixed day the code
        // gives.
        const QDateTime dt = value.typeId() == QMetaType::QDateTime ? value.toDateTime()
                             : value.typeId() == QMetaType::QDate  ? QDateTime(value.toDate(), QTime(0, 0))
                                                                   : QDateTime(QDate(1899, 12, 30), value.toTime());
        // An invalid date or time binds NULL through an empty text slot.
        if (!dt.isValid()) {
            setText(QByteArray());
            *var.sqlind = -1;
            break;
        }
        var.sqlscale = 0;
        var.sqlsubtype = 0;
        if (type == SQL_TYPE_DATE) {
            const ISC_DATE d = iscDate(dt.date());
            buffer.resize(sizeof d);
            std::memcpy(buffer.data(), &d, sizeof d);
            var.sqltype = SQL_TYPE_DATE | 1;
            var.sqllen = sizeof d;
        } else if (type == SQL_TYPE_TIME) {
            const ISC_TIME t = iscTime(dt.time());
            buffer.resize(sizeof t);
            std::memcpy(buffer.data(), &t, sizeof t);
            var.sqltype = SQL_TYPE_TIME | 1;
            var.sqllen = sizeof t;
        } else {
            ISC_TIMESTAMP ts{iscDate(dt.date()), iscTime(dt.time())};
            buffer.resize(sizeof ts);
            std::memcpy(buffer.data(), &ts, sizeof ts);
            var.sqltype = SQL_TIMESTAMP | 1;
            var.sqllen = sizeof ts;
        }
        break;
    }
    case QMetaType::QByteArray:
        setText(value.toByteArray());
        break;
    default:
        setText(value.toString().toUtf8());
        break;
    }
    var.sqldata = buffer.data();
}

void Statement::execute(const std::vector<QVariant> &values)
{
    // A statement prepared on an earlier attachment is prepared again before use.
    if (!m_handle || m_attachment != connection.attachment)
        prepare();
    // A cursor left open by the previous run is closed first, so the same handle can run again
    // with new values.
    closeCursor();
    connection.ensureTransaction();
    const int n = in->sqld;
    // Missing values throw, naming the first unset parameter counted from 1. Surplus values are
    // ignored.
    if (int(values.size()) < n)
        throw DbError(u"Не задано значення параметра %1 запиту"_s.arg(values.size() + 1));
    for (int i = 0; i < n; ++i) {
        XSQLVAR &var = inUse->sqlvar[i];
        // The indicator is set again on each run because bindValue copies the described slot over
        // var.
        var.sqlind = &m_inNulls[size_t(i)];
        bindValue(var, in->sqlvar[i], values[size_t(i)], m_inBuffers[size_t(i)]);
    }
    ISC_STATUS_ARRAY status;
    const bool cursor = m_type == isc_info_sql_stmt_select || m_type == isc_info_sql_stmt_select_for_upd;
    if (cursor) {
        if (isc_dsql_execute(status, &connection.tr, &m_handle, 3, n ? inUse : nullptr))
            throwStatus(status);
        m_cursorOpen = true;
        // The transaction is recorded so that fetch() and closeCursor() can tell whether it ended
        // while the cursor was open.
        m_cursorTransaction = connection.transaction;
    } else if (out->sqld > 0) {
        // A procedure call or a statement with "returning": one row at once.
        if (isc_dsql_execute2(status, &connection.tr, &m_handle, 3, n ? inUse : nullptr, out))
            throwStatus(status);
        m_singletonPending = true;
        m_singletonRow = true;
    } else {
        if (isc_dsql_execute(status, &connection.tr, &m_handle, 3, n ? inUse : nullptr))
            throwStatus(status);
    }
}

bool Statement::fetch()
{
    // A singleton's row comes back once, and after that fetch() returns false.
    if (m_singletonPending) {
        m_singletonPending = false;
        return m_singletonRow;
    }
    if (!m_cursorOpen)
        return false;
    if (m_cursorTransaction != connection.transaction) {
        m_cursorOpen = false;
        throw DbError(u"Вибірку перервано: транзакцію завершено під час читання рядків"_s);
    }
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = isc_dsql_fetch(status, &m_handle, 3, out);
    if (rc == 0)
        return true;
    // A result of 100 is taken as the end of the rows: the cursor is closed and false returned.
    if (rc == 100) {
        closeCursor();
        return false;
    }
    // Any other failure marks the cursor closed before the server's error is thrown.
    m_cursorOpen = false;
    throwStatus(status);
}

void Statement::closeCursor()
{
    // Dropping a pending singleton row here means a closed statement never returns a stale row.
    m_singletonPending = false;
    if (!m_cursorOpen)
        return;
    m_cursorOpen = false;
    // A cursor whose transaction has ended was closed by the server.
    if (m_cursorTransaction == connection.transaction && m_attachment == connection.attachment && connection.db) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &m_handle, DSQL_close);
    }
}

int Statement::rowsAffected()
{
    // Returns -1 before prepare and when the info call fails. Otherwise it returns the sum of the
    // insert, update and delete counts, and other counts in the reply are left out.
    if (!m_handle)
        return -1;
    ISC_STATUS_ARRAY status;
    const char items[] = {isc_info_sql_records};
    char buffer[64];
    if (isc_dsql_sql_info(status, &m_handle, sizeof items, items, sizeof buffer, buffer) || buffer[0] != isc_info_sql_records)
        return -1;
    int count = 0;
    // Skips the item byte and its 2-byte length. Each entry after that is an item, a 2-byte length
    // and a value of that length. The loop stops at isc_info_end or 3 bytes before the buffer's
    // end.
    const char *p = buffer + 3;
    while (*p != isc_info_end && p < buffer + sizeof buffer - 3) {
        const char item = *p++;
        const short len = short(isc_vax_integer(p, 2));
        p += 2;
        const int value = int(isc_vax_integer(p, len));
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            count += value;
    }
    return count;
}

} // namespace rp::db::detail
