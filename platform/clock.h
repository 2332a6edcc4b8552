#pragma once

#include <QDateTime>

namespace rp {

// The workstation's clock. Tests shift it to play a workstation whose clock is
// ahead of or behind the server's.
class Clock
{
public:
    static QDateTime now();
    static void setShiftSeconds(qint64 seconds);
    static qint64 shiftSeconds();
    // Stops the clock at a given moment (the shift still applies); an invalid
    // value lets it run again. Tests use it where a second boundary matters.
    static void freezeAt(const QDateTime &moment);
};

} // namespace rp
