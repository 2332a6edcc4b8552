#pragma once

#include <QApplication>

namespace rp {

// The program's application object. Its additions are the safety net of
// the general error report (an exception that escapes an event handler is
// reported instead of crossing the event loop; handlers of user actions
// should still run their work through rp::guarded, which stops cleanly), and
// the depth of event delivery, by which a termination request knows when the
// running action has returned to the event loop.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // How many event deliveries of the main thread are under way: 1 while
    // the main event loop hands out an event, more while a handler runs a
    // nested loop (a modal window) or lets events through itself.
    static int eventDepth();
};

} // namespace rp
