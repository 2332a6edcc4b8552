#pragma once

// The windows that the grid view's commands open (find, filter editor,
// table and column properties, spreadsheet and dBASE export, chart). Each
// tool installs itself here; a command whose tool is not installed tells
// the user so instead of doing nothing.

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
    std::function<void(TMGView *view, const QString &fileName)> ExportToDbf;
    std::function<void(TMGView *view)> ShowChart;
};

// The one set of tools of the program.
TMGViewTools &MGViewTools();

// Tells the user that a command's window is not part of this version.
void MGToolNotReady(const QString &what, QWidget *parent);

} // namespace rp::grid
