#include "reports/windows/feebreakdown.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace rp::reports {

FeeBreakdown::FeeBreakdown(const StatisticsPeriod &period, const QList<DatedFee> &fees)
{
    const qint64 count = period.first.daysTo(period.last) + 1;
    if (count <= 0)
        return;
    m_days.resize(count);
    for (qint64 i = 0; i < count; ++i)
        m_days[i].day = period.first.addDays(i);
    for (const DatedFee &f : fees) {
        // The search reads rows and days in one snapshot, so a day always lies
        // in the period; should one not, its fee still counts, on the nearest
        // end, and the days keep adding up to the total.
        const qint64 i = f.day.isValid() ? std::clamp(period.first.daysTo(f.day), qint64(0), count - 1) : count - 1;
        if (f.warranty) {
            m_days[i].warranty += f.fee;
            m_warranty += f.fee;
        } else {
            m_days[i].paid += f.fee;
            m_paid += f.fee;
        }
    }
}

QString exactAmountText(Mills amount)
{
    if (amount % 10 == 0)
        return fixedText(amount);
    const Mills a = amount < 0 ? -amount : amount;
    return (amount < 0 ? u"-"_s : QString()) + QString::number(a / 1000) + u'.'
           + QString::number(a % 1000).rightJustified(3, u'0');
}

} // namespace rp::reports
