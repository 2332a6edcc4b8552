#pragma once

// The windows that the grid view's commands open (find, filter editor,
// table and column properties, spreadsheet and dBASE export, chart). The
// view reaches them only through this set, so a test may put its own in
// place of one.

#include <QString>

#include <functional>

class QWidget;

namespace rp::grid {

class TMGView;
class TMGColumn;

struct TMGViewTools
{
    std::function<void(TMGView *view, const QString &colName)> ShowFindWindow;
    std::function<void(TMGView *view, const QString &colName)> ShowFilterWindow;
    std::function<void(TMGView *view)> ShowViewProperties;
    std::function<void(TMGColumn *column, TMGView *view, bool admin)> ShowColumnProperties;
    std::function<void(TMGView *view, const QString &caption)> ExportToExcel;
    std::function<void(TMGView *view, const QString &caption)> ExportToCalc;
    // `fileName` without its extension; the table is written as fileName.dbf.
    std::function<void(TMGView *view, const QString &fileName)> ExportToDbf;
    std::function<void(TMGView *view)> ShowChart;
};

// The one set of tools of the program; it holds the grid tools from the
// first call on.
TMGViewTools &MGViewTools();

// Puts the grid tools into the set again (program start, tests' main).
void installGridTools();

// The library's administrator mode: a file "admin.true" in the program's
// folder. Looked for anew each time a window asks.
bool MGAdminMode();

} // namespace rp::grid
