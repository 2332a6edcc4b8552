// "Друк в OpenOffice": the view as an OpenDocument spreadsheet (.ods), a zip
// of the mimetype (first, stored), the manifest and content.xml.

#include "grid/view/mgexport.h"

#include "grid/view/mgexportsource.h"
#include "grid/view/mgview.h"
#include "platform/dayserial.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Written without its trailing NUL (sizeof - 1) as the first zip entry, uncompressed, because
// OpenDocument readers expect the package's media type there.
constexpr char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";

// Lists the package root with the spreadsheet media type, plus content.xml; MGWriteOds adds the
// manifest as its second entry.
constexpr char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\""
    " manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

// Opens content.xml and leaves office:automatic-styles open, so that MGWriteOds can append one
// co<n> column style per column before closing it; appendCell uses the cell styles ceDate and
// ceDateTime by name, and they use the date formats N1 (day.month.year) and N2 (the same plus
// hours:minutes:seconds).
constexpr char kContentHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content"
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " office:version=\"1.2\">\n"
    "<office:automatic-styles>\n"
    "<number:date-style style:name=\"N1\"><number:day number:style=\"long\"/><number:text>.</number:text>"
    "<number:month number:style=\"long\"/><number:text>.</number:text><number:year number:style=\"long\"/>"
    "</number:date-style>\n"
    "<number:date-style style:name=\"N2\"><number:day number:style=\"long\"/><number:text>.</number:text>"
    "<number:month number:style=\"long\"/><number:text>.</number:text><number:year number:style=\"long\"/>"
    "<number:text> </number:text><number:hours number:style=\"long\"/><number:text>:</number:text>"
    "<number:minutes number:style=\"long\"/><number:text>:</number:text><number:seconds number:style=\"long\"/>"
    "</number:date-style>\n"
    "<style:style style:name=\"ceDate\" style:family=\"table-cell\" style:data-style-name=\"N1\"/>\n"
    "<style:style style:name=\"ceDateTime\" style:family=\"table-cell\" style:data-style-name=\"N2\"/>\n";

// Characters XML 1.0 cannot hold at all.
bool xmlCanHold(char32_t c)
{
    // Tab, LF and CR are the only controls allowed; other C0 controls, the surrogate block and
    // U+FFFE/U+FFFF fall outside every range and are rejected.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Escapes a text for XML and drops what XML cannot hold.
void appendEscaped(QByteArray &out, QStringView text)
{
    // Collected as UTF-16 first and converted once at the end, so a surrogate pair copied below
    // becomes a single four-byte UTF-8 sequence.
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A valid pair is copied whole, and i moves past its low half.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean += ch;
            clean += text.at(++i);
            continue;
        }
        // Lone surrogate halves and forbidden controls are dropped without a trace: "a", U+0001,
        // "b" comes out as "ab".
        if (ch.isSurrogate() || !xmlCanHold(ch.unicode()))
            continue;
        // Only &, <, > and the double quote are escaped; the output here only ever lands in
        // element text inside text:p.
        switch (ch.unicode()) {
        case u'&':
            clean += u"&amp;"_s;
            break;
        case u'<':
            clean += u"&lt;"_s;
            break;
        case u'>':
            clean += u"&gt;"_s;
            break;
        case u'"':
            clean += u"&quot;"_s;
            break;
        default:
            clean += ch;
        }
    }
    out += clean.toUtf8();
}

// A text as paragraphs, one per line; tabs and runs of blanks kept.
void appendParagraphs(QByteArray &out, const QString &text)
{
    // CRLF comes first among the alternatives so that it counts as one break; an empty text still
    // yields one empty paragraph, and a trailing newline yields an extra empty one.
    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    for (const QString &line : text.split(lineBreak)) {
        out += "<text:p>";
        qsizetype i = 0;
        while (i < line.size()) {
            const QChar ch = line.at(i);
            // A tab becomes text:tab, since a literal tab would be read as collapsible white
            // space.
            if (ch == u'\t') {
                out += "<text:tab/>";
                ++i;
            } else if (ch == u' ') {
                qsizetype j = i;
                while (j < line.size() && line.at(j) == u' ')
                    ++j;
                // One blank stays as it is unless it begins the line;
                // the others would collapse into it.
                qsizetype run = j - i;
                // Example: "a   b" has a run of 3 at i=1, so it writes one literal blank and then
                // <text:s text:c="2"/>; "  x" has a run of 2 at i=0, so it writes only <text:s
                // text:c="2"/>.
                if (i > 0) {
                    out += ' ';
                    --run;
                }
                if (run == 1)
                    out += "<text:s/>";
                else if (run > 1)
                    out += "<text:s text:c=\"" + QByteArray::number(run) + "\"/>";
                i = j;
            } else {
                qsizetype j = i;
                // A word runs to the next tab or blank and is escaped in one call.
                while (j < line.size() && line.at(j) != u'\t' && line.at(j) != u' ')
                    ++j;
                appendEscaped(out, QStringView(line).mid(i, j - i));
                i = j;
            }
        }
        out += "</text:p>";
    }
}

