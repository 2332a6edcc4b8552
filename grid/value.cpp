/*
 * Converts values between text, variants and the typed cells of the memory table, and reads and
 * writes one cell through a TValue handle. A handle points at a cell through m_data. The low seven
 * bits of m_type choose how the bytes there are read, so a cell stays in its column's type and
 * every accessor converts to and from that type. Without a cell, reads give empty text, 0 or false
 * and writes do nothing. Every write that reaches a cell of a known type ends with changed().
 * TConvertValue adds the ToDisplay / FromDisplay converters so that integer cells can be read and
 * written as shown texts.
 */
#include "grid/value.h"

#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QDateTime>
#include <QVarLengthArray>

#include <charconv>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Only the ASCII digits 0 to 9 count, so other Unicode digits make the callers' parsing fail or
// drop them.
bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// std::to_chars writes at most 20 characters for a qint64 (19 digits plus a sign), so 24 bytes
// always hold the result.
QString intToText(qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, r.ptr - buf);
}

// Keeps the low 32 bits and wraps, for example 4294967297 (2^32 + 1) gives 1 and 2147483648 gives
// -2147483648.
qint32 low32(qint64 v)
{
    return qint32(quint32(quint64(v)));
}

// Whole-text decimal with an optional sign; anything else fails.
bool strictInt64(const QString &text, qint64 &out)
{
    // The length cap keeps the copy below inside the 24-byte buffer.
    const qsizetype n = text.size();
    if (n == 0 || n > 21)
        return false;
    char buf[24] = {};
    qsizetype k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        // A sign is taken only in the first position and spaces are rejected, so " 5" fails unless
        // the caller trims it first.
        if (isDigit(c) || (i == 0 && (c == u'-' || c == u'+')))
            buf[k++] = char(c.unicode());
        else
            return false;
    }
    const char *b = buf;
    // from_chars does not accept a leading '+', so it is skipped; a lone "+" or "-" then leaves
    // nothing to parse and fails.
    if (buf[0] == '+')
        ++b;
    qint64 v = 0;
    const auto r = std::from_chars(b, buf + k, v);
    // A value beyond the qint64 range, such as "9223372036854775808", sets result_out_of_range,
    // and `out` is then left untouched.
    if (r.ec != std::errc() || r.ptr != buf + k)
        return false;
    out = v;
    return true;
}

// Every failure reads as 0, for example "12a", " 12" and "" all give 0.
qint64 textToInt64(const QString &text)
{
    qint64 v = 0;
    return strictInt64(text, v) ? v : 0;
}

// Exact comparison without trimming: "true" or "так" in any case, or exactly "1"; " true" and "2"
// are false.
bool isTrueText(const QString &text)
{
    return text.compare(u"true"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s
        || text.compare(u"так"_s, Qt::CaseInsensitive) == 0;
}

// Text cells use this, so text that is not a number becomes 0.0 instead of an exception.
double textToFloatOr0(const QString &text)
{
    try {
        return TextToFloat(text);
    } catch (const EConvertError &) {
        return 0.0;
    }
}

// Text that rp::Formats cannot read as a date and time gives the serial 0.0.
double textToDateSerial(const QString &text)
{
    const QDateTime dt = rp::Formats::textToDateTime(text);
    return dt.isValid() ? rp::toDaySerial(dt) : 0.0;
}

// The object pointer as an unsigned number, used for ordering objects and for storing them in
// integer cells.
quintptr refNumber(TObjectRef ref)
{
    return reinterpret_cast<quintptr>(ref);
}

// The message names the variant's type name, or "null" when it has none, and the target type.
[[noreturn]] void castError(const QVariant &v, const char *target)
{
    throw EVariantTypeCastError(u"Неможливо перетворити значення типу (%1) на тип (%2)"_s
                                    .arg(QString::fromLatin1(v.typeName() ? v.typeName() : "null"),
                                         QString::fromLatin1(target)));
}

// Invalid and null variants are both empty, and every variantTo* conversion gives its default for
// them.
bool isEmptyVariant(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// The caller picks T from the cell's type in its switch; any other T would read the cell's bytes
// as the wrong type.
template<typename T>
T &cell(void *data)
{
    return *static_cast<T *>(data);
}
template<typename T>
const T &cell(const void *data)
{
    return *static_cast<const T *>(data);
}

} // namespace

// --- Free conversions -------------------------------------------------------

qint64 RoundHalfEven(double x)
{
    // NaN and infinities give 0. Ties go to the even neighbour: 2.5 has floor 2, diff 0.5 and an
    // even floor, so 2; 3.5 gives 4; -2.5 has floor -3, which is odd, so -2; 2.7 gives 3.
    if (!std::isfinite(x))
        return 0;
    double f = std::floor(x);
    const double diff = x - f;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(f, 2.0) != 0.0))
        f += 1.0;
    // 2^63 is exactly representable; anything from there on is out of range.
    if (f >= 9223372036854775808.0 || f < -9223372036854775808.0)
        return 0;
    return qint64(f);
}

