#include "grid/view/mgcelltext.h"

#include "grid/view/mgcolumn.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

QString repeatedMask(const QString &mask, qsizetype length)
{
    QString out;
    out.reserve(length);
    while (out.size() < length)
        out += mask;
    out.truncate(length);
    return out;
}

QString leftTrimmed(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i ? s.mid(i) : s;
}

// Digits of |value| with `decimals` decimals, the locale's separators, and
// thousands grouped when asked.
QString fixedText(double value, int decimals, bool grouped)
{
    QString digits = QString::number(value, 'f', decimals);
    bool negative = digits.startsWith(u'-');
    if (negative)
        digits.remove(0, 1);
    // "-0.00" is written without its sign.
    negative = negative && std::any_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c != u'0'; });
    QString whole = digits;
    QString fraction;
    if (const qsizetype dot = digits.indexOf(u'.'); dot >= 0) {
        whole = digits.left(dot);
        fraction = digits.mid(dot + 1);
    }
    if (grouped && whole.size() > 3) {
        const QString sep = Formats::locale().groupSeparator();
        QString g;
        const qsizetype lead = whole.size() % 3;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            if (i > 0 && (i - lead) % 3 == 0)
                g += sep;
            g += whole.at(i);
        }
        whole = g;
    }
    QString out = negative ? u"-"_s + whole : whole;
    if (!fraction.isEmpty())
        out += Formats::decimalSeparator() + fraction;
    return out;
}

QString scientificText(double value, int precision)
{
    // Mantissa with `precision` significant digits, exponent with its sign
    // and at least three digits: -1,2345E+003.
    QString s = QString::number(value, 'E', std::max(precision - 1, 0));
    const qsizetype e = s.indexOf(u'E');
    if (e < 0)
        return s;
    QString mantissa = s.left(e);
    QString exponent = s.mid(e + 1);
    QChar sign = u'+';
    if (!exponent.isEmpty() && (exponent.at(0) == u'+' || exponent.at(0) == u'-')) {
        sign = exponent.at(0);
        exponent.remove(0, 1);
    }
    while (exponent.size() < 3)
        exponent.prepend(u'0');
    mantissa.replace(u'.', Formats::decimalSeparator());
    return mantissa + u'E' + sign + exponent;
}

} // namespace

QString FormatFloatMask(const QString &mask, double value)
{
    QString out;
    bool done = false;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == u'%' && i + 1 < mask.size() && mask.at(i + 1) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        if (c != u'%' || done) {
            out += c;
            continue;
        }
        // %[-][width][.precision]type
        qsizetype j = i + 1;
        bool leftJustify = false;
        if (j < mask.size() && mask.at(j) == u'-') {
            leftJustify = true;
            ++j;
        }
        int width = 0;
        while (j < mask.size() && mask.at(j).isDigit())
            width = width * 10 + mask.at(j++).digitValue();
        int precision = -1;
        if (j < mask.size() && mask.at(j) == u'.') {
            ++j;
            precision = 0;
            while (j < mask.size() && mask.at(j).isDigit())
                precision = precision * 10 + mask.at(j++).digitValue();
        }
        if (j >= mask.size()) {
            out += mask.mid(i);
            break;
        }
        const QChar type = mask.at(j).toLower();
        QString text;
        switch (type.unicode()) {
        case u'f':
            text = fixedText(value, precision < 0 ? 2 : precision, false);
            break;
        case u'n':
        case u'm':
            text = fixedText(value, precision < 0 ? 2 : precision, true);
            break;
        case u'e':
            text = scientificText(value, precision < 0 ? 15 : std::max(precision, 1));
            break;
        case u'g': {
            text = QString::number(value, 'g', precision <= 0 ? 15 : precision);
            text.replace(u'.', Formats::decimalSeparator());
            break;
        }
        case u'd':
        case u'u':
        case u'x': {
            const qint64 n = RoundHalfEven(value);
            text = type == u'x' ? QString::number(n, 16).toUpper() : QString::number(n);
            if (precision > 0) {
                const bool neg = text.startsWith(u'-');
                QString digits = neg ? text.mid(1) : text;
                while (digits.size() < precision)
                    digits.prepend(u'0');
                text = neg ? u"-"_s + digits : digits;
            }
            break;
        }
        default:
            // Not a number specifier: keep the mask text as it stands.
            out += mask.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (text.size() < width)
            text = leftJustify ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
        i = j;
        done = true;
    }
    return out;
}

QString MGFormatValue(const TValue &value, TVAValueType displayType, const QString &mask, TCellTextForm form,
                      bool treeGrouped)
{
    switch (displayType) {
    case vtString: {
        if (treeGrouped && (value.ValueType() == vtInteger || value.ValueType() == vtInt64) && value.AsInt64() == 0)
            return {};
        QString text = value.AsString();
        if (mask.isEmpty())
            return text;
        if (form == TCellTextForm::Display || mask == u"*"_s)
            return repeatedMask(mask, text.size());
        return text;
    }
    case vtBoolean:
        return value.AsBoolean() ? u"true"_s : u"false"_s;
    case vtDate: {
        const double serial = value.AsDate();
        if (!(serial >= 1.0))
            return {};
        const QDateTime dt = fromDaySerial(serial);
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
            if (mask.startsWith(u'%'))
                return leftTrimmed(FormatFloatMask(mask, value.AsFloat()));
            return mask;
        }
        return value.AsString();
    case vtObject:
    default:
        return {};
    }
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
    return QColor(std::min(c.red() + d, 255), std::min(c.green() + d, 255), std::min(c.blue() + d, 255));
}

QColor MGDarken(const QColor &c, int percent)
{
    const int d = step(percent);
    return QColor(std::max(c.red() - d, 0), std::max(c.green() - d, 0), std::max(c.blue() - d, 0));
}

int MGBrightness(const QColor &c)
{
    return (c.red() * 21 + c.green() * 174 + c.blue() * 61) / 256;
}

QColor MGAnd(const QColor &a, const QColor &b)
{
    return QColor(a.red() & b.red(), a.green() & b.green(), a.blue() & b.blue());
}

QColor MGTextColorFor(const QColor &background)
{
    return MGBrightness(background) > 149 ? MGDarken(background, 90) : MGLighten(background, 90);
}

} // namespace rp::grid
