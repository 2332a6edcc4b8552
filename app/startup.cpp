#include "app/startup.h"

#include "db/connection.h"
#include "platform/messages.h"
#include "platform/signals.h"

#include <QApplication>

#include <cstdlib>

using namespace Qt::StringLiterals;

void setUpApplication(QApplication &app)
{
    app.setApplicationName(u"Ривен Портал"_s);
}

void setUpShutdown()
{
    rp::catchTerminationSignals([] {
        // Nobody is there to answer a message: what was not committed is
        // rolled back before any action could go on to commit it.
        rp::db::Connection::main().close();
        rp::terminateNow();
    });
    // The connection is a heap object that is never destroyed, so nothing of
    // it runs in the static destruction; it is closed here, ahead of it.
    std::atexit([] { rp::db::Connection::main().close(); });
}