QString FloatToText(double x)
{
    return rp::Formats::floatToText(x);
}

// Leading and trailing characters up to ' ' (spaces and control characters) are trimmed; then only
// digits and a '-' in first position are kept, every other character being dropped: "1 234" gives
// 1234 and "12.5" gives 125.
qint32 TextToInteger(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= ' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= ' ')
        --e;
    if (b == e)
        return 0;
    QVarLengthArray<char, 32> buf;
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = text[i];
        if (isDigit(c) || (i == b && c == u'-'))
            buf.append(char(c.unicode()));
    }
    // Nothing left, or only a sign, reads as 0 before from_chars is called.
    if (buf.isEmpty() || (buf.size() == 1 && buf[0] == '-'))
        return 0;
    qint32 v = 0;
    const auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // Overflow also gives 0, for example "2147483648".
    if (r.ec != std::errc() || r.ptr != buf.data() + buf.size())
        return 0;
    return v;
}

// Every character other than digits, a leading '-' and the listed separators is dropped, and each
// separator becomes '.': "1,5" gives 1.5, "1 234,5" gives 1234.5, and "1,234.5" has two separators
// and throws.
double TextToFloat(const QString &text)
{
    if (text.isEmpty())
        return 0.0;
    // '.' stands for the locale's separator in the filtered text; parsing
    // it with the separator is then parsing it with '.'.
    QVarLengthArray<char, 64> buf;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= '0' && c <= '9')
            buf.append(char(c));
        else if (c == '-' && i == 0)
            buf.append('-');
        else if (c == '"' || c == '\'' || c == ',' || c == '.' || c == '/' || c == ':' || c == ';')
            buf.append('.');
    }
    if (buf.size() == 1 && buf[0] == '-')
        return 0.0;
    // Shape: optional '-', digits with at most one separator, one digit at least.
    int digits = 0, seps = 0;
    for (char c : buf) {
        if (c == '.')
            ++seps;
        else if (c != '-')
            ++digits;
    }
    // "abc" and "." keep no digit and throw, while an empty text already returned 0.0 above.
    if (digits == 0 || seps > 1)
        throw EConvertError(u"'%1' не є правильним числом"_s.arg(text));
    // from_chars wants a digit before the point.
    QVarLengthArray<char, 64> num;
    qsizetype i = 0;
    if (buf[0] == '-') {
        num.append('-');
        i = 1;
    }
    // A leading point gets a zero: ".5" becomes "0.5" and "-.5" becomes "-0.5".
    if (i < buf.size() && buf[i] == '.')
        num.append('0');
    for (; i < buf.size(); ++i)
        num.append(buf[i]);
    double v = 0;
    const auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    // With no exponent, only long digit strings get here. A value like "0." followed by 400 zeros
    // and a 1 has one integer digit and reads as 0.0; more than about 309 integer digits with a
    // non-zero digit throws.
    if (r.ec == std::errc::result_out_of_range) {
        // Tiny magnitudes read as 0, huge ones are not a number we can hold.
        bool significant = false;
        for (char c : num)
            significant |= (c >= '1' && c <= '9');
        const char *dot = std::find(num.data(), num.data() + num.size(), '.');
        const qsizetype intDigits = dot - num.data() - (num[0] == '-' ? 1 : 0);
        if (significant && intDigits > 1)
            throw EConvertError(u"'%1' не є правильним числом"_s.arg(text));
        return 0.0;
    }
    if (r.ec != std::errc() || r.ptr != num.data() + num.size())
        throw EConvertError(u"'%1' не є правильним числом"_s.arg(text));
    return v;
}

