/*
 * Supplies what the export writers read from a TMGView: the columns that have a data column, the
 * rows in flat order or in tree order, and each cell turned into a typed TMGExportCell. It also
 * picks a free temporary path beside the target, moves a finished file over the target and builds
 * write-failure messages. The writers gather columns and rows first, then call MGReadExportCell
 * for each row and column while reusing one cell, and call MGPutInPlace only once the temporary
 * file is complete. Failures are raised as EGridError, with text from MGWriteFailure.
 */
#include "grid/view/mgexportsource.h"

#include "grid/view/mgcelltext.h"
#include "grid/view/mgview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cmath>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace rp::grid {

std::vector<TMGExportColumn> MGExportColumns(TMGView &view)
{
    std::vector<TMGExportColumn> out;
    // Column 0 is skipped; null columns and columns with a negative DataCol are left out.
    for (int c = 1; c < view.ColCount(); ++c) {
        const TMGColumn *column = view.GridColumn(c);
        if (column && column->DataCol() >= 0)
            out.push_back({column, column->DataCol(), column->DisplayType()});
    }
    return out;
}

void MGReadExportCell(const TMGExportColumn &column, TMemoryGrid &grid, int row, TMGExportCell &out)
{
    const TValue &v = *grid.Value(column.dataCol, row);
    switch (column.type) {
    case vtString:
        out.kind = TMGExportCell::Text;
        // Without a mask the raw string is exported; with one, the export form of the masked text
        // is exported.
        out.text = column.column->Mask().isEmpty()
            ? v.AsString()
            : MGFormatValue(v, vtString, column.column->Mask(), TCellTextForm::Export);
        return;
    case vtInteger:
        out.kind = TMGExportCell::Number;
        out.number = v.AsInteger();
        return;
    case vtFloat: {
        out.kind = TMGExportCell::Number;
        const double x = v.AsFloat();
        // Six decimals; beyond 1E15 a double has no fraction left to round.
        out.number = std::abs(x) < 1e15 ? std::round(x * 1e6) / 1e6 : x;
        return;
    }
    case vtBoolean:
        out.kind = TMGExportCell::Number;
        out.number = v.AsBoolean() ? 1 : 0;
        return;
    case vtDate: {
        const double serial = v.AsDate();
        // The zero date is shown empty, so it is exported empty too.
        if (!(serial >= 1.0)) {
            out.kind = TMGExportCell::Empty;
            return;
        }
        out.kind = TMGExportCell::Date;
        out.number = serial;
        // The time of day is rounded to whole seconds: a fraction of .5 gives 43200 s, so hasTime
        // is true; a fraction of .0000001 rounds to 0 s, and one of .999999 rounds to 86400 s,
        // which is 0 mod 86400, so both give false.
        out.hasTime = std::llround((serial - std::floor(serial)) * 86400.0) % 86400 != 0;
        return;
    }
    case vtInt64:
        // As text: a spreadsheet number holds 15 digits, an Int64 up to 19.
        out.kind = TMGExportCell::Text;
        out.text = QString::number(v.AsInt64());
        return;
    case vtObject:
        break;
    }
    out.kind = TMGExportCell::Empty;
}

std::vector<TMGExportRow> MGFlatExportRows(TMGView &view, const TMGTreePrint *tree)
{
    TMemoryGrid *grid = &view.Data();
    // When the current row has no valid data row, the view's root table is used; every row gets
    // level 1.
    if (tree && tree->kind == TMGTreePrint::CurrentLevel)
        if (const TTreeRow tr = view.DataRowOf(view.Row()); tr.IsValid())
            grid = tr.Grid;
    std::vector<TMGExportRow> rows;
    rows.reserve(size_t(grid->RowCount()));
    for (int r = 0; r < grid->RowCount(); ++r)
        rows.push_back({grid, r, 1});
    return rows;
}

namespace {

void addBranch(std::vector<TMGExportRow> &rows, TMemoryGrid &grid, int row, int level, int maxLevel)
{
    // A maxLevel of zero or less means no limit; a row below the limit is left out together with
    // its whole subtree.
    if (maxLevel > 0 && level > maxLevel)
        return;
    rows.push_back({&grid, row, level});
    // Depth-first, parent first: children are visited only when the table is a tree and the item
    // has a child table.
    TMemoryGridItem *item = grid.IsTree() ? grid.Item(row) : nullptr;
    if (TMemoryGrid *childs = item ? item->ChildsIfAny() : nullptr)
        for (int r = 0; r < childs->RowCount(); ++r)
            addBranch(rows, *childs, r, level + 1, maxLevel);
}

} // namespace

std::vector<TMGExportRow> MGTreeExportRows(TMGView &view, const TMGTreePrint &tree)
{
    std::vector<TMGExportRow> rows;
    // A Branch starts at the current row, which becomes level 1; without a valid current row the
    // list is empty.
    if (tree.kind == TMGTreePrint::Branch) {
        if (const TTreeRow tr = view.DataRowOf(view.Row()); tr.IsValid())
            addBranch(rows, *tr.Grid, tr.Row, 1, tree.levels);
        return rows;
    }
    TMemoryGrid &root = view.Data();
    for (int r = 0; r < root.RowCount(); ++r)
        addBranch(rows, root, r, 1, tree.levels);
    return rows;
}

QString MGTemporaryPathBeside(const QString &path, const QString &suffix)
{
    const QDir dir = QFileInfo(path).dir();
    for (;;) {
        // A random 32-bit number written in base 36; the loop repeats until the name does not
        // exist in the target's folder.
        const QString name = u"~rportal_"_s + QString::number(QRandomGenerator::global()->generate(), 36) + suffix;
        if (!QFileInfo::exists(dir.filePath(name)))
            return dir.filePath(name);
    }
}

void MGPutInPlace(const QString &temporary, const QString &path)
{
    std::error_code error;
    // One step that replaces the old file: it is never lost half-way.
    std::filesystem::rename(std::filesystem::path(temporary.toStdU16String()), std::filesystem::path(path.toStdU16String()),
                            error);
    // On failure the temporary file is removed, so nothing is left beside path.
    if (error) {
        QFile::remove(temporary);
        throw EGridError(MGWriteFailure(path, QString::fromLocal8Bit(error.message())));
    }
}

void MGMakeFolderOf(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists; the isDir check rejects a path that
    // exists but is not a folder.
    if (!QDir().mkpath(dir) || !QFileInfo(dir).isDir())
        throw EGridError(MGWriteFailure(path, u"не вдалося створити папку %1"_s.arg(QDir::toNativeSeparators(dir))));
}

QString MGWriteFailure(const QString &path, const QString &reason)
{
    return u"Не вдалося записати файл %1: %2"_s.arg(QDir::toNativeSeparators(path), reason);
}

} // namespace rp::grid
