#include "app/mainform.h"
#include "platform/application.h"

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Ривен Портал"));
    app.setApplicationDisplayName(QStringLiteral("Ривен Портал"));

    TMainForm mainForm;
    // The cost-approval and repair-data windows are created here too, hidden,
    // once they exist.
    mainForm.showMaximized();
    return app.exec();
}
