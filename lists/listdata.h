#pragma once

// The statements and computations of the lists windows, away from the
// widgets: the searches of the lists window, the confirmation of a receipt,
// the orders a new list gathers, the saving of a list and the lines of a
// saved one. Everything runs on the main connection's shared transaction.

#include "db/query.h"
#include "session/tableloader.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace rp::grid {
class TMemoryGrid;
}

namespace rp::lists {

// --- Amounts --------------------------------------------------------------
// Amounts are kept in kopecks, so a total is exactly the sum of its lines.

// An amount shown the workstation's way ("150,5", "1200", "" for none);
// nothing when the text is no amount.
std::optional<qint64> parseKopecks(const QString &text);
// A total as the windows show it: a whole number when it is whole, otherwise
// two decimals ("1200", "150,50").
QString kopecksText(qint64 kopecks);
// The amount for binding to a NUMERIC(15,2) parameter.
double kopecksValue(qint64 kopecks);

// --- Numbers typed by the user ---------------------------------------------

enum class NumberInput {
    Empty,   // nothing but blanks and line breaks
    Invalid, // not a whole number the INTEGER column can hold
    Valid,
};
// An order or list number as typed or scanned: blanks and a scanner's CR/LF
// around it are dropped; only digits within INTEGER count.
NumberInput parseNumber(const QString &text, qint32 &number);

// The user's point (CLIENT_COD) as the integer the statements bind.
qint64 pointId();

// --- The lists window --------------------------------------------------------

// The lists of the user's point by the date of making, from 00:00:00 of
// `first` up to (not including) 00:00:00 of the day after `last`, or by list
// number; rows appended to a table with the columns id, n_nakl, data,
// client_name, priyom_cod, suma (followed by " грн."), optype, is_execr and
// is_execv. Statements are prepared once and run again with new values.
class ListsSearch
{
public:
    ListsSearch();

    // The chunk callback of the loader: return false to stop.
    std::function<bool(int rowsSoFar)> OnChunk;

    int ByPeriod(grid::TMemoryGrid &table, const QDate &first, const QDate &last);
    int ByNumber(grid::TMemoryGrid &table, qint32 number);
    // Stops a running load (the window closes); whole rows stay.
    void Cancel();

    static QString periodStatement();
    static QString numberStatement();

private:
    int load(db::Query &query, grid::TMemoryGrid &table);

    db::Query m_period;
    db::Query m_number;
    session::TableLoader *m_loader = nullptr;
};

// Sets IS_EXECV 1 on the list row with this OPERATE.ID and commits.
void confirmReceipt(qint64 listId);

// --- A new list ------------------------------------------------------------

// The next list number from RAHUNOK_NAKL_GEN, committed at once (a number
// taken is used up even when the list is never saved).
qint64 takeListNumber();

struct ListLine
{
    QString model;
    qint64 kopecks = 0;
    qint32 order = 0;
};

struct ListToSave
{
    qint64 number = 0;
    int type = 0;
    QList<ListLine> lines;
};

// Gathers orders into a list and saves it.
class ListBuilder
{
public:
    ListBuilder();

    // The number of a financial report that already holds the order, or ""
    // when there is none.
    QString FinancialReportOf(qint32 order);
    // Appends the point's intake rows with this order number to a table
    // with the columns data1, n_nakl, model, imei and sumav; the rows added.
    int AddOrder(grid::TMemoryGrid &table, qint32 order);

    // Saves the list row, its lines and its total (SUMA) in one transaction,
    // committed once; a failure rolls everything back and throws. progress
    // hears of the lines written now and then, not for every line. Returns
    // the list row's OPERATE.ID.
    qint64 Save(const ListToSave &list, const std::function<void(int linesDone)> &progress = {});

    static QString orderStatement();
    static QString insertListStatement();
    static QString insertLineStatement();

private:
    db::Query m_reportsOfOrder;
    db::Query m_financialReport;
    db::Query m_order;
    db::Query m_pointName;
    db::Query m_insertList;
    db::Query m_insertLine;
    db::Query m_total;
};

// The point's name as the server has it (CLIENT.NAME of CLIENT_COD).
QString pointName();

// --- Types of lists ----------------------------------------------------------

// OPTYPE as the lists window shows it.
QString listTypeText(int optype);
// The act a list prints: the financial act for a financial report, the act
// of handing over for every other type.
QString actTemplate(int optype);

// --- A saved list -----------------------------------------------------------

// The lines of the list with this number into a table with the columns data,
// n_nakl, model, imei, cina, out_gar and is_gar; the intake's date, IMEI and
// warranty marks are those of the intake operation with the line's number
// (empty when it is gone).
int loadListLines(grid::TMemoryGrid &table, qint32 listNumber);
QString listLinesStatement();

// The total of an amount column over the table's rows.
qint64 columnKopecks(grid::TMemoryGrid &table, const QString &column);

} // namespace rp::lists
