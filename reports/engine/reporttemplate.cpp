/*
 * Reads report templates from XML into pages, bands and objects, and splits object text into
 * literal, value and separator parts. loadFromData first checks that the data starts like XML,
 * then hands it to a Parser that walks report, page, keepTogether, band and object elements in
 * nesting order, each reader consuming its own element up to its end tag. The Parser writes
 * straight into the template it was given and keeps only the first error, with its line and
 * column; a failed parse leaves the template with no pages. load wraps loadFromData for a file and
 * resolves pictures against that file's folder.
 */
#include "reports/engine/reporttemplate.h"

#include "reports/engine/barcode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace rp::report {

QString ErrorDetails::text() const
{
    // The place is appended only when the line is positive; an error built from a message alone,
    // such as a file that cannot be opened, prints the bare message.
    if (m_line > 0)
        return u"%1 (рядок %2, позиція %3)"_s.arg(m_message).arg(m_line).arg(m_column);
    return m_message;
}

QStringList textFunctionNames()
{
    // These are the only names parseValue accepts as calls. The match is exact and case-sensitive,
    // and the call pattern needs a capital first letter, so "money(x)" never looks like a call and
    // stays a variable name.
    return {u"MONEY"_s, u"WORDS"_s, u"SUM"_s, u"LINE#"_s};
}

namespace {

// "MONEY(SUM(sumav))" → functions {MONEY, SUM}, name "sumav". A name
// without the look of a call stays a variable name, exactly as written.
bool parseValue(const QString &expression, TextPart &part, QString *error)
{
    // A name of capitals, digits and underscores, with an optional trailing "#" so that LINE#
    // matches, then a bracketed rest. The greedy (.*) before the anchored ")" takes the outermost
    // pair, so "MONEY(SUM(x))" gives MONEY with rest "SUM(x)".
    static const QRegularExpression call(u"^([A-Z][A-Z0-9_]*#?)\\((.*)\\)$"_s);
    QString rest = expression;
    // Peels one call per turn, outermost first. For MONEY(SUM(sumav)), turn one adds MONEY and
    // leaves "SUM(sumav)", turn two adds SUM and leaves "sumav", and turn three finds no match and
    // ends the loop.
    for (;;) {
        const QRegularExpressionMatch m = call.match(rest);
        if (!m.hasMatch())
            break;
        const QString function = m.captured(1);
        // An expression that looks like a call but has an unlisted name fails the whole text; it
        // is never printed as a variable.
        if (!textFunctionNames().contains(function)) {
            if (error)
                *error = u"Невідома функція «%1» у [%2]; можливі: %3"_s.arg(function, expression, textFunctionNames().join(u", "_s));
            return false;
        }
        part.functions << function;
        // Only the inner text is trimmed. The outer expression is matched as written, so a space
        // just inside the brackets stops it from looking like a call.
        rest = m.captured(2).trimmed();
    }
    // "MONEY()" or "SUM( )" leave nothing to name and are refused.
    if (rest.isEmpty()) {
        if (error)
            *error = u"Функції у [%1] бракує назви змінної"_s.arg(expression);
        return false;
    }
    // Without any call, the name is the whole expression, unchanged.
    part.name = rest;
    return true;
}

} // namespace

// Scans once, gathering plain characters into literal and cutting a part at each well-formed
// bracket. parts is cleared first, so after a false return it holds only the parts found before
// the error.
bool parseTextParts(const QString &text, TextParts *parts, bool separators, QString *error)
{
    parts->clear();
    QString literal;
    // Ends the current literal run. An empty run adds no part, so two adjacent values get no empty
    // literal between them.
    auto flush = [&] {
        if (!literal.isEmpty()) {
            TextPart part;
            part.text = literal;
            parts->append(part);
        }
        literal.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'[') {
            qsizetype j = i + 1;
            // The scan stops at a closing bracket, a line break or another "[". In "[a[b]", the
            // first "[" and the "a" become literal and "[b]" is read as the value b.
            while (j < text.size() && text.at(j) != u']' && text.at(j) != u'\n' && text.at(j) != u'[')
                ++j;
            // There must be a closing bracket with at least one character between, so "[]" stays
            // literal text.
            if (j < text.size() && text.at(j) == u']' && j > i + 1) {
                flush();
                TextPart part;
                part.text = text.mid(i + 1, j - i - 1);
                part.variable = true;
                // An error from parseValue ends parsing at once.
                if (!parseValue(part.text, part, error))
                    return false;
                parts->append(part);
                // Resumes after the closing bracket, so the bracket's contents are never also
                // taken as literal text.
                i = j + 1;
                continue;
            }
        } else if (c == u'{' && separators) {
            qsizetype j = i + 1;
            while (j < text.size() && text.at(j) != u'}' && text.at(j) != u'\n' && text.at(j) != u'{')
                ++j;
            if (j < text.size() && text.at(j) == u'}') {
                flush();
                TextPart part;
                part.text = text.mid(i + 1, j - i - 1);
                part.separator = true;
                parts->append(part);
                i = j + 1;
                continue;
            }
        }
        // Every character that does not open a complete part lands here, including an unmatched
        // "[" or "{".
        literal += c;
        ++i;
    }
    // Emits the trailing literal run.
    flush();
    return true;
}

