#pragma once

// Text rules of the edit control that need no widget: the number masks, the
// date text a user types, and the word filter of the drop-down list.

#include <QList>
#include <QString>
#include <QStringList>

namespace rp::grid {

// A number formatted by a mask in the program's format notation: one
// conversion "%[-][width][.precision]type" with literal text around it, "%%"
// for a percent sign. Types: n (thousands grouped, 2 decimals by default),
// f (fixed, 2 decimals), d (whole number), e (scientific), g (general),
// m (grouped, with the locale's currency sign). Separators are the
// workstation's. With grouping false, n and m leave the thousands ungrouped,
// which is the form a user can type back in.
// FormatFloatByMask("%10.2n", 1234.5) is "  1 234,50" under uk_UA.
QString FormatFloatByMask(const QString &mask, double x, bool grouping = true);

// The date separator as typed dates use it: the first character of today's
// date text that is neither a blank nor a digit; '/' when that is '.' and a
// date written with it cannot be read back.
QChar TypedDateSeparator();

// A typed date made readable: every character other than digits, blanks and
// ':' becomes the date separator ("1-2-2008" -> "1.2.2008").
QString NormalizeDateText(const QString &text);

// The drop-down list's filter: the typed text, lower-cased and split into
// words at blanks and line breaks, keeps the items that contain every word.
// A text no longer than the minimum shows every item.
class TListFilter
{
public:
    // Lists longer than this filter only from kLongListMinLength + 1 characters.
    static constexpr int kLongList = 3000;
    static constexpr int kLongListMinLength = 2;

    void SetItems(const QStringList &items);
    const QStringList &Items() const { return m_items; }

    // -1 (the default) picks the minimum by the list's length.
    int MinLength() const;
    void SetMinLength(int length) { m_minLength = length; }

    // Filters by the typed text and returns the positions (in Items) of the
    // shown items, in list order.
    const QList<int> &Apply(const QString &text);
    const QList<int> &Shown() const { return m_shown; }
    // Every item shown again; the next text filters the whole list.
    void Reset();
    // True while a text above the minimum filters the list.
    bool Filtering() const { return m_filtering; }

    // Lower-cased with the apostrophe look-alikes made one, so "Ім'я" is
    // found by whichever apostrophe the keyboard gives.
    static QString Fold(const QString &text);
    static QStringList Words(const QString &text);

private:
    QStringList m_items;
    QStringList m_folded;
    QList<int> m_shown;
    QString m_lastText; // the text the shown items were filtered by
    int m_minLength = -1;
    bool m_filtering = false;
};

} // namespace rp::grid
