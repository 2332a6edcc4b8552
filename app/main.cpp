#include "app/mainform.h"
#include "app/startup.h"
#include "db/connection.h"
#include "grid/view/mgtools.h"
#include "platform/application.h"
#include "register/repairwindows.h"

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    setUpApplication(app);
    setUpShutdown();
    rp::grid::installGridTools();

    TMainForm mainForm;
    // The login window comes with the main one; the repair-data and
    // cost-approval windows exist from the start too, hidden.
    rp::reestr::createRepairWindows(&mainForm);
    mainForm.showMaximized();
    const int code = app.exec();
    // However the loop ended, nothing uncommitted survives the program.
    rp::db::Connection::main().close();
    return code;
}
