/*
 * Keeps settings as name=value lines and escapes each value onto one line. EncodeValue turns line
 * breaks into a "¤ " pair and first pushes markers already in the value one nesting level down;
 * DecodeValue undoes both steps. TAddFields holds the lines of one set. TAddFieldsList holds one
 * encoded line per set and builds a TAddFields for a line only when Items() asks for it. Each
 * change to such a set calls written(), which makes the list re-encode the set into its own line,
 * so the list's Text() always includes the edits.
 */
#include "grid/addfields.h"

#include "grid/value.h"
#include "grid/win1251.h"
#include "platform/dayserial.h"
#include "platform/formats.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

constexpr char16_t kBreak = 0x00A4; // "¤": an encoded line break
constexpr char16_t kNest = 0x00A9;  // "©": a nested marker
constexpr int kMaxNested = 160;     // highest byte the character after "©" may reach

QString badSequence()
{
    return u"Погана #13#10 послідовність"_s;
}

// The character after "©" moves by one Windows-1251 byte per nesting level,
// so that the stored text reads the same to every program of the network.
int nestedByte(QChar c)
{
    // A character with no Windows-1251 byte gives 256, so its next level of 257 is over kMaxNested
    // and is refused.
    const int b = win1251Byte(c);
    return b < 0 ? 256 : b;
}

// CR, LF and CR LF each end a line, and text after the last break becomes a last line. "a\r\nb\n"
// gives ["a","b"], "a\n\nb" gives ["a","","b"], and an empty text gives no lines.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

// Every line followed by CR LF.
QString joinLines(const QStringList &lines)
{
    QString out;
    for (const QString &line : lines) {
        out += line;
        out += u"\r\n"_s;
    }
    return out;
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

QString EncodeValue(const QString &value)
{
    QString s;
    if (value.contains(QChar(kBreak)) || value.contains(QChar(kNest))) {
        // The value holds encoded text itself: make every "¤" a full "¤ "
        // pair, then push every marker one level down.
        s.reserve(value.size() + 8);
        // The first pass makes every "¤" that is followed by a non-blank into "¤ ". A "¤" at the
        // very end stays alone, and the second pass then refuses it.
        for (qsizetype i = 0; i < value.size(); ++i) {
            s += value[i];
            if (value[i] == QChar(kBreak) && i + 1 < value.size() && value[i + 1] != u' ')
                s += u' ';
        }
        // The second pass turns each "¤ " into "©!" and raises the character after each "©" by one
        // byte. An already encoded "a¤ b" becomes "a©!b", which DecodeValue turns back into "a¤
        // b".
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == QChar(kBreak)) {
                if (i + 1 >= s.size() || s[i + 1] != u' ')
                    throw EGridError(badSequence());
                s[i] = QChar(kNest);
                s[i + 1] = u'!';
                ++i;
            } else if (s[i] == QChar(kNest) && i + 1 < s.size()) {
                const QChar target = s[i + 1];
                const int next = nestedByte(target) + 1;
                if (next > kMaxNested)
                    throw EGridError(u"Забагато вложень"_s);
                // A blank after the marker would read back as an encoded line
                // break ("©!" is "¤ " one level down), and a line break after it,
                // or a tab or form feed that becomes one, would be taken apart
                // by the line step below: no stored text reads back as such a
                // value, so it is refused rather than stored changed.
                if (target == u' ' || target == u'\r' || target == u'\n' || next == '\r' || next == '\n')
                    throw EGridError(badSequence());
                s[i + 1] = win1251Char(static_cast<unsigned char>(next));
                ++i;
            }
        }
    } else {
        s = value;
    }
    // A value without CR or LF is returned after the marker step alone.
    if (!s.contains(u'\r') && !s.contains(u'\n'))
        return s;
    // Line breaks. A lone LF (the line break of Qt's text editors) is a break
    // too; left in place it would split the value off its name.
    QString out;
    out.reserve(s.size() + 4);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // CR, LF and CR LF each become one "¤ ", so "a\r\nb" is stored as "a¤ b".
        if (c == u'\r') {
            out += QChar(kBreak);
            out += u' ';
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += QChar(kBreak);
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeValue(const QString &encoded)
{
    if (!encoded.contains(QChar(kBreak)) && !encoded.contains(QChar(kNest)))
        return encoded;
    QString s;
    s.reserve(encoded.size() + 4);
    // First undoes the line step: "¤ " gives CR LF and a lone "¤" gives CR alone.
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == QChar(kBreak)) {
            s += u'\r';
            if (i + 1 < encoded.size() && encoded[i + 1] == u' ') {
                s += u'\n';
                ++i;
            }
        } else {
            s += encoded[i];
        }
    }
    // Then each "©" lowers the next character by one byte. A result of blank restores the marker
    // to "¤", so "©!" reads back as "¤ ". A following character of byte 0 or with no byte is left
    // as it is.
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s[i] != QChar(kNest))
            continue;
        const int b = win1251Byte(s[i + 1]);
        if (b > 0) {
            s[i + 1] = win1251Char(static_cast<unsigned char>(b - 1));
            if (s[i + 1] == u' ')
                s[i] = QChar(kBreak);
        }
        ++i;
    }
    return s;
}