// NaN and the infinities get fixed texts; `decimals` is clamped to 0..30. 400 bytes hold the
// largest double (309 integer digits), 30 decimals and a sign.
QString FloatToFixed(int decimals, double x)
{
    if (std::isnan(x))
        return u"NAN"_s;
    if (std::isinf(x))
        return x > 0 ? u"INF"_s : u"-INF"_s;
    decimals = std::clamp(decimals, 0, 30);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    const char *b = buf;
    // A negative value that rounds to zero is written without its sign.
    if (buf[0] == '-' && std::all_of(buf + 1, r.ptr, [](char c) { return c == '0' || c == '.'; }))
        ++b;
    return QString::fromLatin1(b, r.ptr - b);
}

// Two checks. With digitsOnly, ASCII digits only, and a 19-digit text may not start with '9', so
// every accepted text fits a qint64 (largest 9223372036854775807). Otherwise it allows spaces, ','
// '-' '.' and digits, a '-' only at the start of the trimmed text, and no further separator after
// a '.' or after the first ',': "1,234.5" passes, "1.234,5" and "1,2,3" fail.
bool IsNumberText(const QString &text, bool digitsOnly)
{
    if (text.isEmpty())
        return false;
    if (digitsOnly) {
        for (QChar c : text)
            if (!isDigit(c))
                return false;
        return text.size() < 19 || (text.size() == 19 && text[0] != u'9');
    }
    for (QChar c : text)
        if (!(c == u' ' || c == u',' || c == u'-' || c == u'.' || isDigit(c)))
            return false;
    const QString t = text.trimmed();
    const qsizetype minus = t.lastIndexOf(u'-');
    if (minus > 0)
        return false;
    qsizetype from = 0;
    const qsizetype dot = t.indexOf(u'.');
    if (dot >= 0) {
        for (qsizetype i = dot + 1; i < t.size(); ++i)
            if (t[i] == u'.' || t[i] == u',')
                return false;
        from = dot + 1;
    }
    const qsizetype comma = t.indexOf(u',', from);
    if (comma >= 0)
        for (qsizetype i = comma + 1; i < t.size(); ++i)
            if (t[i] == u'.' || t[i] == u',')
                return false;
    return true;
}

// Case-insensitive through toLower; any unknown name gives vtString.
TVAValueType ValueTypeFromName(const QString &name)
{
    const QString n = name.toLower();
    if (n == u"integer"_s || n == u"vtinteger"_s)
        return vtInteger;
    if (n == u"float"_s || n == u"vtfloat"_s)
        return vtFloat;
    if (n == u"date"_s || n == u"time"_s || n == u"datetime"_s || n == u"vtdate"_s)
        return vtDate;
    if (n == u"boolean"_s || n == u"vtboolean"_s || n == u"bool"_s)
        return vtBoolean;
    if (n == u"vtobject"_s || n == u"object"_s || n == u"obj"_s)
        return vtObject;
    if (n == u"vtint64"_s || n == u"int64"_s)
        return vtInt64;
    return vtString;
}

int CompareText(const QString &a, const QString &b)
{
    return rp::Formats::compareText(a, b);
}

// --- Variant conversions ------------------------------------------------------

QString variantToText(const QVariant &v)
{
    // Empty variants give "". Booleans give "True" / "False" here, while boolean cells read as
    // text give "1" / "0".
    if (isEmptyVariant(v))
        return {};
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? u"True"_s : u"False"_s;
    case QMetaType::Double:
    case QMetaType::Float:
        return FloatToText(v.toDouble());
    case QMetaType::QDateTime:
        return rp::Formats::dateTimeToText(v.toDateTime());
    case QMetaType::QDate:
        return rp::Formats::dateToText(v.toDate());
    default:
        // Other types go through QVariant's own string conversion; a type without one raises
        // EVariantTypeCastError.
        if (v.canConvert<QString>())
            return v.toString();
        castError(v, "String");
    }
}

