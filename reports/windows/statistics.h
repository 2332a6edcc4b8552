#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace rp::grid {
class TMemoryGrid;
}

// The statistics of the point's fees for a period, away from the window:
// the two statements, the manufacturer lookup, the fees and the total.
namespace rp::reports {

// Money in tenths of a kopeck: 10 % of any amount in kopecks is a whole
// number of them, so fees and their total stay exact.
using Mills = qint64;

// The mills of an amount in hryvnias read from a NUMERIC(15,2) column (K1,
// K2, SUMAV), exact since the column holds whole kopecks.
Mills millsOfAmount(double hryvnias);

// The texts the window and the report show: a paid row's fee in the general
// number format ("12,345"), a warranty fee and the total with two decimals
// and a point ("12.50"; the total rounded half up from its mills).
QString paidFeeText(Mills fee);
QString fixedText(Mills amount);

// Model name -> manufacturer, from the dictionaries: the first model of
// ModelDict with the name (letter case ignored), then its manufacturer in
// ManufacturerDict by id. Built once; a lookup is a hash probe.
class ManufacturerLookup
{
public:
    struct Maker
    {
        QString name;
        int kn = 0;
    };

    ManufacturerLookup(); // from ModelDict() and ManufacturerDict()
    ManufacturerLookup(grid::TMemoryGrid &models, grid::TMemoryGrid &manufacturers);

    // nullptr when the model or its manufacturer is unknown.
    const Maker *find(const QString &modelName) const;

private:
    QList<Maker> m_makers;
    QHash<QString, int> m_byModel; // folded model name -> index in m_makers, -1 for none
};

// The table the statistics fill: the columns of the window's grid, all texts.
void addStatisticsColumns(grid::TMemoryGrid &table);

struct StatisticsPeriod
{
    QDate first;
    QDate last;
};

// A fee of one row with the day it counts on: a paid repair's on the day its
// financial report was paid, a warranty repair's on the day it was handed out.
struct DatedFee
{
    QDate day;
    bool warranty = false;
    Mills fee = 0;
};

// One search: both statements for the user's operations of the period, rows
// appended to the table (paid rows first, then warranty rows), the total of
// the fees kept in mills.
class StatisticsSearch
{
public:
    StatisticsSearch(grid::TMemoryGrid &table, const ManufacturerLookup &makers);

    // Rows come in chunks; onChunk(rowsSoFar) lets the window show them and
    // process events; returning false (or Cancel()) stops the search.
    std::function<bool(int rowsSoFar)> OnChunk;

    // Empties the table and runs both statements for the user `userId`
    // (bound as text) with the coefficients k1 and k2. The period runs from
    // 00:00:00 of the first day up to, not including, 00:00:00 of the day
    // after the last. A failing statement empties the table and the total
    // and throws DbError.
    void Run(const StatisticsPeriod &period, const QString &userId, double k1, double k2);
    void Cancel();

    Mills Total() const { return m_total; }
    // Every fee of the table's rows with its day; they add up to Total().
    const QList<DatedFee> &Fees() const { return m_fees; }

    // The statements, as the window runs them.
    static const QString &PaidStatement();
    static const QString &WarrantyStatement();
    // The day each order of the paid rows was paid: the earliest of the
    // point's paid reports of the period that holds it.
    static const QString &PaymentDaysStatement();

private:
    void readPaymentDays(const StatisticsPeriod &period, const QString &userId);
    void runOne(const QString &sql, bool warranty, const StatisticsPeriod &period, const QString &userId);
    void absorb(bool warranty);

    grid::TMemoryGrid &m_table;
    const ManufacturerLookup &m_makers;
    Mills m_total = 0;
    QList<DatedFee> m_fees;
    QHash<qint64, QDate> m_paidOn; // order number -> day of its payment
    Mills m_k1 = 0;
    Mills m_k2 = 0;
    int m_absorbed = 0;
    bool m_cancelled = false;
    std::function<void()> m_cancelLoad;
    grid::TMemoryGrid *m_fetched = nullptr;
};

} // namespace rp::reports
