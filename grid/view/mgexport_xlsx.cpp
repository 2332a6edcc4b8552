// "Друк в Excel": the view as an .xlsx workbook written by libxlsxwriter.

#include "grid/view/mgexport.h"

#include "grid/view/mgexportsource.h"
#include "grid/view/mgview.h"

#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

// Longer texts are cut to this many UTF-16 units by putText and counted in report.cutTexts.
constexpr qsizetype kMaxCellText = 32767; // characters a cell holds

// Closes (and so frees) the workbook on every way out; a workbook that was
// not finished leaves no file behind.
class Workbook
{
public:
    // path serves only for error messages and as the final place in finish().
    Workbook(const QString &temporary, const QString &path)
        : m_temporary(temporary)
        , m_path(path)
    {
        lxw_workbook_options options{};
        // Rows go to the file as they are written, so a big table does not
        // sit in memory twice.
        options.constant_memory = LXW_TRUE;
        // A null workbook means nothing could be started, and the export stops before any
        // worksheet exists.
        m_book = workbook_new_opt(QFile::encodeName(temporary).constData(), &options);
        if (!m_book)
            throw EGridError(MGWriteFailure(path, u"не вдалося почати книгу"_s));
    }
    // Reached with m_book still set only when finish() was not called, for instance after a throw;
    // workbook_close is still needed to free the workbook, and the file it leaves is removed.
    ~Workbook()
    {
        if (m_book) {
            workbook_close(m_book);
            QFile::remove(m_temporary);
        }
    }
    lxw_workbook *book() const { return m_book; }
    void finish()
    {
        // errno is cleared so that a stale value is not reported, and it is read right after the
        // close, before other calls can change it.
        errno = 0;
        const lxw_error error = workbook_close(m_book);
        const int systemError = errno;
        // Cleared before the error check, so the destructor does not close the workbook a second
        // time when this throws.
        m_book = nullptr;
        if (error != LXW_NO_ERROR) {
            QFile::remove(m_temporary);
            QString reason = QString::fromUtf8(lxw_strerror(error));
            if (systemError)
                reason += u" ("_s + QString::fromLocal8Bit(std::strerror(systemError)) + u")"_s;
            throw EGridError(MGWriteFailure(m_path, reason));
        }
        MGPutInPlace(m_temporary, m_path);
    }

private:
    lxw_workbook *m_book = nullptr;
    QString m_temporary;
    QString m_path;
};

// Anything not right-justified becomes centred; callers only call this for alignments other than
// left.
lxw_format *alignedFormat(lxw_workbook *book, TAlignment alignment)
{
    lxw_format *f = workbook_add_format(book);
    format_set_align(f, alignment == taRightJustify ? LXW_ALIGN_RIGHT : LXW_ALIGN_CENTER);
    return f;
}

} // namespace

