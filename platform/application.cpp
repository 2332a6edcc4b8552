#include "platform/application.h"

#include "platform/messages.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace rp {

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(u"Невідома помилка"_s);
    }
    return false;
}

} // namespace rp
