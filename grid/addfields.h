#pragma once

// Additional fields: a name=value list held as one text, so that a set of
// extra fields fits into one database text column (OPERATE.COMMENT4) or one
// line of a file. Values may hold line breaks; they are stored encoded so that
// every value stays on its line:
//   CR LF (or a lone CR or LF)  ->  U+00A4 "¤" and a blank
// and a value that already holds encoded text is nested one level deeper
// (U+00A4 + blank -> U+00A9 "©" + '!', U+00A9 + c -> U+00A9 + c+1, counted in
// Windows-1251 bytes), so decoding undoes exactly one level.

#include "grid/griderror.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace rp::grid {

class TAddFieldsList;

// The font of SetFont/GetFont, kept free of Qt Gui: face name, point size,
// Windows colour value (0x00BBGGRR, system colours negative) and styles.
struct TFontDesc
{
    QString Name;
    int Size = 8;
    qint32 Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TFontDesc &) const = default;
};

// One level of the value encoding. EncodeValue raises EGridError
// "Погана #13#10 послідовність" for a "¤" at the very end of a value that
// holds encoded text and for a "©" followed by a blank, a line break, a tab
// or a form feed (values that would read back changed), and "Забагато
// вложень" when nesting goes too deep. Every value it encodes reads back as
// it was, its line breaks as CR LF.
QString EncodeValue(const QString &value);
QString DecodeValue(const QString &encoded);

class TAddFields
{
public:
    TAddFields() = default;
    TAddFields(const TAddFields &other) : m_lines(other.m_lines) {}
    TAddFields &operator=(const TAddFields &other);

    // All lines, each followed by CR LF; writing splits at CR LF, CR or LF.
    QString Text() const;
    void SetText(const QString &text);
    const QStringList &Lines() const { return m_lines; }
    int Count() const { return int(m_lines.size()); }
    void Clear();

    // The decoded value of the first line whose name (before the first '=')
    // equals `name` ignoring case; "" when there is none.
    QString Values(const QString &name) const;
    // Replaces that line, or appends one. On an encoding error the list is
    // left as it was and the error raised.
    void SetValues(const QString &name, const QString &value);
    bool HasName(const QString &name) const { return indexOfName(name) >= 0; }

    qint32 IntValue(const QString &name) const;
    void SetInt(const QString &name, qint32 value);
    double FloatValue(const QString &name) const;
    // A day serial; 0 for a value of 6 characters or fewer. Raises
    // EConvertError when a longer value is not a date.
    double DateValue(const QString &name) const;
    bool BoolValue(const QString &name) const;
    void SetBool(const QString &name, bool value);
    void SetFont(const QString &name, const TFontDesc &font);
    // Reads the parts that are present into `font`; a missing name leaves
    // it as it was.
    void GetFont(const QString &name, TFontDesc &font) const;

    void Assign(const TAddFields &source) { SetText(source.Text()); }

private:
    friend class TAddFieldsList;

    int indexOfName(const QString &name) const;
    void written();

    QStringList m_lines;
    TAddFieldsList *m_owner = nullptr;
    int m_ownerIndex = -1;
};

// A list of property lists, one encoded property text per line (the export
// settings of the grid tools). Items(i) is linked to its line: every change
// made through it is written back at once.
class TAddFieldsList
{
public:
    TAddFieldsList() = default;
    TAddFieldsList(const TAddFieldsList &) = delete;
    TAddFieldsList &operator=(const TAddFieldsList &) = delete;
    ~TAddFieldsList();

    int Count() const { return int(m_lines.size()); }
    // The property list of line `index` (nullptr outside the list).
    TAddFields *Items(int index);
    int Add(const TAddFields &fields);
    void Delete(int index);
    void Clear();
    // Index of the first list whose `name` field equals `value` (ignoring case), or -1.
    int IndexOfValue(const QString &name, const QString &value);

    // The lines as stored: each one encoded property text.
    QString Text() const;
    void SetText(const QString &text);
    // UTF-8 text file, one line per property list. Raise EGridError when the
    // file cannot be read or written.
    void LoadFromFile(const QString &fileName);
    void SaveToFile(const QString &fileName) const;

private:
    friend class TAddFields;
    void store(int index, const TAddFields &fields);
    void relink();

    QStringList m_lines;
    std::vector<std::unique_ptr<TAddFields>> m_items; // parallel to m_lines, made on demand
};

} // namespace rp::grid
