#include "app/mainform.h"
#include "grid/view/mgtools.h"
#include "platform/application.h"

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    app.setApplicationName(u"Ривен Портал"_s);
    app.setApplicationDisplayName(u"Ривен Портал"_s);
    rp::grid::installGridTools();

    TMainForm mainForm;
    // The cost-approval and repair-data windows are created here too, hidden,
    // once they exist.
    mainForm.showMaximized();
    return app.exec();
}
