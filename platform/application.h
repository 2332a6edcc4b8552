#pragma once

#include <QApplication>

namespace rp {

// The program's application object. Its only addition is the safety net of
// the general error report: an exception that escapes an event handler is
// reported instead of crossing the event loop. Handlers of user actions
// should still run their work through rp::guarded, which stops cleanly.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace rp
