#pragma once

#include <QDate>
#include <QDateTime>

namespace rp {

// Dates as day serials: days since 1899-12-30, the fraction is the time of day.
// Serial 0 is the "zero date" that empty date cells and columns hold.
inline constexpr double kZeroDateSerial = 0.0;

QDate serialEpoch();
double toDaySerial(const QDateTime &dt);
double toDaySerial(const QDate &d);
QDateTime fromDaySerial(double serial);
bool isZeroDate(const QDateTime &dt);

} // namespace rp
