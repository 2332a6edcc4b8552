/*
 * Fills the one shared TMGViewTools set with this library's dialog and export functions.
 * MGViewTools creates the set on its first call, and installGridTools overwrites the whole set
 * again, undoing any entry a test replaced.
 */
#include "grid/view/mgtools.h"

#include "grid/view/mgchart.h"
#include "grid/view/mgcolumnproperties.h"
#include "grid/view/mgexport.h"
#include "grid/view/mgfilterwindow.h"
#include "grid/view/mgfindwindow.h"
#include "grid/view/mgviewproperties.h"
#include "platform/paths.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace rp::grid {

namespace {

TMGViewTools gridTools()
{
    TMGViewTools t;
    t.ShowFindWindow = ShowFindWindow;
    t.ShowFilterWindow = ShowFilterWindow;
    t.ShowViewProperties = ShowViewProperties;
    t.ShowColumnProperties = ShowColumnProperties;
    t.ExportToExcel = ExportToExcel;
    t.ExportToCalc = ExportToCalc;
    t.ExportToDbf = ExportToDbf;
    t.ShowChart = ShowChart;
    return t;
}

} // namespace

TMGViewTools &MGViewTools()
{
    // A function-local static, built on first use and shared by every caller.
    static TMGViewTools tools = gridTools();
    return tools;
}

void installGridTools()
{
    MGViewTools() = gridTools();
}

bool MGAdminMode()
{
    return QFileInfo::exists(resolveProgramPath(u"admin.true"_s));
}

} // namespace rp::grid