// The form without separators that drops the error text. On an unknown function it returns only
// the parts read before it.
TextParts parseTextParts(const QString &text)
{
    TextParts parts;
    parseTextParts(text, &parts);
    return parts;
}

QString bandTypeName(BandType type)
{
    // Gives the same spellings readBand accepts; a value outside the enum gives an empty string.
    switch (type) {
    case BandType::ReportTitle: return u"reportTitle"_s;
    case BandType::PageHeader: return u"pageHeader"_s;
    case BandType::MasterHeader: return u"masterHeader"_s;
    case BandType::MasterData: return u"masterData"_s;
    case BandType::MasterFooter: return u"masterFooter"_s;
    case BandType::ReportSummary: return u"reportSummary"_s;
    case BandType::PageFooter: return u"pageFooter"_s;
    }
    return {};
}

namespace {

struct PaperSize
{
    const char16_t *name;
    double w, h;
};
// Widths and heights in millimetres, portrait. readPage compares the names without regard to case,
// so "a4" works too.
constexpr PaperSize kPapers[] = {{u"A3", 297, 420}, {u"A4", 210, 297}, {u"A5", 148, 210}, {u"A6", 105, 148}};

// A one-shot reader over a byte buffer: run is called once and writes into the template passed in.
// Each read function is entered with the reader on its start element. It returns true with that
// element fully consumed, or false after recording an error.
class Parser
{
public:
    Parser(const QByteArray &data, const QString &baseDir, ReportTemplate &t)
        : m_xml(data), m_baseDir(baseDir), m_t(t) {}

    ErrorDetails run()
    {
        // Accepts a single <report> that may carry only a title attribute and may contain only
        // <page> children. At least one page is required.
        if (!m_xml.readNextStartElement())
            return fail(m_xml.hasError() ? xmlMessage() : u"Порожній шаблон звіту"_s);
        if (m_xml.name() != u"report")
            return fail(u"Кореневий елемент шаблону має бути <report>, а не <%1>"_s.arg(m_xml.name()));
        if (!allowOnly({u"title"_s}))
            return m_error;
        m_t.title = m_xml.attributes().value(u"title"_s).toString();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"page")
                return fail(u"Невідомий елемент <%1> у <report>"_s.arg(m_xml.name()));
            if (!readPage())
                return m_error;
        }
        // readNextStartElement also stops on a reader error, so the loop ending does not by itself
        // mean the file was well formed.
        if (m_xml.hasError())
            return fail(xmlMessage());
        if (m_t.pages.isEmpty())
            return fail(u"Шаблон не має жодної сторінки"_s);
        return {};
    }

