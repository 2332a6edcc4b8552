/*
 * Formats a double through a small printf-like mask, works out the date separator a user types,
 * rewrites typed dates to use it, and filters a drop-down's items by typed words.
 * FormatFloatByMask walks the mask and parses each conversion's index, alignment, width and
 * precision. It hands the type letter to formatOne, which builds the unsigned body with the
 * workstation's separators and then adds the sign and the currency. TListFilter keeps folded
 * copies of the items, made once in SetItems. Apply matches typed words against those copies and,
 * while the text keeps growing, rechecks only the rows already shown.
 */
#include "grid/view/vaedit_text.h"

#include "grid/value.h"
#include "platform/formats.h"

#include <QDate>

#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

QString groupThousands(const QString &digits, const QString &separator)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    // lead is the count of digits before the first separator: "1234567" has size 7 and lead 1, so
    // separators go before i=1 and i=4, giving "1 234 567"; for "123456" lead is 0 and the i > 0
    // test keeps a separator off the front.
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// "1234.50" (C notation, no sign) in the workstation's way.
QString localiseFixed(const QString &fixed, bool grouping)
{
    // The input comes from QString::number with 'f', which always writes '.', so the split is made
    // there whatever the locale.
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? fixed : fixed.left(dot);
    if (grouping)
        whole = groupThousands(whole, Formats::locale().groupSeparator());
    if (dot < 0)
        return whole;
    return whole + Formats::decimalSeparator() + fixed.mid(dot + 1);
}

QString formatOne(QChar type, int precision, double x, bool grouping)
{
    // The sign is taken apart from the magnitude so zero padding and grouping apply to digits
    // only; the x != 0 test keeps a negative zero from printing as "-0".
    const bool negative = std::signbit(x) && x != 0;
    const double a = std::fabs(x);
    QString body;
    switch (type.toLower().unicode()) {
    case 'd': {
        // For 'd' the precision is a minimum digit count: %.5d of 42 gives "00042"; the fraction
        // is rounded by RoundHalfEven first.
        QString digits = QString::number(RoundHalfEven(a));
        if (precision > digits.size())
            digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
        body = digits;
        break;
    }
    case 'f':
        // f never groups thousands; n and m group only when grouping is true; all three default to
        // 2 decimals.
        body = localiseFixed(QString::number(a, 'f', precision < 0 ? 2 : precision), false);
        break;
    case 'n':
    case 'm':
        body = localiseFixed(QString::number(a, 'f', precision < 0 ? 2 : precision), grouping);
        break;
    case 'e': {
        // d.ddddE+ddd with `precision` digits in all.
        const int p = precision < 1 ? 15 : precision;
        QString s = QString::number(a, 'e', p - 1);
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        QString mant = s.left(e);
        const int exp = s.mid(e + 1).toInt();
        mant.replace(QLatin1Char('.'), Formats::decimalSeparator());
        body = mant + QLatin1Char('E') + (exp < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               + u"%1"_s.arg(std::abs(exp), 3, 10, QLatin1Char('0'));
        break;
    }
    case 'g':
        // Below 15 digits Qt's general form is used, with the local separator and an upper-case E;
        // otherwise FloatToText writes the number.
        body = precision < 0 || precision >= 15 ? FloatToText(a)
                                                 : QString::number(a, 'g', precision)
                                                       .replace(QLatin1Char('.'), Formats::decimalSeparator())
                                                       .replace(QLatin1Char('e'), QLatin1Char('E'));
        break;
    default:
        // The caller reads empty text as an unknown conversion.
        return {};
    }
    QString out = negative ? QLatin1Char('-') + body : body;
    // The currency follows the signed number after a blank, so -5 under m reads "-5,00" then the
    // symbol.
    if (type.toLower() == QLatin1Char('m'))
        out += QLatin1Char(' ') + Formats::locale().currencySymbol();
    return out;
}

} // namespace