qint64 variantToInt64(const QVariant &v)
{
    if (isEmptyVariant(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return v.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // Unsigned 64-bit values are reinterpreted, so the largest quint64 becomes -1.
        return qint64(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Unlike RoundHalfEven, which returns 0 out of range, a double that cannot fit raises the
        // cast error here.
        const double d = v.toDouble();
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            castError(v, "Int64");
        return RoundHalfEven(d);
    }
    case QMetaType::QDateTime:
        return RoundHalfEven(rp::toDaySerial(v.toDateTime()));
    case QMetaType::QDate:
        return RoundHalfEven(rp::toDaySerial(v.toDate()));
    case QMetaType::QString: {
        // A strict integer text is read exactly first. Otherwise it is read as a number in the
        // rp::Formats locale, then in the C locale, and rounded half to even: with a decimal
        // comma, "12,5" gives 12.
        const QString s = v.toString().trimmed();
        qint64 n = 0;
        if (strictInt64(s, n))
            return n;
        bool ok = false;
        double d = rp::Formats::locale().toDouble(s, &ok);
        if (!ok)
            d = QLocale::c().toDouble(s, &ok);
        // Only magnitudes below 9.2e18 are rounded, which keeps RoundHalfEven from reaching its
        // range limit; anything else raises the cast error.
        if (ok && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return RoundHalfEven(d);
        castError(v, "Integer");
    }
    default:
        castError(v, "Integer");
    }
}

double variantToFloat(const QVariant &v)
{
    if (isEmptyVariant(v))
        return 0.0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1.0 : 0.0;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return double(v.toULongLong());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return double(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDateTime:
        return rp::toDaySerial(v.toDateTime());
    case QMetaType::QDate:
        return rp::toDaySerial(v.toDate());
    case QMetaType::QString: {
        // Numeric text is read in the rp::Formats locale first, then in the C locale; text that
        // neither reads raises the cast error.
        const QString s = v.toString().trimmed();
        bool ok = false;
        double d = rp::Formats::locale().toDouble(s, &ok);
        if (!ok)
            d = QLocale::c().toDouble(s, &ok);
        if (ok)
            return d;
        castError(v, "Double");
    }
    default:
        castError(v, "Double");
    }
}

bool variantToBoolean(const QVariant &v)
{
    if (isEmptyVariant(v))
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble() != 0.0;
    case QMetaType::QString: {
        // Only "true"/"false" in any case and numbers are accepted, not the texts isTrueText
        // knows; a number counts as true when it is not zero, so "2" is true here.
        const QString s = v.toString().trimmed();
        if (s.compare(u"true"_s, Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(u"false"_s, Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double d = rp::Formats::locale().toDouble(s, &ok);
        if (ok)
            return d != 0.0;
        const double c = QLocale::c().toDouble(s, &ok);
        if (ok)
            return c != 0.0;
        castError(v, "Boolean");
    }
    default:
        // Integer-like types go through toLongLong; anything that does not convert raises the cast
        // error.
        if (v.canConvert<qlonglong>()) {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (ok)
                return n != 0;
        }
        castError(v, "Boolean");
    }
}

// --- TValue ---------------------------------------------------------------------

QString TValue::stringSlow() const
{
    // No cell reads as empty text.
    if (!m_data)
        return {};
    switch (m_type & 0x7F) {
    case vtString:
        return cell<QString>(m_data);
    case vtInteger:
        return intToText(cell<qint32>(m_data));
    case vtFloat:
    case vtDate:
        return FloatToText(cell<double>(m_data));
    case vtBoolean:
        // Booleans read as "1" / "0" and objects as "object" or "", never as the pointer.
        return cell<bool>(m_data) ? u"1"_s : u"0"_s;
    case vtObject:
        return cell<TObjectRef>(m_data) ? u"object"_s : QString();
    case vtInt64:
        return intToText(cell<qint64>(m_data));
    default:
        return {};
    }
}

void TValue::setStringSlow(const QString &value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtString:
        cell<QString>(m_data) = value;
        break;
    case vtInteger:
        cell<qint32>(m_data) = TextToInteger(value);
        break;
    case vtFloat:
        cell<double>(m_data) = textToFloatOr0(value);
        break;
    case vtBoolean:
        cell<bool>(m_data) = isTrueText(value);
        break;
    case vtDate:
        cell<double>(m_data) = textToDateSerial(value);
        break;
    case vtObject:
        // An object cell accepts only "", which clears it; other texts leave it as it is, but
        // changed() below still runs.
        if (value.isEmpty())
            cell<TObjectRef>(m_data) = nullptr;
        break;
    case vtInt64:
        cell<qint64>(m_data) = textToInt64(value);
        break;
    default:
        return;
    }
    // Reached for every known type, even when an object cell was left unchanged; only an unknown
    // type returns without it.
    changed();
}

qint32 TValue::integerSlow() const
{
    if (!m_data)
        return 0;
    switch (m_type & 0x7F) {
    case vtString:
        return TextToInteger(cell<QString>(m_data));
    case vtInteger:
        return cell<qint32>(m_data);
    case vtFloat:
    case vtDate:
        // Rounded half to even, then wrapped to 32 bits: 2.5 gives 2 and 3000000000.0 gives
        // -1294967296.
        return low32(RoundHalfEven(cell<double>(m_data)));
    case vtBoolean:
        return cell<bool>(m_data) ? 1 : 0;
    case vtObject:
        // The pointer's number, wrapped to its low 32 bits.
        return low32(qint64(refNumber(cell<TObjectRef>(m_data))));
    case vtInt64:
        return low32(cell<qint64>(m_data));
    default:
        return 0;
    }
}

double TValue::floatSlow() const
{
    if (!m_data)
        return 0.0;
    switch (m_type & 0x7F) {
    case vtString:
        return textToFloatOr0(cell<QString>(m_data));
    case vtInteger:
        return cell<qint32>(m_data);
    case vtFloat:
    case vtDate:
        return cell<double>(m_data);
    case vtBoolean:
        return cell<bool>(m_data) ? 1.0 : 0.0;
    case vtObject:
        return cell<TObjectRef>(m_data) ? 1.0 : 0.0;
    case vtInt64:
        return double(cell<qint64>(m_data));
    default:
        return 0.0;
    }
}

double TValue::dateSlow() const
{
    if (!m_data)
        return 0.0;
    switch (m_type & 0x7F) {
    case vtString: {
        const QString &s = cell<QString>(m_data);
        // A string cell holding a number text is read as a serial, for example "45000" gives
        // 45000.0; any other text is read as a date.
        if (IsNumberText(s, false))
            return textToFloatOr0(s);
        return textToDateSerial(s);
    }
    case vtObject:
        return 0.0;
    default:
        return floatSlow();
    }
}

bool TValue::booleanSlow() const
{
    if (!m_data)
        return false;
    switch (m_type & 0x7F) {
    case vtString:
        return isTrueText(cell<QString>(m_data));
    case vtInteger:
        // Numbers count as true only when they equal exactly 1, after half-even rounding for
        // floats: 2 is false and 0.6 is true.
        return cell<qint32>(m_data) == 1;
    case vtFloat:
    case vtDate:
        return RoundHalfEven(cell<double>(m_data)) == 1;
    case vtBoolean:
        return cell<bool>(m_data);
    case vtObject:
        return cell<TObjectRef>(m_data) != nullptr;
    case vtInt64:
        return cell<qint64>(m_data) == 1;
    default:
        return false;
    }
}

qint64 TValue::int64Slow() const
{
    if (!m_data)
        return 0;
    switch (m_type & 0x7F) {
    case vtString:
        return textToInt64(cell<QString>(m_data));
    case vtInteger:
        return cell<qint32>(m_data);
    case vtFloat:
    case vtDate:
        return RoundHalfEven(cell<double>(m_data));
    case vtBoolean:
        return cell<bool>(m_data) ? 1 : 0;
    case vtObject:
        return cell<TObjectRef>(m_data) ? 1 : 0;
    case vtInt64:
        return cell<qint64>(m_data);
    default:
        return 0;
    }
}

void TValue::setIntegerSlow(qint32 value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtString:
        cell<QString>(m_data) = intToText(value);
        break;
    case vtInteger:
        cell<qint32>(m_data) = value;
        break;
    case vtFloat:
    case vtDate:
        cell<double>(m_data) = value;
        break;
    case vtBoolean:
        // Only 1 stores true; every other number stores false.
        cell<bool>(m_data) = value == 1;
        break;
    case vtObject:
        // The integer is stored as a pointer value.
        cell<TObjectRef>(m_data) = reinterpret_cast<TObjectRef>(qintptr(value));
        break;
    case vtInt64:
        cell<qint64>(m_data) = value;
        break;
    default:
        return;
    }
    changed();
}

void TValue::setFloatSlow(double value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtString:
        cell<QString>(m_data) = FloatToText(value);
        break;
    case vtInteger:
        cell<qint32>(m_data) = low32(RoundHalfEven(value));
        break;
    case vtFloat:
    case vtDate:
        cell<double>(m_data) = value;
        break;
    case vtBoolean:
        cell<bool>(m_data) = RoundHalfEven(value) == 1;
        break;
    case vtObject:
        // An object cell is only ever cleared here: 0 clears it, any other number leaves it.
        if (value == 0)
            cell<TObjectRef>(m_data) = nullptr;
        break;
    case vtInt64:
        cell<qint64>(m_data) = RoundHalfEven(value);
        break;
    default:
        return;
    }
    changed();
}

void TValue::setDateSlow(double value)
{
    // A date is written exactly like a float into every type.
    setFloatSlow(value);
}

void TValue::setBooleanSlow(bool value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtString:
        cell<QString>(m_data) = value ? u"1"_s : u"0"_s;
        break;
    case vtInteger:
        cell<qint32>(m_data) = value ? 1 : 0;
        break;
    case vtFloat:
    case vtDate:
        cell<double>(m_data) = value ? 1.0 : 0.0;
        break;
    case vtBoolean:
        cell<bool>(m_data) = value;
        break;
    case vtObject:
        if (!value)
            cell<TObjectRef>(m_data) = nullptr;
        break;
    case vtInt64:
        cell<qint64>(m_data) = value ? 1 : 0;
        break;
    default:
        return;
    }
    changed();
}

