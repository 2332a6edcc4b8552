#pragma once

// What every export reads from a view: the exported columns, the exported
// rows and each cell's typed value; and how a finished file is put in place.

#include "grid/memorygrid.h"
#include "grid/view/mgexport.h"

#include <QString>

#include <vector>

namespace rp::grid {

class TMGColumn;

struct TMGExportColumn
{
    const TMGColumn *column = nullptr;
    int dataCol = -1;
    TVAValueType type = vtString; // the column's DisplayType
};

// The visible columns in view order that have a data column.
std::vector<TMGExportColumn> MGExportColumns(TMGView &view);

struct TMGExportCell
{
    enum Kind : quint8 {
        Empty,
        Text,
        Number,
        Date, // number holds the day serial
    };
    Kind kind = Empty;
    QString text;
    double number = 0;
    bool hasTime = false; // a date with a time of day
};

// One cell as exported (see mgexport.h); `out` is reused from cell to cell.
void MGReadExportCell(const TMGExportColumn &column, TMemoryGrid &grid, int row, TMGExportCell &out);

struct TMGExportRow
{
    TMemoryGrid *grid = nullptr;
    int row = 0;
    int level = 1; // in a tree export: 1 for the top rows, 2 for their children...
};

// The rows of a flat export: the shown rows of the view's table, or of the
// current row's table for "Поточний рівень".
std::vector<TMGExportRow> MGFlatExportRows(TMGView &view, const TMGTreePrint *tree = nullptr);
// The rows of a tree export: the whole tree or the current row's branch, in
// table order, children after their parent (collapsed ones too, filtered
// ones not), down to the chosen number of levels.
std::vector<TMGExportRow> MGTreeExportRows(TMGView &view, const TMGTreePrint &tree);

// A path for the file being written beside `path`, which takes its place
// when complete; no dots in its name (the dBASE writer strips extensions).
QString MGTemporaryPathBeside(const QString &path, const QString &suffix);
// Puts the finished temporary file in place of `path` (replacing it), or
// removes it and raises EGridError.
void MGPutInPlace(const QString &temporary, const QString &path);
// The folder of `path` exists or is made; EGridError otherwise.
void MGMakeFolderOf(const QString &path);
// "Не вдалося записати файл <path>: <reason>"
QString MGWriteFailure(const QString &path, const QString &reason);

} // namespace rp::grid