// Caption, header and text cells all go through here; an empty text gives a cell with no value
// type, so it stays empty instead of holding an empty string.
void appendTextCell(QByteArray &out, const QString &text)
{
    if (text.isEmpty()) {
        out += "<table:table-cell/>";
        return;
    }
    out += "<table:table-cell office:value-type=\"string\">";
    appendParagraphs(out, text);
    out += "</table:table-cell>";
}

void appendCell(QByteArray &out, const TMGExportCell &cell)
{
    switch (cell.kind) {
    case TMGExportCell::Text:
        appendTextCell(out, cell.text);
        return;
    case TMGExportCell::Number: {
        // Up to 15 significant digits in %g style: 1234.5 gives "1234.5" and 1e20 gives "1e+20".
        // The same bytes serve as the value and as the shown paragraph.
        const QByteArray v = QByteArray::number(cell.number, 'g', 15);
        out += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v
            + "</text:p></table:table-cell>";
        return;
    }
    case TMGExportCell::Date: {
        // A day serial is turned into ISO form: "yyyy-MM-dd" for a plain date,
        // "yyyy-MM-ddTHH:mm:ss" when hasTime is set; the matching ceDate/ceDateTime style supplies
        // the display format.
        const QDateTime dt = fromDaySerial(cell.number);
        const QByteArray iso = cell.hasTime ? dt.toString(u"yyyy-MM-ddTHH:mm:ss"_s).toLatin1()
                                            : dt.date().toString(u"yyyy-MM-dd"_s).toLatin1();
        out += "<table:table-cell table:style-name=\"" + QByteArray(cell.hasTime ? "ceDateTime" : "ceDate")
            + "\" office:value-type=\"date\" office:date-value=\"" + iso + "\"/>";
        return;
    }
    // Empty leaves the switch and falls through to the bare cell written below.
    case TMGExportCell::Empty:
        break;
    }
    out += "<table:table-cell/>";
}

// Owns one libzip archive; unless close() succeeded, the destructor discards the archive with
// zip_discard, so nothing prepared so far gets written.
class Zip
{
public:
    explicit Zip(const QString &path)
    {
        int error = 0;
        // ZIP_CREATE | ZIP_TRUNCATE creates the file or empties an existing one; on failure only
        // the integer code is available, so it is turned into text through a zip_error_t.
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            m_error = QString::fromUtf8(zip_error_strerror(&e));
            zip_error_fini(&e);
        }
    }
    ~Zip()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip; }
    const QString &error() const { return m_error; }
    bool addBuffer(const char *name, const char *data, size_t size, bool stored)
    {
        // freep is 0, so libzip neither copies nor frees the data and reads it only at zip_close;
        // the callers pass the static kMimeType and kManifest, which outlive that.
        zip_source_t *src = zip_source_buffer(m_zip, data, size, 0);
        return add(name, src, stored);
    }
    bool addFile(const char *name, const QString &path)
    {
        // Start 0 and length -1 take the whole file, which is read only at zip_close; the file
        // must therefore still exist when close() runs.
        zip_source_t *src = zip_source_file(m_zip, QFile::encodeName(path).constData(), 0, -1);
        return add(name, src, false);
    }
    bool close()
    {
        // On failure m_zip stays set and the destructor discards the archive.
        const int rc = zip_close(m_zip);
        if (rc != 0) {
            m_error = QString::fromUtf8(zip_strerror(m_zip));
            return false;
        }
        // Cleared only after a successful close, so the destructor never touches an archive that
        // has already been freed.
        m_zip = nullptr;
        return true;
    }

private:
    // A null source means zip_source_buffer or zip_source_file failed, and the reason is read from
    // the archive.
    bool add(const char *name, zip_source_t *src, bool stored)
    {
        if (!src) {
            m_error = QString::fromUtf8(zip_strerror(m_zip));
            return false;
        }
        // Names are flagged as UTF-8. On failure zip_file_add does not take the source, so it is
        // freed here.
        const zip_int64_t index = zip_file_add(m_zip, name, src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            m_error = QString::fromUtf8(zip_strerror(m_zip));
            return false;
        }
        // Stored entries skip compression; only the mimetype entry asks for this.
        if (stored)
            zip_set_file_compression(m_zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        return true;
    }

    zip_t *m_zip = nullptr;
    QString m_error;
};

} // namespace

