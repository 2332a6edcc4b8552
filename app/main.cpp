#include "app/mainform.h"
#include "app/startup.h"
#include "db/connection.h"
#include "grid/view/mgtools.h"
#include "platform/application.h"

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    setUpApplication(app);
    setUpShutdown();
    rp::grid::installGridTools();

    TMainForm mainForm;
    // The cost-approval and repair-data windows are created here too, hidden,
    // once they exist.
    mainForm.showMaximized();
    const int code = app.exec();
    // However the loop ended, nothing uncommitted survives the program.
    rp::db::Connection::main().close();
    return code;
}
