#include "platform/application.h"

#include <QMainWindow>

int main(int argc, char **argv)
{
    rp::Application app(argc, argv);
    app.setApplicationDisplayName(QStringLiteral("Ривен Портал"));
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Ривен Портал - 3.8"));
    w.showMaximized();
    return app.exec();
}
