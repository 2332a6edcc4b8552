#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

namespace rp::grid {

// Windows-1251, the 8-bit code page of the program's stored texts (the
// memory-table file, the marker bytes of additional fields). Characters
// outside the code page become '?'.
QByteArray toWin1251(const QString &text);
QString fromWin1251(const QByteArray &bytes);

// One character: its byte, or -1 when the code page lacks it.
int win1251Byte(QChar c);
QChar win1251Char(unsigned char byte);

} // namespace rp::grid