QString FormatFloatByMask(const QString &mask, double x, bool grouping)
{
    QString out;
    qsizetype i = 0;
    while (i < mask.size()) {
        const QChar c = mask[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        // "%%" is the only escape; a lone '%' at the end of the mask falls through to the
        // unknown-conversion path.
        if (i + 1 < mask.size() && mask[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i += 2;
            continue;
        }
        // %[index:][-][width][.precision]type
        qsizetype j = i + 1;
        auto digits = [&] {
            const qsizetype from = j;
            while (j < mask.size() && mask[j].isDigit())
                ++j;
            return from == j ? -1 : mask.mid(from, j - from).toInt();
        };
        const qsizetype start = j;
        // Leading digits followed by ':' are an argument index and are skipped: "%1:8.2f" skips
        // "1:". Without the colon, j goes back so "%8.2f" reads 8 again as the width.
        digits();
        if (j < mask.size() && mask[j] == QLatin1Char(':'))
            ++j; // an argument index: there is only one argument
        else
            j = start;
        bool left = false;
        if (j < mask.size() && mask[j] == QLatin1Char('-')) {
            left = true;
            ++j;
        }
        const int width = digits();
        int precision = -1;
        if (j < mask.size() && mask[j] == QLatin1Char('.')) {
            ++j;
            // digits() returns -1 when no digit follows, so "%8.f" gets precision 0 rather than
            // the type's default.
            precision = qMax(0, digits());
        }
        const QString text = j < mask.size() ? formatOne(mask[j], precision, x, grouping) : QString();
        if (text.isEmpty()) {
            // Not a conversion this mask language knows: shown as written.
            out += mask.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // Width only pads, never truncates: "%-6d" of 42 gives "42" plus four blanks.
        if (width > text.size())
            out += left ? text + QString(width - text.size(), QLatin1Char(' '))
                        : QString(width - text.size(), QLatin1Char(' ')) + text;
        else
            out += text;
        i = j + 1;
    }
    return out;
}

QChar TypedDateSeparator()
{
    // When today's text has no such character, the configured separator is kept.
    const QString today = Formats::dateToText(QDate::currentDate());
    QChar sep = Formats::dateSeparator();
    for (QChar c : today) {
        if (!c.isDigit() && c != QLatin1Char(' ')) {
            sep = c;
            break;
        }
    }
    if (sep == QLatin1Char('.')) {
        // The probe date is read back through the same formats; if it cannot be read, '/' is used
        // instead of '.'.
        const QString probe = u"1"_s + sep + u"2"_s + sep + u"2008"_s;
        if (!Formats::textToDateTime(probe).isValid())
            sep = QLatin1Char('/');
    }
    return sep;
}

QString NormalizeDateText(const QString &text)
{
    // Blanks and ':' are kept so a time after the date survives.
    const QChar sep = TypedDateSeparator();
    QString out = text;
    for (QChar &c : out)
        if (!c.isDigit() && c != QLatin1Char(' ') && c != QLatin1Char(':'))
            c = sep;
    return out;
}

// --- TListFilter ---------------------------------------------------------------

QString TListFilter::Fold(const QString &text)
{
    QString out = Formats::locale().toLower(text);
    for (QChar &c : out) {
        switch (c.unicode()) {
        case 0x2019: // right single quotation mark
        case 0x02BC: // modifier letter apostrophe
        case 0x0060: // grave accent
        case 0x00B4: // acute accent
            c = QLatin1Char('\'');
            break;
        default:
            break;
        }
    }
    return out;
}

QStringList TListFilter::Words(const QString &text)
{
    QStringList words;
    QString word;
    // Only the space, LF and CR characters split words; a tab stays inside a word, and runs of
    // blanks give no empty words.
    for (QChar c : Fold(text)) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (!word.isEmpty())
                words << word;
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

void TListFilter::SetItems(const QStringList &items)
{
    // m_folded is parallel to m_items by index; Reset follows because the old shown positions may
    // not exist in the new list.
    m_items = items;
    m_folded.clear();
    m_folded.reserve(items.size());
    for (const QString &s : items)
        m_folded << Fold(s);
    Reset();
}

int TListFilter::MinLength() const
{
    if (m_minLength >= 0)
        return m_minLength;
    // An explicit minimum wins; otherwise a list of 3001 items shows everything for "ab" and
    // starts filtering at "abc".
    return m_items.size() > kLongList ? kLongListMinLength : 0;
}

void TListFilter::Reset()
{
    m_shown.resize(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        m_shown[i] = i;
    m_lastText.clear();
    m_filtering = false;
}

const QList<int> &TListFilter::Apply(const QString &text)
{
    // Reaching the minimum or going below it also clears m_filtering, so the next longer text
    // scans the whole list again.
    if (text.size() <= MinLength()) {
        Reset();
        return m_shown;
    }
    // A text that extends the last one can only narrow what is shown: every
    // word of it contains a word of the last text.
    const bool narrow = m_filtering && text.startsWith(m_lastText);
    const QStringList words = Words(text);
    QList<int> shown;
    // An item stays when every word is a substring of its folded text; a text made only of blanks
    // has no words, so every item stays.
    auto keep = [&](int i) {
        const QString &item = m_folded[i];
        for (const QString &w : words)
            if (!item.contains(w))
                return;
        shown << i;
    };
    if (narrow) {
        for (int i : std::as_const(m_shown))
            keep(i);
    } else {
        for (int i = 0; i < m_folded.size(); ++i)
            keep(i);
    }
    // Both loops go up in index order, so m_shown stays in list order.
    m_shown = std::move(shown);
    m_lastText = text;
    m_filtering = true;
    return m_shown;
}

} // namespace rp::grid
