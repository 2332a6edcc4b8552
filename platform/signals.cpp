/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, a form of the self-pipe
 * pattern. The handler only writes a byte into a non-blocking pipe. A QSocketNotifier on the
 * pipe's read end, run by the event loop, drains the pipe and calls the stored callback. install()
 * can be run again to put the handler back after other code has replaced it.
 */
#include "platform/signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace rp {

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
std::function<void()> g_onSignal;

// Only what is safe in a signal handler: one byte into the pipe.
void handler(int)
{
    // write may change errno, so it is restored for the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void install()
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) {
        struct sigaction current = {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == handler)
            continue;
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace

void catchTerminationSignals(std::function<void()> onSignal)
{
    g_onSignal = std::move(onSignal);
    if (g_pipe[0] < 0) {
        // With O_NONBLOCK, a full pipe makes the handler's write fail instead of blocking, and the
        // drain loop ends at EAGAIN instead of waiting.
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char buffer[16];
            // Several signals may have queued several bytes, and all of them lead to a single
            // callback.
            while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
            }
            if (g_onSignal)
                g_onSignal();
        });
    }
    install();
}

void reclaimTerminationSignals()
{
    if (g_pipe[0] >= 0)
        install();
}

} // namespace rp
