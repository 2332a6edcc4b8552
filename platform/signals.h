#pragma once

#include <functional>

namespace rp {

// The desktop ends a program with SIGTERM (logout, shutdown); a terminal
// with SIGINT or SIGHUP. These are caught and handed to `onSignal` on the
// main thread, from its event loop, so the program can end in its own way
// (roll back, close the connection) instead of dying in the middle of a
// statement. Called once, after the application object exists.
void catchTerminationSignals(std::function<void()> onSignal);

// The database client library puts handlers of its own on these signals
// when it first connects: they drop every connection and leave the program
// running without one. Called after a connection has been opened, this puts
// ours back. Does nothing unless catchTerminationSignals was called.
void reclaimTerminationSignals();

} // namespace rp
