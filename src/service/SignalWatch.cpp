/*
 * Moves signal handling out of the handler through a self-pipe: the handler writes the signal
 * number as one byte into a non-blocking pipe, and a QSocketNotifier on the read end wakes the
 * event loop, which drains the pipe and emits reload or terminate. The pipe is process-wide and
 * made once, so a later SignalWatch reuses it.
 */
#include "service/SignalWatch.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vora {

namespace {

int pipeFds[2] = {-1, -1};

extern "C" void onSignal(int signal) {
    const unsigned char n = static_cast<unsigned char>(signal);
    // write() is allowed inside a signal handler; its result is ignored, so a byte that does not
    // fit in a full pipe is lost.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &n, 1);
}

} // namespace

SignalWatch::SignalWatch(QObject* parent)
    : QObject(parent) {
    // When the pipe cannot be made, no handler is installed and the three signals keep their
    // default action.
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalWatch::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

SignalWatch::~SignalWatch() {
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        std::signal(s, SIG_DFL);
}

void SignalWatch::readPipe() {
    unsigned char n = 0;
    // The non-blocking read end ends the loop once drained; signals queued before the loop woke
    // each give one emit.
    while (::read(pipeFds[0], &n, 1) == 1) {
        if (n == SIGHUP)
            emit reload();
        else
            emit terminate(n);
    }
}

} // namespace vora