// Builds the column and row lists, checks the sheet's row limit before any file exists, lays out
// the sheet columns, writes caption, header and data rows, then finish() moves the file into
// place. It returns the row count and how many texts were cut.
TMGExportReport MGWriteXlsx(TMGView &view, const QString &caption, const QString &path, const TMGTreePrint *tree)
{
    // A null tree or CurrentLevel means a flat export; CurrentLevel is still passed on so that
    // MGFlatExportRows uses the current row's table.
    const bool asTree = tree && tree->kind != TMGTreePrint::CurrentLevel;
    std::vector<TMGExportColumn> columns = MGExportColumns(view);
    TMGExportColumn treeColumn;
    if (asTree) {
        // The first column that shows the tree is taken out of the ordinary columns and written
        // into the level columns instead; without one the export fails.
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [](const TMGExportColumn &c) { return c.column->ShowTree(); });
        if (it == columns.end())
            throw EGridError(u"Не знайдена колонка, яка б відображала дерево"_s);
        treeColumn = *it;
        columns.erase(it);
    }
    const std::vector<TMGExportRow> rows = asTree ? MGTreeExportRows(view, *tree) : MGFlatExportRows(view, tree);

    static const QRegularExpression lineBreak(u"\r\n|\n|\r"_s);
    // Example: caption "A\nB" gives caption rows 0 and 1, the header on row 2 and data from row 3.
    // An empty caption gives no lines but still reserves row 0 (n is 1).
    const QStringList lines = caption.isEmpty() ? QStringList() : caption.split(lineBreak);
    const int n = std::max(int(lines.size()), 1);
    const qint64 sheetRows = qint64(n) + 1 + qint64(rows.size());
    // The message gives the most data rows that fit, LXW_ROW_MAX - n - 1.
    if (sheetRows > LXW_ROW_MAX)
        throw EGridError(u"У таблиці %1 рядків, а разом із заголовком аркуш Excel вміщує не більше %2. Файл не створено."_s
                             .arg(rows.size())
                             .arg(LXW_ROW_MAX - n - 1));

    MGMakeFolderOf(path);
    Workbook workbook(MGTemporaryPathBeside(path, u".xlsx"_s), path);
    lxw_workbook *book = workbook.book();
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Аркуш1");

    lxw_format *captionFormat = workbook_add_format(book);
    format_set_bold(captionFormat);
    format_set_align(captionFormat, LXW_ALIGN_LEFT);
    lxw_format *headerFormat = workbook_add_format(book);
    format_set_bold(headerFormat);
    format_set_align(headerFormat, LXW_ALIGN_CENTER);
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    lxw_format *dateTimeFormat = workbook_add_format(book);
    format_set_num_format(dateTimeFormat, "dd.mm.yyyy hh:mm:ss");

    // Sheet columns: in a tree export the tree's levels first, one column
    // each, then the other columns.
    int levels = 0;
    if (asTree)
        for (const TMGExportRow &r : rows)
            levels = std::max(levels, r.level);
    // Example: rows nested down to level 3 use sheet columns 0-2 for the tree and put the ordinary
    // columns from column 3 on; a flat export has levels = 0, so the ordinary columns start at
    // column 0.
    levels = asTree ? std::max(levels, 1) : 0;
    const lxw_col_t first = lxw_col_t(levels);
    std::vector<lxw_format *> textFormats(columns.size(), nullptr);
    for (size_t i = 0; i < columns.size(); ++i) {
        const TMGColumn *c = columns[i].column;
        // A text column set right or centre keeps that for its whole sheet column.
        if (columns[i].type == vtString && c->Alignment() != taLeftJustify)
            textFormats[i] = alignedFormat(book, c->Alignment());
        const lxw_col_t col = first + lxw_col_t(i);
        // The sheet column width is the view column's Width() divided by 7.
        worksheet_set_column(sheet, col, col, c->Width() / 7.0, textFormats[i]);
    }
    lxw_format *treeTextFormat = nullptr;
    if (asTree) {
        // Every level column except the last gets width 3; the last one takes the tree column's
        // width and format.
        for (int l = 0; l + 1 < levels; ++l)
            worksheet_set_column(sheet, lxw_col_t(l), lxw_col_t(l), 3, nullptr);
        if (treeColumn.type == vtString && treeColumn.column->Alignment() != taLeftJustify)
            treeTextFormat = alignedFormat(book, treeColumn.column->Alignment());
        worksheet_set_column(sheet, lxw_col_t(levels - 1), lxw_col_t(levels - 1), treeColumn.column->Width() / 7.0,
                             treeTextFormat);
    }

    TMGExportReport report;
    QByteArray utf8;
    // If the cut would end on a high surrogate, one unit fewer is kept, so that no half pair is
    // written. utf8 lives outside the lambda and stays valid through the write.
    auto putText = [&](lxw_row_t r, lxw_col_t c, const QString &text, lxw_format *format) {
        if (text.size() > kMaxCellText) {
            qsizetype keep = kMaxCellText;
            if (text.at(keep - 1).isHighSurrogate())
                --keep;
            utf8 = text.left(keep).toUtf8();
            ++report.cutTexts;
        } else {
            utf8 = text.toUtf8();
        }
        worksheet_write_string(sheet, r, c, utf8.constData(), format);
    };
    TMGExportCell cell;
    // Reads the shared cell, so MGReadExportCell must fill it right before each call. Empty texts
    // are skipped, leaving the cell blank; a date is its day serial written as a number and is
    // shown as a date only through its format.
    auto putCell = [&](lxw_row_t r, lxw_col_t c, lxw_format *textFormat) {
        switch (cell.kind) {
        case TMGExportCell::Text:
            if (!cell.text.isEmpty())
                putText(r, c, cell.text, textFormat);
            break;
        case TMGExportCell::Number:
            worksheet_write_number(sheet, r, c, cell.number, nullptr);
            break;
        case TMGExportCell::Date:
            worksheet_write_number(sheet, r, c, cell.number, cell.hasTime ? dateTimeFormat : dateFormat);
            break;
        case TMGExportCell::Empty:
            break;
        }
    };

    for (int i = 0; i < lines.size(); ++i)
        putText(lxw_row_t(i), 0, lines.at(i), captionFormat);
    const lxw_row_t header = lxw_row_t(n);
    if (asTree) {
        // The narrow level columns get ">>" as their header, and the tree column's caption sits
        // over the last level column.
        for (int l = 0; l + 1 < levels; ++l)
            worksheet_write_string(sheet, header, lxw_col_t(l), ">>", headerFormat);
        putText(header, lxw_col_t(levels - 1), treeColumn.column->Caption(), headerFormat);
    }
    for (size_t i = 0; i < columns.size(); ++i)
        putText(header, first + lxw_col_t(i), columns[i].column->Caption(), headerFormat);

    lxw_row_t r = header + 1;
    for (const TMGExportRow &row : rows) {
        if (asTree) {
            // Excel groups rows by outline level, at most seven deep.
            lxw_row_col_options outline{};
            // Example: level 1 gives outline level 0 (not grouped), level 3 gives 2, level 9 is
            // clamped to 7.
            outline.level = uint8_t(std::min(row.level - 1, 7));
            worksheet_set_row_opt(sheet, r, LXW_DEF_ROW_HEIGHT, nullptr, &outline);
            MGReadExportCell(treeColumn, *row.grid, row.row, cell);
            // The tree cell goes into column level - 1, so deeper rows move one column to the
            // right per level.
            putCell(r, lxw_col_t(row.level - 1), treeTextFormat);
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            MGReadExportCell(columns[i], *row.grid, row.row, cell);
            putCell(r, first + lxw_col_t(i), textFormats[i]);
        }
        ++r;
    }
    report.rows = int(rows.size());
    // If finish throws, the report is not returned and the temporary file is gone.
    workbook.finish();
    return report;
}

} // namespace rp::grid
