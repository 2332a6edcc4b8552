/*
 * Derives the workstation's date, time and number formats from one locale, held in a static State
 * built on first use and rebuilt whole by setLocale. Text conversions read the format, separators
 * and field order from that state, so dateToText and textToDateTime follow the same short date.
 * kopecksToText and floatToText write digits with the locale's decimal separator and no grouping;
 * compareText uses a case-insensitive collator made from the same locale.
 */
#include "platform/formats.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace rp {

namespace {

struct State
{
    QLocale locale = QLocale::system();
    QString shortDate;
    QString longTime;
    QChar dateSep;
    QChar timeSep;
    QChar decimal;
    QCollator collator;

    State() { apply(); }

    void apply()
    {
        shortDate = locale.dateFormat(QLocale::ShortFormat);
        // A short date with a two-digit year loses the century on documents
        // and in round trips; widen it.
        static const QRegularExpression yy(u"(?<!y)yy(?!y)"_s);
        // e.g. "dd.MM.yy" becomes "dd.MM.yyyy"; the lookarounds leave an existing "yyyy"
        // untouched.
        shortDate.replace(yy, u"yyyy"_s);
        // "C" gives "d MMM yyyy"; keep a numeric date everywhere.
        if (shortDate.contains(QLatin1String("MMM")))
            shortDate = u"dd.MM.yyyy"_s;
        longTime = locale.timeFormat(QLocale::LongFormat);
        // Long formats may carry a time zone ("t"); a workstation time has none.
        longTime.remove(QRegularExpression(u"\\s*t+"_s));
        if (!longTime.contains(QLatin1Char('s')))
            longTime = u"HH:mm:ss"_s;
        dateSep = QLatin1Char('.');
        // The first non-letter of each format is taken as its separator: "dd.MM.yyyy" gives '.',
        // "yyyy-MM-dd" gives '-'; '.' and ':' stay when there is none.
        for (QChar c : shortDate)
            if (!c.isLetter()) { dateSep = c; break; }
        timeSep = QLatin1Char(':');
        for (QChar c : longTime)
            if (!c.isLetter()) { timeSep = c; break; }
        // Only the first character of the locale's decimal point is kept.
        decimal = locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
        collator = QCollator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(false);
    }
};

State &state()
{
    static State s;
    return s;
}

} // namespace

const QLocale &Formats::locale() { return state().locale; }

void Formats::setLocale(const QLocale &locale)
{
    state().locale = locale;
    // apply rewrites every derived field, so formats, separators and collator never mix two
    // locales.
    state().apply();
}

QString Formats::shortDateFormat() { return state().shortDate; }
QString Formats::longTimeFormat() { return state().longTime; }
QString Formats::dateTimeFormat() { return state().shortDate + QLatin1Char(' ') + state().longTime; }
QChar Formats::dateSeparator() { return state().dateSep; }
QChar Formats::timeSeparator() { return state().timeSep; }
QChar Formats::decimalSeparator() { return state().decimal; }

QString Formats::dateToText(const QDate &d)
{
    return d.toString(state().shortDate);
}

QString Formats::dateTimeToText(const QDateTime &dt)
{
    // Only an exact midnight drops the time.
    if (dt.time().msecsSinceStartOfDay() == 0)
        return dateToText(dt.date());
    return dt.toString(dateTimeFormat());
}