private:
    QString xmlMessage() const
    {
        return u"Помилка XML: %1"_s.arg(m_xml.errorString());
    }

    ErrorDetails fail(const QString &message)
    {
        // Keeps only the first message, with the reader's line and column at that moment; later
        // calls return that first error. A reader deep inside can report the real cause, and its
        // callers just return m_error.
        if (!m_error.hasError())
            m_error = ErrorDetails(message, int(m_xml.lineNumber()), int(m_xml.columnNumber()));
        return m_error;
    }

    bool allowOnly(const QStringList &names)
    {
        // Any attribute outside names fails the element, so a misspelt attribute is reported, not
        // ignored. An empty list allows no attributes.
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            if (!names.contains(a.name().toString())) {
                fail(u"Невідомий атрибут «%1» елемента <%2>"_s.arg(a.name(), m_xml.name()));
                return false;
            }
        }
        return true;
    }

    bool number(const QString &name, double &out, bool required = false)
    {
        // An absent attribute leaves out untouched, so the caller's default stands; an absent
        // attribute that is required fails. Negative values are refused for every name except x
        // and y, so an object's top-left corner may be negative.
        const auto v = m_xml.attributes().value(name);
        if (v.isNull()) {
            if (required)
                fail(u"Елемент <%1> потребує атрибута «%2»"_s.arg(m_xml.name(), name));
            return !required;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || (d < 0 && name != u"x" && name != u"y")) {
            fail(u"Атрибут «%1» має бути числом, а не «%2»"_s.arg(name, v));
            return false;
        }
        out = d;
        return true;
    }

    bool flag(const QString &name, bool &out)
    {
        // Accepts only true, false, 1 and 0, case-sensitively. An absent attribute keeps the
        // default.
        const auto v = m_xml.attributes().value(name);
        if (v.isNull())
            return true;
        if (v == u"true" || v == u"1")
            out = true;
        else if (v == u"false" || v == u"0")
            out = false;
        else {
            fail(u"Атрибут «%1» має бути true або false"_s.arg(name));
            return false;
        }
        return true;
    }

    bool color(const QString &name, QColor &out)
    {
        const auto v = m_xml.attributes().value(name);
        if (v.isNull())
            return true;
        // Accepts anything QColor::fromString understands, such as "#ff0000" or "red".
        out = QColor::fromString(v);
        if (!out.isValid()) {
            fail(u"Атрибут «%1»: невідомий колір «%2»"_s.arg(name, v));
            return false;
        }
        return true;
    }

    // "1" for all sides, or "1 0.5": left and right, then top and bottom.
    bool padding(TextStyle &style)
    {
        // The value is split on spaces with empty pieces dropped, so extra spaces are harmless.
        // The same message covers a bad or negative number, an empty value, and more than two
        // numbers.
        const QStringList v = m_xml.attributes().value(u"padding"_s).toString().split(u' ', Qt::SkipEmptyParts);
        QList<double> d;
        for (const QString &s : v) {
            bool ok = false;
            d << s.toDouble(&ok);
            if (!ok || d.last() < 0) {
                fail(u"Атрибут «padding»: одне або два невід'ємні числа (ліворуч і праворуч, зверху і знизу)"_s);
                return false;
            }
        }
        if (d.isEmpty() || d.size() > 2) {
            fail(u"Атрибут «padding»: одне або два невід'ємні числа (ліворуч і праворуч, зверху і знизу)"_s);
            return false;
        }
        // "1" gives paddingX = paddingY = 1. "1 0.5" gives paddingX 1 and paddingY 0.5.
        style.paddingX = d[0];
        style.paddingY = d.size() == 2 ? d[1] : d[0];
        return true;
    }

    bool readPage()
    {
        // Size is read first, then width and height override either side. For example, size="A4"
        // width="200" gives 200 × 297. Orientation is applied next, then margins, and the body
        // left inside the margins must be positive.
        if (!allowOnly({u"size"_s, u"width"_s, u"height"_s, u"orientation"_s, u"margins"_s}))
            return false;
        TemplatePage page;
        const auto attrs = m_xml.attributes();
        if (attrs.hasAttribute(u"size"_s)) {
            const QString s = attrs.value(u"size"_s).toString();
            bool found = false;
            // The loop does not stop at a match. The names are distinct, so at most one entry
            // matches.
            for (const PaperSize &p : kPapers) {
                if (s.compare(QStringView(p.name), Qt::CaseInsensitive) == 0) {
                    page.size = {p.w, p.h};
                    found = true;
                }
            }
            if (!found) {
                fail(u"Невідомий розмір сторінки «%1» (A3, A4, A5, A6 або width і height)"_s.arg(s));
                return false;
            }
        }
        // Starts from the named or default size, so a missing width or height keeps that side.
        double w = page.size.width(), h = page.size.height();
        if (!number(u"width"_s, w) || !number(u"height"_s, h))
            return false;
        // Sides under 10 mm are refused, which also catches width="0".
        if (w < 10 || h < 10) {
            fail(u"Сторінка замала: %1 × %2 мм"_s.arg(w).arg(h));
            return false;
        }
        page.size = {w, h};
        const QString orient = attrs.value(u"orientation"_s).toString();
        // Landscape only swaps a portrait size: size="A4" orientation="landscape" gives 297 × 210,
        // while width="300" height="200" stays as given. Portrait never swaps, even when the width
        // is larger.
        if (orient == u"landscape") {
            if (h > w)
                page.size.transpose();
        } else if (!orient.isEmpty() && orient != u"portrait") {
            fail(u"Орієнтація має бути portrait або landscape"_s);
            return false;
        }
        if (attrs.hasAttribute(u"margins"_s)) {
            // One number sets all four sides. Four numbers follow QMarginsF order: left, top,
            // right, bottom. Two or three numbers fail.
            const QStringList m = attrs.value(u"margins"_s).toString().split(u' ', Qt::SkipEmptyParts);
            QList<double> v;
            for (const QString &s : m) {
                bool ok = false;
                v << s.toDouble(&ok);
                if (!ok || v.last() < 0) {
                    fail(u"Поля сторінки: «%1» не є числом"_s.arg(s));
                    return false;
                }
            }
            if (v.size() == 1)
                page.margins = {v[0], v[0], v[0], v[0]};
            else if (v.size() == 4)
                page.margins = {v[0], v[1], v[2], v[3]};
            else {
                fail(u"Поля сторінки: одне число або чотири (ліве, верхнє, праве, нижнє)"_s);
                return false;
            }
        }
        // For example, A6 with margins="60" leaves 105 − 120 mm of width and is refused.
        if (page.bodySize().width() <= 0 || page.bodySize().height() <= 0) {
            fail(u"Поля сторінки більші за саму сторінку"_s);
            return false;
        }
        // Numbers the <keepTogether> groups of this page from 0 in file order. Bands outside any
        // group keep keepGroup -1.
        int groups = 0;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"keepTogether") {
                if (!readKeepTogether(page, groups++))
                    return false;
                continue;
            }
            if (m_xml.name() != u"band") {
                fail(u"Невідомий елемент <%1> у <page>"_s.arg(m_xml.name()));
                return false;
            }
            if (!readBand(page))
                return false;
        }
        if (m_xml.hasError()) {
            fail(xmlMessage());
            return false;
        }
        m_t.pages.append(page);
        return true;
    }

    // Bands printed on one page: all reportTitle or all reportSummary, as
    // these are printed in file order without other bands between them.
    bool readKeepTogether(TemplatePage &page, int group)
    {
        // Takes no attributes. Each band is read by readBand, which appends it to the page, and is
        // then checked: the first must be reportTitle or reportSummary, and each later one must
        // have the first band's type.
        if (!allowOnly({}))
            return false;
        const qsizetype first = page.bands.size();
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"band") {
                fail(u"У <keepTogether> можуть бути лише смуги <band>, а не <%1>"_s.arg(m_xml.name()));
                return false;
            }
            if (!readBand(page))
                return false;
            Band &b = page.bands.last();
            if ((b.type != BandType::ReportTitle && b.type != BandType::ReportSummary)
                || (page.bands.size() > first + 1 && b.type != page.bands[first].type)) {
                // Set directly rather than through fail, so the place reported is the band's start
                // tag and not where the reader stands after the band's end tag.
                m_error = ErrorDetails(u"У <keepTogether> можуть бути лише смуги reportTitle або лише reportSummary"_s, b.line, b.column);
                return false;
            }
            b.keepGroup = group;
        }
        if (m_xml.hasError()) {
            fail(xmlMessage());
            return false;
        }
        return true;
    }

    bool readBand(TemplatePage &page)
    {
        if (!allowOnly({u"type"_s, u"height"_s, u"dataset"_s, u"keepWithRows"_s}))
            return false;
        Band band;
        // The start tag's place is recorded before the children are read, because the reader moves
        // on.
        band.line = int(m_xml.lineNumber());
        band.column = int(m_xml.columnNumber());
        // Type names are exact and case-sensitive. A missing type attribute reads as an empty
        // string and fails as unknown.
        static const QList<std::pair<QString, BandType>> types = {
            {u"reportTitle"_s, BandType::ReportTitle},     {u"pageHeader"_s, BandType::PageHeader},
            {u"masterHeader"_s, BandType::MasterHeader},   {u"masterData"_s, BandType::MasterData},
            {u"masterFooter"_s, BandType::MasterFooter},   {u"reportSummary"_s, BandType::ReportSummary},
            {u"pageFooter"_s, BandType::PageFooter}};
        const QString type = m_xml.attributes().value(u"type"_s).toString();
        bool known = false;
        for (const auto &[name, t] : types) {
            if (name == type) {
                band.type = t;
                known = true;
            }
        }
        if (!known) {
            fail(u"Невідомий тип смуги «%1»"_s.arg(type));
            return false;
        }
        // Height is required and must not be negative; zero is accepted.
        if (!number(u"height"_s, band.height, true))
            return false;
        band.dataset = m_xml.attributes().value(u"dataset"_s).toString();
        // keepWithRows must be a whole number from 0 and is allowed only on reportSummary. The
        // number is checked before the band type, so a bad value on another band reports the
        // number first.
        if (m_xml.attributes().hasAttribute(u"keepWithRows"_s)) {
            bool ok = false;
            band.keepWithRows = m_xml.attributes().value(u"keepWithRows"_s).toInt(&ok);
            if (!ok || band.keepWithRows < 0) {
                fail(u"Атрибут «keepWithRows» має бути цілим числом від 0"_s);
                return false;
            }
            if (band.type != BandType::ReportSummary) {
                fail(u"Атрибут «keepWithRows» має лише смуга reportSummary"_s);
                return false;
            }
        }
        // Only masterData needs a dataset. On other bands a given dataset is stored unchecked.
        if (band.type == BandType::MasterData && band.dataset.isEmpty()) {
            fail(u"Смуга masterData потребує атрибута «dataset»"_s);
            return false;
        }
        // Each child element becomes an object; readObject rejects unknown tags.
        while (m_xml.readNextStartElement()) {
            ReportObject obj;
            if (!readObject(obj))
                return false;
            band.objects.append(obj);
        }
        if (m_xml.hasError()) {
            fail(xmlMessage());
            return false;
        }
        page.bands.append(band);
        return true;
    }

    bool readObject(ReportObject &obj)
    {
        obj.line = int(m_xml.lineNumber());
        obj.column = int(m_xml.columnNumber());
        // The tag picks the kind and its allowed attributes. Every kind but line shares position,
        // size, frame, fill and stretch. A line uses two end points instead, and rect adds nothing
        // to the shared set.
        const QString tag = m_xml.name().toString();
        static const QStringList common = {u"x"_s, u"y"_s, u"w"_s, u"h"_s, u"frame"_s, u"frameWidth"_s, u"fill"_s, u"stretch"_s};
        QStringList allowed = common;
        if (tag == u"text") {
            obj.kind = ObjectKind::Text;
            allowed << u"font"_s << u"size"_s << u"bold"_s << u"italic"_s << u"underline"_s << u"align"_s
                    << u"valign"_s << u"wrap"_s << u"color"_s << u"shrink"_s << u"padding"_s;
        } else if (tag == u"richtext") {
            obj.kind = ObjectKind::RichText;
            allowed << u"font"_s << u"size"_s << u"padding"_s;
        } else if (tag == u"barcode") {
            obj.kind = ObjectKind::Barcode;
            allowed << u"type"_s << u"showText"_s;
        } else if (tag == u"picture") {
            obj.kind = ObjectKind::Picture;
            allowed << u"file"_s << u"keepAspect"_s;
        } else if (tag == u"line") {
            obj.kind = ObjectKind::Line;
            // This replaces the shared list rather than extending it, so frame or fill on a line
            // is an unknown attribute.
            allowed = {u"x1"_s, u"y1"_s, u"x2"_s, u"y2"_s, u"width"_s, u"color"_s};
        } else if (tag == u"rect") {
            obj.kind = ObjectKind::Rect;
        } else {
            fail(u"Невідомий об'єкт <%1>"_s.arg(tag));
            return false;
        }
        if (!allowOnly(allowed))
            return false;
        const auto attrs = m_xml.attributes();
        if (obj.kind == ObjectKind::Line) {
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (!number(u"x1"_s, x1, true) || !number(u"y1"_s, y1, true) || !number(u"x2"_s, x2, true)
                || !number(u"y2"_s, y2, true) || !number(u"width"_s, obj.lineWidth) || !color(u"color"_s, obj.color))
                return false;
            // A line keeps its ends as the rectangle's corners.
            obj.rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
        } else {
            double x = 0, y = 0, w = 0, h = 0;
            // All four are required. w and h may be 0 but not negative.
            if (!number(u"x"_s, x, true) || !number(u"y"_s, y, true) || !number(u"w"_s, w, true) || !number(u"h"_s, h, true))
                return false;
            obj.rect = QRectF(x, y, w, h);
            if (!number(u"frameWidth"_s, obj.frame.width) || !color(u"fill"_s, obj.fill) || !flag(u"stretch"_s, obj.stretch))
                return false;
            const QString frame = attrs.value(u"frame"_s).toString();
            // Sides combine, as in "left bottom". "all" sets all four, repeated words are
            // harmless, and any other word fails.
            for (const QString &side : frame.split(u' ', Qt::SkipEmptyParts)) {
                if (side == u"all")
                    obj.frame.left = obj.frame.top = obj.frame.right = obj.frame.bottom = true;
                else if (side == u"left")
                    obj.frame.left = true;
                else if (side == u"top")
                    obj.frame.top = true;
                else if (side == u"right")
                    obj.frame.right = true;
                else if (side == u"bottom")
                    obj.frame.bottom = true;
                else {
                    fail(u"Рамка: невідома сторона «%1» (all, left, top, right, bottom)"_s.arg(side));
                    return false;
                }
            }
        }
        // This styling also applies to richtext. That tag allows only font, size and padding, so
        // the other flags were refused earlier and keep their defaults.
        if (obj.kind == ObjectKind::Text || obj.kind == ObjectKind::RichText) {
            if (attrs.hasAttribute(u"font"_s))
                obj.style.family = attrs.value(u"font"_s).toString();
            if (!number(u"size"_s, obj.style.size) || !flag(u"bold"_s, obj.style.bold) || !flag(u"italic"_s, obj.style.italic)
                || !flag(u"underline"_s, obj.style.underline) || !flag(u"wrap"_s, obj.style.wrap) || !color(u"color"_s, obj.color))
                return false;
            // Checked after reading, so an explicit size="0" is refused; negative sizes have
            // already failed in number.
            if (obj.style.size <= 0) {
                fail(u"Розмір шрифту має бути більшим за 0"_s);
                return false;
            }
            if (!number(u"shrink"_s, obj.shrink))
                return false;
            // shrink is a lower bound on the font size. With size="10", shrink="12" fails and
            // shrink="7" lets the text step down to 7 points.
            if (obj.shrink > obj.style.size) {
                fail(u"Атрибут «shrink» (найменший розмір шрифту) не може перевищувати «size»"_s);
                return false;
            }
            if (attrs.hasAttribute(u"padding"_s) && !padding(obj.style))
                return false;
            // The horizontal and vertical choices are merged into one Qt alignment. For example,
            // align="right" valign="center" gives AlignRight | AlignVCenter, and an absent value
            // keeps left or top.
            int h = Qt::AlignLeft, v = Qt::AlignTop;
            const QString align = attrs.value(u"align"_s).toString();
            if (align == u"center")
                h = Qt::AlignHCenter;
            else if (align == u"right")
                h = Qt::AlignRight;
            else if (align == u"justify")
                h = Qt::AlignJustify;
            else if (!align.isEmpty() && align != u"left") {
                fail(u"Вирівнювання має бути left, center, right або justify"_s);
                return false;
            }
            const QString valign = attrs.value(u"valign"_s).toString();
            if (valign == u"center")
                v = Qt::AlignVCenter;
            else if (valign == u"bottom")
                v = Qt::AlignBottom;
            else if (!valign.isEmpty() && valign != u"top") {
                fail(u"Вертикальне вирівнювання має бути top, center або bottom"_s);
                return false;
            }
            obj.style.align = h | v;
        }
        if (obj.kind == ObjectKind::Barcode) {
            obj.barcodeType = attrs.value(u"type"_s).toString();
            // The type must exactly match one of barcodeTypeNames().
            if (!barcodeTypeNames().contains(obj.barcodeType)) {
                fail(u"Невідомий тип штрих-коду «%1»; можливі: %2"_s.arg(obj.barcodeType, barcodeTypeNames().join(u", "_s)));
                return false;
            }
            if (!flag(u"showText"_s, obj.showBarcodeText))
                return false;
        }
        if (obj.kind == ObjectKind::Picture) {
            if (!flag(u"keepAspect"_s, obj.keepAspect))
                return false;
            obj.pictureFile = attrs.value(u"file"_s).toString();
            // The file is resolved against the template's folder, and an absolute path is used as
            // it stands. With an empty base, QDir takes the current directory.
            if (!obj.pictureFile.isEmpty()) {
                // A picture that cannot be read leaves the object empty; the
                // picture hook may still fill it.
                obj.picture = QImage(QDir(m_baseDir).filePath(obj.pictureFile));
            }
        }
        // Each object's content is its element text. A child element inside an object is an XML
        // error, not something silently skipped.
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError()) {
            fail(xmlMessage());
            return false;
        }
        obj.text = content;
        QString why;
        // Separators are enabled only for text objects, so braces in richtext, barcode or picture
        // content stay literal. The reason string carries no place, so the error takes the
        // object's start position.
        if (!parseTextParts(content, &obj.parts, obj.kind == ObjectKind::Text, &why)) {
            m_error = ErrorDetails(why, obj.line, obj.column);
            return false;
        }
        // Set as soon as any separator part exists, even an empty "{}".
        obj.list = std::any_of(obj.parts.cbegin(), obj.parts.cend(), [](const TextPart &p) { return p.separator; });
        return true;
    }

    QXmlStreamReader m_xml;
    QString m_baseDir;
    // m_t is a reference, so the template given to the constructor must outlive the Parser.
    ReportTemplate &m_t;
    ErrorDetails m_error;
};

} // namespace

