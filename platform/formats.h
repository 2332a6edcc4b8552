#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace rp {

// The workstation's formats, taken once from the system locale. Everything
// that shows or reads dates and numbers in the workstation's way goes
// through here, so a test can switch the whole program to another locale.
class Formats
{
public:
    static const QLocale &locale();
    static void setLocale(const QLocale &locale); // tests; the program uses the system locale

    // Short date with a four-digit year, e.g. "dd.MM.yyyy".
    static QString shortDateFormat();
    static QString longTimeFormat();   // e.g. "HH:mm:ss"
    static QString dateTimeFormat();   // short date, a blank, long time
    static QChar dateSeparator();
    static QChar timeSeparator();
    static QChar decimalSeparator();

    static QString dateToText(const QDate &d);
    // Date and time; the time is left out when it is exactly midnight.
    static QString dateTimeToText(const QDateTime &dt);
    // The short date, optionally followed by a time; an invalid QDateTime when
    // the text is not a date. Day and month may have one or two digits.
    static QDateTime textToDateTime(const QString &text);

    // General number format: up to 15 significant digits, the locale's
    // decimal separator, no thousands separators, exponent only for very
    // large or small magnitudes (12.5, 0.1, 1E20).
    static QString floatToText(double x);
    // An amount of money held in kopecks: a whole number when it is whole,
    // otherwise two decimals with the decimal separator ("1200", "150,50").
    static QString kopecksToText(qint64 kopecks);

    // Case-insensitive, locale-aware comparison of texts (<0, 0, >0).
    static int compareText(const QString &a, const QString &b);
    static bool sameText(const QString &a, const QString &b);
};

} // namespace rp
