#pragma once

#include "reports/windows/statistics.h"

#include <QDate>
#include <QList>
#include <QString>

// The statistics' fees gathered for the chart, away from the window: per day
// of the period and per repair type, all in mills so that they add up to the
// window's total exactly.
namespace rp::reports {

struct DayFees
{
    QDate day;
    Mills paid = 0;
    Mills warranty = 0;
};

class FeeBreakdown
{
public:
    FeeBreakdown() = default;
    FeeBreakdown(const StatisticsPeriod &period, const QList<DatedFee> &fees);

    // Every day from the first to the last, days without fees at 0.
    const QList<DayFees> &Days() const { return m_days; }
    Mills Paid() const { return m_paid; }
    Mills Warranty() const { return m_warranty; }
    Mills Total() const { return m_paid + m_warranty; }

private:
    QList<DayFees> m_days;
    Mills m_paid = 0;
    Mills m_warranty = 0;
};

// An amount as exactly as it is kept, with a point: two decimals, three when
// a tenth of a kopeck remains ("12.50", "12.345").
QString exactAmountText(Mills amount);

} // namespace rp::reports
