#pragma once

// The database layer's own view of the Firebird client library. Nothing
// outside db/ includes this header.

#include "db/dberror.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>

#include <ibase.h>

#include <atomic>
#include <memory>
#include <deque>
#include <mutex>
#include <vector>

namespace rp::db::detail {

// Throws DbError with the text and codes of a failed call's status vector.
[[noreturn]] void throwStatus(const ISC_STATUS *status);
QString statusText(const ISC_STATUS *status);
QList<long> statusCodes(const ISC_STATUS *status);

// The running watchdog inquiry. It outlives an abandoned wait: the worker
// thread keeps its own reference.
struct Probe
{
    std::mutex mutex;
    bool done = false;
    bool ok = false;
    QElapsedTimer started;
};

class Statement;

struct ConnectionState
{
    QString name;
    QString user;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // Counters that tell a statement whether the attachment it was prepared
    // on and the transaction its cursor was opened in still exist.
    quint64 attachment = 0;
    quint64 transaction = 0;
    int writeDepth = 0; // active write guards
    std::shared_ptr<Probe> probe;
    bool lastProbeFailed = false;

    // Statements whose Query has gone, still prepared, for the next Query
    // with the same text: windows and saves build their queries anew on every
    // use, and each prepare costs the server a parse and a round trip.
    std::deque<std::unique_ptr<Statement>> idle;
    std::unique_ptr<Statement> takeIdle(const QByteArray &sql);
    void keepIdle(std::unique_ptr<Statement> statement) noexcept;

    bool open() const { return db != 0; }
    void ensureTransaction();
};

// One prepared statement with its input and output areas. The statement is
// prepared on the first execution and kept for the next ones while its text
// stays the same; a statement whose attachment has gone is prepared anew.
class Statement
{
public:
    Statement(ConnectionState &connection, const QByteArray &sql); // UTF-8, placeholders as "?"
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Positional values (the named ones are mapped to positions by Query).
    void execute(const std::vector<QVariant> &values);
    bool fetch();
    void closeCursor();
    int rowsAffected();

    int parameterCount();
    // Prepared on the attachment that is open now.
    bool prepared() const { return m_handle && m_attachment == connection.attachment && connection.db; }
    int columnCount() const { return out ? out->sqld : 0; }
    const XSQLVAR &column(int i) const { return out->sqlvar[i]; }
    QString columnName(int i) const;
    bool isNull(int i) const
    {
        const XSQLVAR &v = out->sqlvar[i];
        return (v.sqltype & 1) && *v.sqlind < 0;
    }

    ConnectionState &connection;
    const QByteArray sql; // UTF-8, placeholders as "?"

private:
    void prepare();
    void release();
    void bindValue(XSQLVAR &var, const XSQLVAR &described, const QVariant &value, QByteArray &buffer);

    isc_stmt_handle m_handle = 0;
    quint64 m_attachment = 0;
    quint64 m_cursorTransaction = 0;
    int m_type = 0;
    bool m_cursorOpen = false;
    bool m_singletonPending = false;
    bool m_singletonRow = false;
    std::unique_ptr<char[]> m_outBlock; // the output area
    std::unique_ptr<char[]> m_outData;  // the values it points at
    std::vector<short> m_outNulls;
    std::unique_ptr<char[]> m_inBlock;    // the described input area
    std::unique_ptr<char[]> m_inUseBlock; // the input area as this execution fills it
    std::vector<QByteArray> m_inBuffers;
    std::vector<short> m_inNulls;

public:
    XSQLDA *out = nullptr;
    XSQLDA *in = nullptr;
    XSQLDA *inUse = nullptr;
};

// Day serials and the server's dates: days since 1899-12-30 against days
// since 1858-11-17 (ISC_DATE), time of day in 1/10000 s.
inline constexpr int kSerialToIscDate = 15018;
inline double serialOf(ISC_DATE date, ISC_TIME time)
{
    const double days = double(date - kSerialToIscDate);
    const double fraction = double(time) / (86400.0 * 10000.0);
    // Before the epoch the fraction still counts forward within the day.
    return days < 0 ? days - fraction : days + fraction;
}
inline QDateTime dateTimeOf(ISC_DATE date, ISC_TIME time)
{
    return QDateTime(QDate::fromJulianDay(qint64(date) + 2400001), QTime::fromMSecsSinceStartOfDay(int(time / 10)));
}

} // namespace rp::db::detail
