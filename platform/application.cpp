/*
 * Adds to QApplication a catch for exceptions escaping event delivery and a count of nested
 * deliveries on the main thread. notify raises the count through a scope object whose destructor
 * lowers it on every exit, an exception included.
 */
#include "platform/application.h"

#include "platform/messages.h"

#include <QThread>

#include <exception>

using namespace Qt::StringLiterals;

namespace rp {

namespace {
// Counted on the main thread only: other threads' events say nothing about
// the windows' actions.
int g_depth = 0;

struct DepthScope
{
    bool counted;
    explicit DepthScope(bool mainThread)
        : counted(mainThread)
    {
        if (counted)
            ++g_depth;
    }
    ~DepthScope()
    {
        if (counted)
            --g_depth;
    }
};
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    // thread() is the application object's thread; deliveries on any other thread are not counted.
    const DepthScope depth(QThread::currentThread() == thread());
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(u"Невідома помилка"_s);
    }
    // A caught exception reports the event as not handled.
    return false;
}

int Application::eventDepth()
{
    return g_depth;
}

} // namespace rp
