#include "platform/dayserial.h"

#include <cmath>

namespace rp {

QDate serialEpoch()
{
    return QDate(1899, 12, 30);
}

double toDaySerial(const QDate &d)
{
    return d.isValid() ? double(serialEpoch().daysTo(d)) : 0.0;
}

double toDaySerial(const QDateTime &dt)
{
    if (!dt.isValid())
        return 0.0;
    const double days = double(serialEpoch().daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction still counts forward within the day, as
    // in the day-serial convention: -1.25 is 29 Dec 1899, 06:00.
    return days < 0 ? days - frac : days + frac;
}

QDateTime fromDaySerial(double serial)
{
    const double whole = std::trunc(serial);
    const double frac = std::fabs(serial - whole);
    qint64 ms = std::llround(frac * 86400000.0);
    qint64 day = qint64(whole);
    if (ms >= 86400000) { // rounding up to the next midnight
        ms -= 86400000;
        day += serial < 0 ? -1 : 1;
    }
    return QDateTime(serialEpoch().addDays(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool isZeroDate(const QDateTime &dt)
{
    return !dt.isValid() || dt.date() == serialEpoch();
}

} // namespace rp