bool ReportTemplate::loadFromData(const QByteArray &data, ErrorDetails *error, const QString &baseDir)
{
    // Clears pages and title first, so a refused file never keeps an earlier template's pages;
    // fileName is left as it was.
    pages.clear();
    title.clear();
    // Our templates are XML; a binary template of another report program
    // (or any other file) is refused before the XML reader sees it.
    qsizetype i = 0;
    // Skips a leading UTF-8 byte order mark and ASCII whitespace before looking for "<". Empty or
    // whitespace-only data is refused here too.
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    if (i >= data.size() || data[i] != '<') {
        if (error)
            *error = ErrorDetails(u"Файл не є шаблоном звіту цієї програми: очікується XML-шаблон "
                                  u"(двійкові шаблони FastReport та інші формати не підтримуються)"_s);
        return false;
    }
    Parser parser(data, baseDir, *this);
    const ErrorDetails result = parser.run();
    if (error)
        *error = result;
    // The parser may already have appended pages when it failed, so they are dropped here, leaving
    // no pages for callers to find.
    if (result.hasError())
        pages.clear();
    return !result.hasError();
}

bool ReportTemplate::load(const QString &path, ErrorDetails *error)
{
    // fileName is set once the file opens and before parsing, so it names the file even when the
    // parse fails. Pictures are then looked up in the file's absolute folder.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = ErrorDetails(u"Cannot open file "_s + path);
        return false;
    }
    fileName = path;
    const bool ok = loadFromData(f.readAll(), error, QFileInfo(path).absolutePath());
    // Puts the path in front of the parser's message but keeps its line and column, so
    // ErrorDetails::text prints the path, the message and the place.
    if (!ok && error && error->hasError())
        *error = ErrorDetails(path + u": "_s + error->message(), error->line(), error->column());
    return ok;
}

QList<ReportObject *> ReportTemplate::pictureObjects()
{
    // These are pointers into the pages' lists. Adding or removing pages, bands or objects can
    // move elements and leave the pointers dangling, so use them before changing the template.
    QList<ReportObject *> out;
    for (TemplatePage &p : pages)
        for (Band &b : p.bands)
            for (ReportObject &o : b.objects)
                if (o.kind == ObjectKind::Picture)
                    out.append(&o);
    return out;
}

} // namespace rp::report