QDateTime Formats::textToDateTime(const QString &text)
{
    const State &s = state();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Split the date from an optional time at the first blank.
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? t : t.left(blank);
    const QString timePart = blank < 0 ? QString() : t.mid(blank + 1).trimmed();

    // Order of day, month and year as the short format gives it.
    QList<QChar> order;
    // Each letter is counted once: "dd.MM.yyyy" gives d, m, y and "MM/dd/yyyy" gives m, d, y.
    for (QChar c : s.shortDate) {
        const QChar l = c.toLower();
        if ((l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) && !order.contains(l))
            order << l;
    }
    const QStringList parts = datePart.split(s.dateSep);
    // Two parts means the year was left out and the current year stands.
    if (parts.size() < 2 || parts.size() > 3 || order.size() != 3)
        return {};
    int d = 0, m = 0, y = QDate::currentDate().year();
    int idx = 0;
    for (QChar which : order) {
        if (which == QLatin1Char('y') && parts.size() == 2)
            continue; // year left out: the current one
        if (idx >= parts.size())
            return {};
        bool ok = false;
        const int v = parts[idx].toInt(&ok);
        if (!ok || parts[idx].isEmpty())
            return {};
        if (which == QLatin1Char('d')) d = v;
        else if (which == QLatin1Char('m')) m = v;
        else {
            y = v;
            // e.g. "07" gives 2007 and "75" gives 1975; three or more digits stay as typed.
            if (parts[idx].size() <= 2)
                y += y < 50 ? 2000 : 1900; // two-digit years: 00..49 -> 20xx
        }
        ++idx;
    }
    // Impossible dates such as 31.02 make the QDate invalid and the whole text is rejected.
    const QDate date(y, m, d);
    if (!date.isValid())
        return {};
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList tp = timePart.split(s.timeSep);
        if (tp.size() < 2 || tp.size() > 3)
            return {};
        // Seconds default to 0: "14:30" reads as 14:30:00.
        int hms[3] = {0, 0, 0};
        for (int i = 0; i < tp.size(); ++i) {
            bool ok = false;
            hms[i] = tp[i].toInt(&ok);
            if (!ok)
                return {};
        }
        time = QTime(hms[0], hms[1], hms[2]);
        if (!time.isValid())
            return {};
    }
    return QDateTime(date, time);
}

QString Formats::kopecksToText(qint64 kopecks)
{
    const bool negative = kopecks < 0;
    // Negating in unsigned arithmetic keeps the smallest qint64 from overflowing.
    const quint64 magnitude = negative ? quint64(0) - quint64(kopecks) : quint64(kopecks);
    QString text = QString::number(magnitude / 100);
    // e.g. 15050 gives "150,50" with a comma separator, 5 gives "0,05", 120000 gives "1200".
    if (magnitude % 100 != 0)
        text += decimalSeparator() + u"%1"_s.arg(magnitude % 100, 2, 10, QLatin1Char('0'));
    return negative ? u'-' + text : text;
}

QString Formats::floatToText(double x)
{
    if (std::isnan(x))
        return u"NAN"_s;
    if (std::isinf(x))
        return x > 0 ? u"INF"_s : u"-INF"_s;
    if (x == 0)
        return u"0"_s;
    // ASCII digits with '.' for the separator; one allocation, the result.
    auto toText = [sep = state().decimal](const char *buf, qsizetype n) {
        QString s(n, Qt::Uninitialized);
        QChar *out = s.data();
        for (qsizetype i = 0; i < n; ++i)
            out[i] = buf[i] == '.' ? sep : QChar(char16_t(buf[i]));
        return s;
    };
    auto dropZeros = [](char *begin, char *end) {
        // Trailing zeros are cut only after a point: "12.500" becomes "12.5", "100" stays.
        if (std::find(begin, end, '.') != end) {
            while (end[-1] == '0')
                --end;
            if (end[-1] == '.')
                --end;
        }
        return end;
    };
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    char *e = std::find(buf, r.ptr, 'e');
    if (e != r.ptr) {
        // The exponent of the value rounded to 15 digits decides: from 1E15
        // and below 1E-5 the exponent form, otherwise fixed notation.
        int exp = 0;
        // to_chars writes the exponent as "e+20" or "e-07"; the '+' is skipped so from_chars reads
        // the number.
        std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
        if (exp >= 15 || exp < -5) {
            char out[64];
            char *p = std::copy(buf, dropZeros(buf, e), out);
            *p++ = 'E';
            p = std::to_chars(p, out + sizeof out, exp).ptr;
            return toText(out, p - out);
        }
        // e.g. 0.00001234 comes back as "1.234e-05"; -5 is not below -5, so it is rewritten fixed
        // with 19 decimals and trimmed to "0.00001234".
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 14 - exp);
    }
    return toText(buf, dropZeros(buf, r.ptr) - buf);
}

int Formats::compareText(const QString &a, const QString &b)
{
    return state().collator.compare(a, b);
}

bool Formats::sameText(const QString &a, const QString &b)
{
    // Unlike compareText this ignores the locale and only folds case.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace rp
