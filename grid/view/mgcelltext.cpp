/*
 * Turns a cell value into text according to its display type, mask and form (display or export),
 * and holds the byte arithmetic used for cell colours. MGCellText reads the column's display type
 * and mask and passes them to MGFormatValue. MGListText is a separate, simpler rule that only
 * treats dates specially. The colour helpers share step, which turns a percentage into a byte
 * amount using integer arithmetic. MGTextColorFor combines MGBrightness with MGDarken or
 * MGLighten.
 */
#include "grid/view/mgcelltext.h"

#include "grid/view/mgcolumn.h"
#include "grid/view/vaedit_text.h"
#include "platform/dayserial.h"
#include "platform/formats.h"



using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Repeats mask until the text is exactly length characters long, cutting the last copy short: mask
// "ab" with length 5 gives "ababa". The mask must not be empty when length is above zero, or the
// loop cannot end; the caller checks for an empty mask first.
QString repeatedMask(const QString &mask, qsizetype length)
{
    QString out;
    out.reserve(length);
    while (out.size() < length)
        out += mask;
    out.truncate(length);
    return out;
}

// Drops leading whitespace only. A string with no leading whitespace comes back as it was.
QString leftTrimmed(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i ? s.mid(i) : s;
}

} // namespace

QString MGFormatValue(const TValue &value, TVAValueType displayType, const QString &mask, TCellTextForm form,
                      bool treeGrouped)
{
    switch (displayType) {
    case vtString: {
        // In a tree view, an integer 0 stored in a text column shows as empty, before any mask is
        // looked at.
        if (treeGrouped && (value.ValueType() == vtInteger || value.ValueType() == vtInt64) && value.AsInt64() == 0)
            return {};
        QString text = value.AsString();
        if (mask.isEmpty())
            return text;
        // For display, every character is replaced by the mask: "abc" under "*" gives "***". A "*"
        // mask hides the text in export too, while other masks export the raw text.
        if (form == TCellTextForm::Display || mask == u"*"_s)
            return repeatedMask(mask, text.size());
        return text;
    }
    case vtBoolean:
        return value.AsBoolean() ? u"true"_s : u"false"_s;
    case vtDate: {
        const double serial = value.AsDate();
        // The negated comparison sends serials below 1.0, and NaN, to empty text.
        if (!(serial >= 1.0))
            return {};
        const QDateTime dt = fromDaySerial(serial);
        // Only display looks at the mask, compared without case. "date" gives the date alone and
        // "time" the long time. Any other mask, and every export, gives the full date and time.
        if (form == TCellTextForm::Display) {
            if (mask.compare(u"date"_s, Qt::CaseInsensitive) == 0)
                return Formats::dateToText(dt.date());
            if (mask.compare(u"time"_s, Qt::CaseInsensitive) == 0)
                return Formats::locale().toString(dt.time(), Formats::longTimeFormat());
        }
        return Formats::dateTimeToText(dt);
    }
    case vtInteger:
    case vtFloat:
    case vtInt64:
        if (form == TCellTextForm::Display && !mask.isEmpty()) {
            // A mask that starts with % is a number format, and the padding it produces is trimmed
            // from the left. Any other non-empty mask is shown in place of the number itself.
            // Export always gives the raw AsString.
            if (mask.startsWith(u'%'))
                return leftTrimmed(FormatFloatByMask(mask, value.AsFloat()));
            return mask;
        }
        return value.AsString();
    case vtObject:
    default:
        return {};
    }
}

QString MGListText(const TValue &value, TVAValueType displayType)
{
    // Masks play no part here. Only dates get their own rule: the short date, or empty for serials
    // below 1.0.
    if (displayType != vtDate)
        return value.AsString();
    const double serial = value.AsDate();
    return serial >= 1.0 ? Formats::dateToText(fromDaySerial(serial).date()) : QString();
}

QString MGCellText(const TMGColumn &column, const TValue &value, TCellTextForm form, bool treeGrouped)
{
    return MGFormatValue(value, column.DisplayType(), column.Mask(), form, treeGrouped);
}

namespace {
// p * 2.55 rounded half to even, in integers so that 90 gives 230 (229.5)
// and not what a binary 2.55 would make of it.
int step(int percent)
{
    // For 10%, q is 2550, whole 25 and rest 50. Because 25 is odd it rounds up to 26. For 30%, q
    // is 7650, whole 76 and rest 50, and 76 being even it stays 76.
    const int q = percent * 255;
    int whole = q / 100;
    const int rest = q % 100;
    if (rest > 50 || (rest == 50 && whole % 2 != 0))
        ++whole;
    return whole;
}
} // namespace

QColor MGLighten(const QColor &c, int percent)
{
    const int d = step(percent);
    // Each channel is clamped separately. The result is built from RGB alone, so it is opaque
    // whatever the alpha of c.
    return QColor(std::min(c.red() + d, 255), std::min(c.green() + d, 255), std::min(c.blue() + d, 255));
}

QColor MGDarken(const QColor &c, int percent)
{
    const int d = step(percent);
    return QColor(std::max(c.red() - d, 0), std::max(c.green() - d, 0), std::max(c.blue() - d, 0));
}

int MGBrightness(const QColor &c)
{
    // The weights add up to 256, so the result stays within 0..255 for any colour. Green counts
    // most.
    return (c.red() * 21 + c.green() * 174 + c.blue() * 61) / 256;
}

QColor MGAnd(const QColor &a, const QColor &b)
{
    return QColor(a.red() & b.red(), a.green() & b.green(), a.blue() & b.blue());
}

QColor MGTextColorFor(const QColor &background)
{
    // Backgrounds brighter than 149 get text darkened by 230 per channel, all others text
    // lightened by 230. White (255) gives 25 per channel, and black gives 230.
    return MGBrightness(background) > 149 ? MGDarken(background, 90) : MGLighten(background, 90);
}

} // namespace rp::grid