void TValue::setInt64Slow(qint64 value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtString:
        cell<QString>(m_data) = intToText(value);
        break;
    case vtInteger:
        // Integer cells keep the low 32 bits of the value.
        cell<qint32>(m_data) = low32(value);
        break;
    case vtFloat:
    case vtDate:
        cell<double>(m_data) = double(value);
        break;
    case vtBoolean:
        cell<bool>(m_data) = value == 1;
        break;
    case vtObject:
        if (value == 0)
            cell<TObjectRef>(m_data) = nullptr;
        break;
    case vtInt64:
        cell<qint64>(m_data) = value;
        break;
    default:
        return;
    }
    changed();
}

QVariant TValue::AsVariant() const
{
    // Without a cell the answer is QVariant(0), not an invalid variant.
    if (!m_data)
        return QVariant(0);
    switch (m_type & 0x7F) {
    case vtString:
        return QVariant(cell<QString>(m_data));
    case vtInteger:
        return QVariant(cell<qint32>(m_data));
    case vtFloat:
        return QVariant(cell<double>(m_data));
    case vtBoolean:
        return QVariant(cell<bool>(m_data));
    case vtDate:
        // Date cells hold a day serial and are handed out as the date and time that
        // rp::fromDaySerial makes of it.
        return QVariant(rp::fromDaySerial(cell<double>(m_data)));
    case vtObject:
        // Objects come out as 1 or 0, never as the pointer.
        return QVariant(cell<TObjectRef>(m_data) ? 1 : 0);
    case vtInt64:
        return QVariant(cell<qint64>(m_data));
    default:
        return QVariant(0);
    }
}

