#include "app/QuitOnSignal.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vora {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// Closes open menus and modal windows (ending their local event loops), then every window, and
// ends the event loops still running.
void closeEverything() {
    for (int guard = 0; guard < 32; ++guard) {
        QWidget* open = QApplication::activePopupWidget();
        if (!open)
            open = QApplication::activeModalWidget();
        if (!open)
            break;
        open->close();
        if (open->isVisible())
            open->hide();
    }
    // No one is there to answer a question: the windows close without asking.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setProperty("closeWithoutAsking", true);
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

} // namespace

void quitOnTerminationSignals() {
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    // A window or message box opened after the signal (a handler resuming after its box was
    // closed, or the main loop not yet started) is closed by the next sweep.
    auto* sweep = new QTimer(qApp);
    sweep->setInterval(100);
    QObject::connect(sweep, &QTimer::timeout, qApp, closeEverything);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [sweep] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        sweep->start();
        closeEverything();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace vora