// --- TAddFields ---------------------------------------------------------------------

TAddFields &TAddFields::operator=(const TAddFields &other)
{
    // Copies only the lines, not the owner link, and then pushes the new text into this object's
    // own owner.
    if (this != &other) {
        m_lines = other.m_lines;
        written();
    }
    return *this;
}

QString TAddFields::Text() const
{
    return joinLines(m_lines);
}

void TAddFields::SetText(const QString &text)
{
    m_lines = splitLines(text);
    written();
}

void TAddFields::Clear()
{
    m_lines.clear();
    written();
}

// Finds the first line whose text before its first "=" equals name, ignoring case. Lines without
// "=" never match.
int TAddFields::indexOfName(const QString &name) const
{
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString &line = m_lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TAddFields::Values(const QString &name) const
{
    const int i = indexOfName(name);
    if (i < 0)
        return {};
    const QString &line = m_lines[i];
    return DecodeValue(line.mid(line.indexOf(u'=') + 1));
}

void TAddFields::SetValues(const QString &name, const QString &value)
{
    const QString line = name + u'=' + EncodeValue(value); // may raise; nothing changed yet
    const int i = indexOfName(name);
    if (i < 0)
        m_lines << line;
    else
        m_lines[i] = line;
    written();
}

// Reads the leading run of digits and "-" signs, so "12 шт" gives 12. A value without such a run,
// or a run toInt refuses such as "1-2", gives 0.
qint32 TAddFields::IntValue(const QString &name) const
{
    const QString v = Values(name);
    qsizetype n = 0;
    while (n < v.size() && (isDigit(v[n]) || v[n] == u'-'))
        ++n;
    if (n == 0)
        return 0;
    bool ok = false;
    const qint32 r = v.left(n).toInt(&ok);
    return ok ? r : 0;
}

void TAddFields::SetInt(const QString &name, qint32 value)
{
    SetValues(name, QString::number(value));
}

double TAddFields::FloatValue(const QString &name) const
{
    const int i = indexOfName(name);
    if (i < 0)
        return 0.0;
    const QString v = Values(name);
    // run counts the non-numeric characters seen so far. Digits before the first of them form the
    // whole part and digits after exactly one form the fraction, and a digit after two or more
    // ends the scan. "12.50 грн" gives 12.50, but "12, 5" gives 12.
    int run = 1;
    QString whole, fraction;
    for (QChar c : v) {
        const bool numeric = isDigit(c) || c == u'-';
        if (!numeric) {
            ++run;
            continue;
        }
        if (run == 1)
            whole += c;
        else if (run == 2)
            fraction += c;
        else if (isDigit(c))
            break;
    }
    if (whole.isEmpty())
        whole = u"0"_s;
    if (!fraction.isEmpty())
        whole += rp::Formats::decimalSeparator() + fraction;
    try {
        return TextToFloat(whole);
    } catch (const EConvertError &) {
        return 0.0; // stray '-' signs only
    }
}

double TAddFields::DateValue(const QString &name) const
{
    QString v = Values(name);
    // Values of 6 characters or fewer count as no date and give 0.
    if (v.size() <= 6)
        return 0.0;
    // Every character except digits, blanks and colons becomes the workstation's date separator,
    // so a date written with dots or dashes still parses under the local format. The time part
    // keeps its colons.
    const QChar sep = rp::Formats::dateSeparator();
    for (QChar &c : v)
        if (!isDigit(c) && c != u' ' && c != u':')
            c = sep;
    const QDateTime dt = rp::Formats::textToDateTime(v);
    if (!dt.isValid())
        throw EConvertError(u"'%1' не є правильною датою"_s.arg(Values(name)));
    return rp::toDaySerial(dt);
}

bool TAddFields::BoolValue(const QString &name) const
{
    const QString v = Values(name).toUpper();
    // Only "1", "TRUE" and "ТАК" count as true, in any letter case; everything else, including a
    // missing name, is false.
    return v == u"1"_s || v == u"TRUE"_s || v == u"ТАК"_s;
}

void TAddFields::SetBool(const QString &name, bool value)
{
    SetValues(name, value ? u"1"_s : u"0"_s);
}

void TAddFields::SetFont(const QString &name, const TFontDesc &font)
{
    QString styles;
    if (font.Bold)
        styles += u"fsBold "_s;
    if (font.Italic)
        styles += u"fsItalic "_s;
    if (font.Underline)
        styles += u"fsUnderline"_s;
    if (font.StrikeOut)
        styles += u"fsStrikeout"_s;
    // The stored form is Name|Size|Color|styles, with the style words joined as written.
    SetValues(name, font.Name + u'|' + QString::number(font.Size) + u'|' + QString::number(font.Color) + u'|' + styles);
}

// A missing name leaves font untouched. Each missing or empty part keeps the field it would set.
// Styles are found as lowercase substrings, so the separators between style words do not matter.
void TAddFields::GetFont(const QString &name, TFontDesc &font) const
{
    if (indexOfName(name) < 0)
        return;
    const QStringList parts = Values(name).split(u'|');
    if (parts.size() > 0 && !parts[0].isEmpty())
        font.Name = parts[0];
    if (parts.size() > 1)
        font.Size = TextToInteger(parts[1]);
    if (parts.size() > 2)
        font.Color = TextToInteger(parts[2]);
    if (parts.size() > 3) {
        const QString s = parts[3].toLower();
        font.Bold = s.contains(u"fsbold"_s);
        font.Italic = s.contains(u"fsitalic"_s);
        font.Underline = s.contains(u"fsunderline"_s);
        font.StrikeOut = s.contains(u"fsstrikeout"_s);
    }
}

void TAddFields::written()
{
    // Only a set created by TAddFieldsList::Items has an owner; in that case its new text goes
    // back into the list's line.
    if (m_owner)
        m_owner->store(m_ownerIndex, *this);
}

// --- TAddFieldsList -------------------------------------------------------------------

TAddFieldsList::~TAddFieldsList() = default;

TAddFields *TAddFieldsList::Items(int index)
{
    // Creates the item for a line on first use, from the decoded line, and links it to this list.
    // The pointer stays valid until Delete, Clear or SetText destroys the item.
    if (index < 0 || index >= Count())
        return nullptr;
    auto &item = m_items[size_t(index)];
    if (!item) {
        item = std::make_unique<TAddFields>();
        item->m_lines = splitLines(DecodeValue(m_lines[index]));
        item->m_owner = this;
        item->m_ownerIndex = index;
    }
    return item.get();
}

int TAddFieldsList::Add(const TAddFields &fields)
{
    // Stores a copy of the fields' text, encoded; the slot stays empty until Items() builds an
    // object for it, so later changes to the passed object do not reach the list.
    m_lines << EncodeValue(fields.Text());
    m_items.emplace_back();
    return Count() - 1;
}

void TAddFieldsList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_lines.removeAt(index);
    m_items.erase(m_items.begin() + index);
    // The items after the deleted one move down by one, and relink() updates their indexes so that
    // their write-backs reach the right lines.
    relink();
}

