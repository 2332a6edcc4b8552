#include "app/mainform.h"
#include "platform/application.h"
#include "register/repairwindows.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    app.setApplicationName(u"Ривен Портал"_s);
    app.setApplicationDisplayName(u"Ривен Портал"_s);

    TMainForm mainForm;
    // The login window comes with the main one; the repair-data and
    // cost-approval windows exist from the start too, hidden.
    rp::reestr::createRepairWindows(&mainForm);
    mainForm.showMaximized();
    return app.exec();
}
