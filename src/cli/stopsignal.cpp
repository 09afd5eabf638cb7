/*
 * Carries SIGINT and SIGTERM from the signal handler through a pipe into the event loop, where a
 * notifier emits stopRequested().
 */
#include "cli/stopsignal.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A handler may only write to a pipe; the event loop reads the other end.
int stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    // write() is allowed in a signal handler. The pipe does not block, so when it is full the byte
    // is dropped, and those already waiting still wake the loop.
    [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

StopSignal::StopSignal(QObject *parent)
    : QObject(parent)
{
    // The pipe is made once and kept for later objects. If that fails, no handler is installed and
    // the signals keep their current action.
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Emptying the pipe merges signals that arrived together into one stopRequested().
        while (::read(stopPipe[0], bytes, sizeof bytes) > 0) {
        }
        Q_EMIT stopRequested();
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

StopSignal::~StopSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

#else

StopSignal::StopSignal(QObject *parent)
    : QObject(parent)
{
}

StopSignal::~StopSignal() = default;

#endif
