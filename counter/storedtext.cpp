/*
 * Converts line breaks between the fields' LF and the stored CR LF, and tests texts against a
 * WIN1251 column's code page and length.
 */
#include "counter/storedtext.h"

#include "grid/win1251.h"

using namespace Qt::StringLiterals;

namespace rp::counter {

QString toStoredLines(const QString &text)
{
    // Normalizing first keeps breaks from doubling: without it, "a\r\nb" would become "a\r\r\nb".
    QString t = fromStoredLines(text);
    return t.replace(u'\n', u"\r\n"_s);
}

QString fromStoredLines(const QString &text)
{
    QString t = text;
    // CR LF is replaced before a lone CR; in the other order "\r\n" would give two line breaks.
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    return t;
}

QString appendLines(const QString &text, const QStringList &lines)
{
    QString out = text;
    for (const QString &line : lines) {
        // No separator goes before the first line of an empty text, or after a text already ending
        // in LF: "" plus "x" and "y" gives "x\r\ny".
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            out += u"\r\n"_s;
        out += line;
    }
    return out;
}

static bool inCodePage(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 && grid::win1251Byte(c) < 0)
            return false;
    return true;
}

bool fitsColumn(const QString &text, int maxLength)
{
    // A maxLength of zero or less tests only the code page.
    return (maxLength <= 0 || text.size() <= maxLength) && inCodePage(text);
}

QString storedTextProblem(const QList<StoredText> &values)
{
    for (const StoredText &v : values) {
        // The code page is tested before the length, and the first failing value decides the
        // message.
        if (!inCodePage(v.value))
            return u"Поле «%1» містить символи, яких не можна зберегти"_s.arg(v.caption);
        if (v.maxLength > 0 && v.value.size() > v.maxLength)
            return u"Поле «%1» довше за %2 символів"_s.arg(v.caption).arg(v.maxLength);
    }
    return {};
}

} // namespace rp::counter
