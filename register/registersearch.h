#pragma once

// The register of operations without its window: the columns of its table,
// the statements of its five searches and the fill that runs one of them into
// the table in chunks, with what the rows show besides their columns (the
// amount awaiting approval, the days past a stage's norm).

#include "grid/memorygrid.h"
#include "register/stagenorms.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace rp::db {
class Query;
}
namespace rp::session {
class TableLoader;
}

namespace rp::reestr {

// One column of the register table as the grid shows it.
struct RegisterColumn
{
    QString name;
    QString caption;
    int width;
    bool visible;
    grid::TVAValueType type;
};

// The thirty columns of the grid, in order. Every cell's AsString is the
// field's text; the order number, flags and amounts are stored as numbers
// (so "Замовлення" sorts 999 before 1000), dates as their date-time text.
const QList<RegisterColumn> &registerColumns();
// The column appended for the days past a stage's norm, hidden until the
// quick filter of overdue operations is on.
const RegisterColumn &daysOverColumn();

// Columns of the table that the grid does not show: the dates as day serials
// (sorting and day counts by value), the centre's last repair change and the
// amount awaiting approval as the status column writes it.
namespace col {
inline const QString DataKey = QStringLiteral("data_key");
inline const QString DatarKey = QStringLiteral("datar_key");
inline const QString DatavKey = QStringLiteral("datav_key");
inline const QString Datar2Key = QStringLiteral("datar2_key");
inline const QString Data2vKey = QStringLiteral("data2v_key");
inline const QString LastUpdater = QStringLiteral("last_updater");
inline const QString ApprovalAmount = QStringLiteral("suma_pog");
inline const QString DaysOver = QStringLiteral("days_over");
}
// Where the values of a register table are: its columns looked up once,
// so that going through rows (or painting a cell) asks for none by name.
struct RegisterColumnIndex
{
    explicit RegisterColumnIndex(const grid::TMemoryGrid &table);
    int id, nNakl, state, isExecr, isExecv, isGar, outGar, regionUserOut, isProplat, sumav, pr, pr2;
    int data, datar, datar2, datav, data2v; // their day serials
    int lastUpdater, amount, daysOver;
};

// The serial column of a date column ("data" -> "data_key"); empty for
// other columns.
QString dateKeyColumn(const QString &column);
// Adds the columns the grid does not show to a table that has the grid's.
void addHiddenColumns(grid::TMemoryGrid &table);

enum class SearchKind {
    Filter,   // period, kind of operations and warranty
    Number,   // e_n_nakl
    Imei,     // e_ime
    Serial,   // e_serial
    Customer, // e_client
};

struct SearchRequest
{
    SearchKind kind = SearchKind::Filter;
    // Filter search: the first and last day, the cb_period item and the
    // warranty item (0 for all).
    QDate from;
    QDate to;
    int period = 0;
    int warranty = 0;
    // The other searches: the text typed into their field.
    QString text;
};

// A search's statement with its values.
struct SearchStatement
{
    QString sql;
    QVariantMap values;
};

// The statement of a search for the point CLIENT_COD, or nothing when the
// typed value cannot match any operation: a number that is no whole number
// in N_NAKL's range, an IMEI, serial or customer name longer than its column
// or with characters the database's code page cannot hold.
std::optional<SearchStatement> searchStatement(const SearchRequest &request, const QString &clientCod);

// The whole number typed into e_n_nakl (blanks and leading zeros aside), or
// nothing.
std::optional<qint32> orderNumber(const QString &text);

// Runs a search into the register table: resets the shared transaction,
// empties the table and appends the result through the table loader, a
// chunk at a time; after each chunk the new rows get their amount awaiting
// approval and their days past the norm, then OnChunk runs.
class RegisterFill
{
public:
    explicit RegisterFill(grid::TMemoryGrid &table);
    ~RegisterFill();
    RegisterFill(const RegisterFill &) = delete;
    RegisterFill &operator=(const RegisterFill &) = delete;

    // The first rows show after FirstChunkMs; later chunks, which each cost
    // the window a repaint, come every ChunkMs (or ChunkRows rows).
    int FirstChunkMs = 30;
    int ChunkMs = 100;
    int ChunkRows = 5000;
    StageNorms Norms;
    // The point's mark-up in percent, for the amounts awaiting approval.
    double Nacinka = 0;
    // The moment the days in a stage are counted to (the workstation's clock
    // when not set).
    QDateTime Now;
    // After each chunk, with the rows so far; false stops the fill.
    std::function<bool(int rowsSoFar)> OnChunk;

    struct Result
    {
        int rows = 0;
        qint64 total = 0;       // the SUMAV of the rows, each rounded to a whole number
        bool cancelled = false; // stopped before the end (the rows so far stay)
    };
    // A failing statement throws DbError; the table then holds the rows
    // read before it.
    Result Run(const SearchRequest &request, const QString &clientCod);
    void Cancel();
    bool Running() const { return m_running; }

private:
    void derive(int from, int to);

    grid::TMemoryGrid &m_table;
    std::unique_ptr<db::Query> m_comment4;
    session::TableLoader *m_loader = nullptr;
    bool m_cancel = false;
    bool m_running = false;
    qint64 m_total = 0;
    double m_now = 0;
};

// Days past the norms for every row of the table (hidden rows too), after
// the norms changed; returns the rows past their norm.
int recountDaysOver(grid::TMemoryGrid &table, const StageNorms &norms, const QDateTime &now);
// The rows past their norm (hidden rows too).
int overdueCount(grid::TMemoryGrid &table);

} // namespace rp::reestr