void TValue::SetAsVariant(const QVariant &value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtString:
        cell<QString>(m_data) = variantToText(value);
        break;
    case vtInteger:
        cell<qint32>(m_data) = low32(variantToInt64(value));
        break;
    case vtFloat:
        cell<double>(m_data) = variantToFloat(value);
        break;
    case vtDate:
        // A date text is as good as a serial for a date cell.
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            const double d = rp::Formats::locale().toDouble(value.toString().trimmed(), &ok);
            if (ok) {
                cell<double>(m_data) = d;
            } else {
                const QDateTime dt = rp::Formats::textToDateTime(value.toString());
                if (!dt.isValid() && !value.toString().trimmed().isEmpty())
                    castError(value, "Date");
                cell<double>(m_data) = dt.isValid() ? rp::toDaySerial(dt) : 0.0;
            }
        } else {
            cell<double>(m_data) = variantToFloat(value);
        }
        break;
    case vtBoolean:
        cell<bool>(m_data) = variantToBoolean(value);
        break;
    case vtObject: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // Only a non-empty, non-text variant that converts to 0 clears the object cell; anything
        // else leaves it, although changed() still runs.
        if (!isEmptyVariant(value) && ok && n == 0 && value.typeId() != QMetaType::QString)
            cell<TObjectRef>(m_data) = nullptr;
        break;
    }
    case vtInt64:
        cell<qint64>(m_data) = variantToInt64(value);
        break;
    default:
        return;
    }
    changed();
}

