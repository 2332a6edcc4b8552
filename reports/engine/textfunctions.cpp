/*
 * Converts report values to numbers and writes money amounts, both as locale digits and as
 * Ukrainian words for hryvnias and kopecks. numberFromValue takes numeric variants as they are and
 * otherwise parses their text once blank group separators are stripped. moneyText and
 * amountInWords both round to whole kopecks first. amountInWords splits the hryvnias into scale
 * groups, spells each group below a thousand with appendTriad over the word tables, and picks each
 * noun form with plural.
 */
#include "reports/engine/textfunctions.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace rp::report {

std::optional<double> numberFromValue(const QVariant &value, const QLocale &locale)
{
    // Only these numeric types skip the text path; any other type, bool included, is read as its
    // toString text.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        break;
    }
    QString text = value.toString();
    // Group separators of any locale come as blanks of several kinds.
    text.remove(u' ');
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    text.remove(QChar(0x2009));
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The locale's own format is tried first, so "39240,50" reads as 39240.5 under a comma-decimal
    // locale; only when that fails is the C format with a point tried.
    double d = locale.toDouble(text, &ok);
    if (!ok)
        d = text.toDouble(&ok);
    // Text such as "inf" or "nan" may parse, but a non-finite result is refused like unparsable
    // text.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

QString moneyText(double amount, const QLocale &locale)
{
    QLocale l = locale;
    // Resetting to the default options brings back the group separator even when the caller's
    // locale omits it.
    l.setNumberOptions(QLocale::DefaultNumberOptions);
    // -0.004 rounds to 0,00, never to "-0,00".
    const double rounded = std::round(amount * 100) / 100;
    return l.toString(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

namespace {

const char16_t *const kUnitsMale[] = {u"", u"один", u"два", u"три", u"чотири", u"п'ять", u"шість", u"сім", u"вісім", u"дев'ять"};
const char16_t *const kUnitsFemale[] = {u"", u"одна", u"дві", u"три", u"чотири", u"п'ять", u"шість", u"сім", u"вісім", u"дев'ять"};
const char16_t *const kTeens[] = {u"десять", u"одинадцять", u"дванадцять", u"тринадцять", u"чотирнадцять",
                                  u"п'ятнадцять", u"шістнадцять", u"сімнадцять", u"вісімнадцять", u"дев'ятнадцять"};
const char16_t *const kTens[] = {u"", u"", u"двадцять", u"тридцять", u"сорок", u"п'ятдесят", u"шістдесят", u"сімдесят",
                                 u"вісімдесят", u"дев'яносто"};
const char16_t *const kHundreds[] = {u"", u"сто", u"двісті", u"триста", u"чотириста", u"п'ятсот", u"шістсот", u"сімсот",
                                     u"вісімсот", u"дев'ятсот"};

// 1 гривня, 2 гривні, 5 гривень; 11…14 take the third form.
QString plural(long long n, const char16_t *one, const char16_t *few, const char16_t *many)
{
    // Callers pass only counts of zero or more; e.g. 21 gives the first form, 22 the second, 12
    // and 0 the third.
    const long long tens = n % 100, units = n % 10;
    if (tens >= 11 && tens <= 14)
        return QString::fromUtf16(many);
    if (units == 1)
        return QString::fromUtf16(one);
    if (units >= 2 && units <= 4)
        return QString::fromUtf16(few);
    return QString::fromUtf16(many);
}

void appendWord(QString &out, const char16_t *word)
{
    // Empty table entries (zero hundreds, tens or units) add nothing, so no double blanks appear.
    if (!*word)
        return;
    if (!out.isEmpty())
        out += u' ';
    out += QString::fromUtf16(word);
}

// 0 < n < 1000.
void appendTriad(QString &out, int n, bool female)
{
    // For n below 100 the hundreds entry is empty; e.g. 215 gives двісті, then rest 15 takes the
    // teens word and the units are skipped.
    appendWord(out, kHundreds[n / 100]);
    const int rest = n % 100;
    if (rest >= 10 && rest < 20) {
        appendWord(out, kTeens[rest - 10]);
        return;
    }
    appendWord(out, kTens[rest / 10]);
    // Only the units carry gender, so in the thousands 21 reads двадцять одна and 2 reads дві.
    appendWord(out, (female ? kUnitsFemale : kUnitsMale)[rest % 10]);
}

} // namespace

QString amountInWords(double amount)
{
    // Kopecks are counted from the absolute value, so the sign is written once at the start; e.g.
    // -1.999 gives 200 kopecks in all: 2 hryvnias and 00 kopecks.
    const long long kopecksTotal = std::llround(std::fabs(amount) * 100);
    long long hryvnias = kopecksTotal / 100;
    const int kopecks = int(kopecksTotal % 100);
    QString words;
    // The largest scale word is a trillion, so from 10^18 up there is no word for the count and
    // digits are used.
    if (hryvnias >= 1'000'000'000'000'000LL) {
        // Beyond the words below; the digits still say it.
        words = QString::number(hryvnias);
    } else if (hryvnias == 0) {
        words = u"нуль"_s;
    } else {
        struct Scale
        {
            long long size;
            bool female;
            const char16_t *one, *few, *many;
        };
        static const Scale scales[] = {{1'000'000'000'000LL, false, u"трильйон", u"трильйони", u"трильйонів"},
                                       {1'000'000'000LL, false, u"мільярд", u"мільярди", u"мільярдів"},
                                       {1'000'000LL, false, u"мільйон", u"мільйони", u"мільйонів"},
                                       {1'000LL, true, u"тисяча", u"тисячі", u"тисяч"}};
        for (const Scale &s : scales) {
            // Each pass takes the count of its scale and leaves the remainder for the next; the
            // check above keeps the trillion count below 1000, within appendTriad's range. E.g. 2
            // 005 001 gives два мільйони, п'ять тисяч, then 1 as одна.
            const int n = int(hryvnias / s.size);
            hryvnias %= s.size;
            if (n == 0)
                continue;
            appendTriad(words, n, s.female);
            words += u' ' + plural(n, s.one, s.few, s.many);
        }
        // The remainder is female because гривня is.
        if (hryvnias > 0)
            appendTriad(words, int(hryvnias), true);
    }
    // whole is the full hryvnia count, not the remainder left by the loop, so the noun agrees with
    // the whole number: 39 240 ends in 40 and takes гривень.
    const long long whole = kopecksTotal / 100;
    // The minus appears only when something non-zero remains after rounding, so -0.004 reads нуль
    // гривень 00 копійок.
    QString out = amount < 0 && kopecksTotal > 0 ? u"мінус "_s : QString();
    out += words + u' ' + plural(whole, u"гривня", u"гривні", u"гривень");
    // Kopecks always take two zero-padded digits: 5 gives "05 копійок".
    out += u' ' + u"%1"_s.arg(kopecks, 2, 10, QChar(u'0')) + u' ' + plural(kopecks, u"копійка", u"копійки", u"копійок");
    return out;
}

} // namespace rp::report
