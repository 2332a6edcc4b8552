#pragma once

#include <QColor>

namespace rp {

// Colours given as Windows values 0x00BBGGRR.
inline QColor fromWinColor(quint32 c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline quint32 toWinColor(const QColor &c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

} // namespace rp