TObjectRef TValue::AsObject() const
{
    if (!m_data)
        return nullptr;
    switch (m_type & 0x7F) {
    case vtObject:
        return cell<TObjectRef>(m_data);
    case vtInteger:
        // Integer cells hand out their number as a pointer value; the other types give nullptr.
        return reinterpret_cast<TObjectRef>(qintptr(cell<qint32>(m_data)));
    default:
        return nullptr;
    }
}

void TValue::SetAsObject(TObjectRef value)
{
    if (!m_data)
        return;
    switch (m_type & 0x7F) {
    case vtObject:
        cell<TObjectRef>(m_data) = value;
        break;
    case vtInteger:
        cell<qint32>(m_data) = low32(qint64(refNumber(value)));
        break;
    case vtString:
    case vtFloat:
    case vtBoolean:
    case vtDate:
    case vtInt64:
        return; // no meaning for these cells; nothing is written
    default:
        return;
    }
    changed();
}

int TValue::Compare(const TValue &other) const
{
    // Both sides are read through the accessors of this value's type, so `other` is converted to
    // it. Booleans give -1, 0 or 1 by difference, and unknown types compare equal.
    switch (m_type & 0x7F) {
    case vtString:
        return CompareText(AsString(), other.AsString());
    case vtInteger: {
        const qint32 a = AsInteger(), b = other.AsInteger();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case vtFloat:
    case vtDate: {
        const double a = AsFloat(), b = other.AsFloat();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case vtBoolean:
        return int(AsBoolean()) - int(other.AsBoolean());
    case vtObject: {
        const quintptr a = refNumber(AsObject()), b = refNumber(other.AsObject());
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    case vtInt64: {
        const qint64 a = AsInt64(), b = other.AsInt64();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    default:
        return 0;
    }
}

// --- TConvertValue ----------------------------------------------------------------

QString TConvertValue::stringSlow() const
{
    if (!m_data)
        return {};
    const TVAValueType type = ValueType();
    if (type == vtString)
        return cell<QString>(m_data);
    // Converters act only when the display type is vtString and differs from the stored type;
    // otherwise the plain TValue conversion applies.
    if (m_displayType == type || m_displayType != vtString)
        return TValue::stringSlow();
    // Only integer and int64 cells are passed through ToDisplay. A converter answer that cannot
    // become text gives "".
    if (m_toDisplay && (type == vtInteger || type == vtInt64)) {
        const QVariant stored = type == vtInteger ? QVariant(cell<qint32>(m_data)) : QVariant(cell<qint64>(m_data));
        try {
            return variantToText(m_toDisplay(stored));
        } catch (const EVariantTypeCastError &) {
            return {};
        }
    }
    // Other stored types with a vtString display type, such as vtFloat, and integer cells without
    // ToDisplay, read as "".
    return {};
}

void TConvertValue::setStringSlow(const QString &value)
{
    if (!m_data)
        return;
    const TVAValueType type = ValueType();
    if (type == vtString) {
        cell<QString>(m_data) = value;
    } else if (m_displayType == type || m_displayType != vtString) {
        TValue::setStringSlow(value);
        // TValue::setStringSlow already called changed(), so this returns early to avoid a second
        // call.
        return;
    } else if (m_fromDisplay && (type == vtInteger || type == vtInt64)) {
        try {
            // FromDisplay's answer is converted with variantToInt64; an int cell keeps its low 32
            // bits.
            const qint64 n = variantToInt64(m_fromDisplay(QVariant(value)));
            if (type == vtInteger)
                cell<qint32>(m_data) = low32(n);
            else
                cell<qint64>(m_data) = n;
        } catch (const EVariantTypeCastError &) {
            // A converter answer that is no number leaves the cell as it was.
        }
    }
    // Also reached when there is no FromDisplay or the stored type is not integer-like, in which
    // case the cell is left unchanged.
    changed();
}

} // namespace rp::grid