void TAddFieldsList::Clear()
{
    m_lines.clear();
    m_items.clear();
}

int TAddFieldsList::IndexOfValue(const QString &name, const QString &value)
{
    // Asks Items() for each index, so every set examined gets built and linked.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Values(name).compare(value, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TAddFieldsList::Text() const
{
    return joinLines(m_lines);
}

void TAddFieldsList::SetText(const QString &text)
{
    m_lines = splitLines(text);
    // The items already built are destroyed, and one empty slot is made per new line.
    m_items.clear();
    m_items.resize(size_t(m_lines.size()));
}

void TAddFieldsList::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EGridError(u"Неможливо прочитати файл \"%1\": %2"_s.arg(fileName, f.errorString()));
    // The file is read as UTF-8.
    SetText(QString::fromUtf8(f.readAll()));
}

void TAddFieldsList::SaveToFile(const QString &fileName) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // save leaves the old file as it was.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(Text().toUtf8()) < 0 || !f.commit())
        throw EGridError(u"Неможливо записати файл \"%1\": %2"_s.arg(fileName, f.errorString()));
}

void TAddFieldsList::store(int index, const TAddFields &fields)
{
    // Indexes out of range are ignored.
    if (index >= 0 && index < Count())
        m_lines[index] = EncodeValue(fields.Text());
}

void TAddFieldsList::relink()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i])
            m_items[i]->m_ownerIndex = int(i);
}

} // namespace rp::grid