// Writes content.xml to a temporary file in chunks, zips it together with the constant parts into
// a second temporary file beside path, then moves that file over path. It always exports flat rows
// and reports the row count with zero.
TMGExportReport MGWriteOds(TMGView &view, const QString &caption, const QString &path)
{
    const std::vector<TMGExportColumn> columns = MGExportColumns(view);
    const std::vector<TMGExportRow> rows = MGFlatExportRows(view);
    // The folder must exist before either temporary file can be created beside path.
    MGMakeFolderOf(path);

    // content.xml goes through a file of its own, so a big table never sits
    // in memory whole.
    QTemporaryFile content(MGTemporaryPathBeside(path, u".xml"_s));
    // content removes its file when it goes out of scope, on a throw as well, which is after the
    // zip block below has read it.
    if (!content.open())
        throw EGridError(MGWriteFailure(path, content.errorString()));
    // Column widths are Width() * 0.35 in millimetres, e.g. a width of 100 gives "35.00mm"; each
    // table-column below refers to its co<i+1> style.
    QByteArray out(kContentHead);
    for (size_t i = 0; i < columns.size(); ++i)
        out += "<style:style style:name=\"co" + QByteArray::number(qulonglong(i + 1))
            + "\" style:family=\"table-column\"><style:table-column-properties style:column-width=\""
            + QByteArray::number(columns[i].column->Width() * 0.35, 'f', 2) + "mm\"/></style:style>\n";
    out += "</office:automatic-styles>\n<office:body><office:spreadsheet><table:table table:name=\"Аркуш1\">\n";
    for (size_t i = 0; i < columns.size(); ++i)
        out += "<table:table-column table:style-name=\"co" + QByteArray::number(qulonglong(i + 1)) + "\"/>";
    // Row 1 holds the caption in the first cell and row 2 the column captions, so data starts on
    // row 3.
    out += "\n<table:table-row>";
    appendTextCell(out, caption);
    out += "</table:table-row>\n<table:table-row>";
    for (const TMGExportColumn &c : columns)
        appendTextCell(out, c.column->Caption());
    out += "</table:table-row>\n";

    // A short write throws with the file's error; out is cleared only after a complete write.
    auto flush = [&] {
        if (content.write(out) != out.size())
            throw EGridError(MGWriteFailure(path, content.errorString()));
        out.clear();
    };
    // One cell is reused for every read, so its text storage is kept from cell to cell.
    TMGExportCell cell;
    for (const TMGExportRow &row : rows) {
        out += "<table:table-row>";
        for (const TMGExportColumn &c : columns) {
            MGReadExportCell(c, *row.grid, row.row, cell);
            appendCell(out, cell);
        }
        out += "</table:table-row>\n";
        // 1 << 20 is 1048576 bytes; the check runs only after whole rows, so a single very wide
        // row can take the buffer past that.
        if (out.size() > (1 << 20))
            flush();
    }
    out += "</table:table></office:spreadsheet></office:body></office:document-content>\n";
    flush();
    // Pushes Qt's buffer to the file, because libzip later reads content.xml by name and not
    // through this object.
    if (!content.flush())
        throw EGridError(MGWriteFailure(path, content.errorString()));

    const QString temporary = MGTemporaryPathBeside(path, u".ods"_s);
    {
        Zip zip(temporary);
        if (!zip.isOpen())
            throw EGridError(MGWriteFailure(path, zip.error()));
        // Mimetype first and stored, then the manifest, then content.xml; && stops at the first
        // failure, and the error it recorded is reported.
        const bool added = zip.addBuffer("mimetype", kMimeType, sizeof(kMimeType) - 1, true)
            && zip.addBuffer("META-INF/manifest.xml", kManifest, sizeof(kManifest) - 1, false)
            && zip.addFile("content.xml", content.fileName());
        // The temporary archive is removed before throwing; Zip's destructor then discards
        // whatever libzip still holds.
        if (!added || !zip.close()) {
            QFile::remove(temporary);
            throw EGridError(MGWriteFailure(path, zip.error()));
        }
    }
    MGPutInPlace(temporary, path);
    return {int(rows.size()), 0};
}

} // namespace rp::grid
