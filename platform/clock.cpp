#include "platform/clock.h"

namespace rp {

namespace {
qint64 g_shift = 0;
}

QDateTime Clock::now()
{
    return QDateTime::currentDateTime().addSecs(g_shift);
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
