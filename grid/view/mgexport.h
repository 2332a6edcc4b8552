#pragma once

// Exports of a grid view: its visible columns, in view order, and the rows
// of its table that are shown, in table order, typed by each column's
// DisplayType:
//   text     the cell text (a "*" mask applied)   integer  a number
//   float    a number rounded to 6 decimals      boolean  0 or 1
//   date     a date (with its time when it has one; the zero date is empty)
//   Int64    its digits as text (a spreadsheet number keeps only 15 digits)
//
// "Друк в Excel" and "Друк в OpenOffice" write a new file into export/ of
// the user's data folder and open it in the desktop's program; "Зберегти в
// файл" with the DBF filter writes a dBASE table. Every writer puts its file
// in place only when it is complete: a failure leaves no half file and
// raises EGridError naming the path and the reason.

#include "grid/griderror.h"

#include <QString>

namespace rp::grid {

class TMGView;

// The choice of the window "Вибір варіанту друку таблиці" for tree views.
struct TMGTreePrint
{
    enum Kind {
        WholeTree,    // "Все дерево"
        CurrentLevel, // "Поточний рівень": the current row's table, flat
        Branch,       // "Вибрану вітку вниз": the current row and its descendants
    };
    Kind kind = WholeTree;
    int levels = 0; // rows deeper than this stay out; 0 for all
};

// What a spreadsheet writer tells the user afterwards.
struct TMGExportReport
{
    int rows = 0;     // data rows written
    int cutTexts = 0; // texts cut to what a cell holds
};

// The .xlsx of the view (flat, or as a tree when `tree` asks for the whole
// tree or a branch). More rows than a sheet holds: EGridError, nothing written.
TMGExportReport MGWriteXlsx(TMGView &view, const QString &caption, const QString &path,
                            const TMGTreePrint *tree = nullptr);
// The .ods of the view (its table's rows, flat).
TMGExportReport MGWriteOds(TMGView &view, const QString &caption, const QString &path);

// A new file in export/ of the user's data folder named after the caption's
// first line and the time, e.g. "Реєстр 2024-03-05 14-20-07.xlsx".
QString MGExportPath(const QString &caption, const QString &suffix);

// The dBASE field names of column names: Latin letters, digits and "_"
// (anything else becomes "_"); a name longer than 8 characters, or one
// already taken, becomes its first 8 - d characters followed by the running
// number of such names (d its digits), moving on while that is taken too.
QStringList MGDbfFieldNames(const QStringList &columnNames);

// The tools of the commands.
void ExportToExcel(TMGView *view, const QString &caption);
void ExportToCalc(TMGView *view, const QString &caption);
// `fileName` without extension: the table is written as fileName.dbf, with
// the progress window "Запис в файл".
void ExportToDbf(TMGView *view, const QString &fileName);

} // namespace rp::grid
