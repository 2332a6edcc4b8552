#pragma once

// The pure rules of the grid view: how a cell's text is formed from its value
// and column, the number masks, and the colour arithmetic of cell drawing.
// Kept free of widgets so that they can be tested on their own.

#include "grid/value.h"

#include <QColor>
#include <QString>

namespace rp::grid {

class TMGColumn;

enum class TCellTextForm {
    Display, // what the cell shows
    Export,  // copying, saving, exporting: raw values
};

// The text of `value` under `column`. `treeGrouped` is set for a tree view,
// where stored integers of 0 in text columns show empty.
QString MGCellText(const TMGColumn &column, const TValue &value, TCellTextForm form, bool treeGrouped = false);

// The text for a display type and mask (the rules behind MGCellText).
// Number masks ("%10.2n") are those of the edit control (FormatFloatByMask).
QString MGFormatValue(const TValue &value, TVAValueType displayType, const QString &mask, TCellTextForm form,
                      bool treeGrouped = false);

// The text by which the find window lists, finds and picks values: the short
// date for dates ("" for the zero date), AsString for everything else.
QString MGListText(const TValue &value, TVAValueType displayType);

// True for vtInteger, vtFloat and vtInt64.
inline bool IsNumericType(TVAValueType t)
{
    return t == vtInteger || t == vtFloat || t == vtInt64;
}

// --- Colour arithmetic of cell drawing (on RGB bytes) ---------------------
// lighten adds p * 2.55 (rounded) to each byte, at most 255; darken
// subtracts it, at least 0.
QColor MGLighten(const QColor &c, int percent);
QColor MGDarken(const QColor &c, int percent);
// (R * 21 + G * 174 + B * 61) div 256.
int MGBrightness(const QColor &c);
// Bitwise AND of two colours, byte by byte.
QColor MGAnd(const QColor &a, const QColor &b);
// The text colour chosen for a background.
QColor MGTextColorFor(const QColor &background);

} // namespace rp::grid
