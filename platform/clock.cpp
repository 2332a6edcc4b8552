/*
 * Keeps the frozen moment and the shift in file-level variables shared by every caller.
 */
#include "platform/clock.h"

namespace rp {

namespace {
qint64 g_shift = 0;
QDateTime g_frozen;
}

QDateTime Clock::now()
{
    // e.g. frozen at 10:00:00 with a shift of -90 gives 09:58:30.
    return (g_frozen.isValid() ? g_frozen : QDateTime::currentDateTime()).addSecs(g_shift);
}

void Clock::freezeAt(const QDateTime &moment)
{
    g_frozen = moment;
}

void Clock::setShiftSeconds(qint64 seconds)
{
    g_shift = seconds;
}

qint64 Clock::shiftSeconds()
{
    return g_shift;
}

} // namespace rp
