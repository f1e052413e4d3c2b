/*
 * Wraps sd_notify for the service's lifecycle. ready() sends READY=1 with a status and, when
 * systemd set a watchdog for this process, starts a coarse timer that sends WATCHDOG=1 at half the
 * period; status() sends only changed text; stopping() halts the pings before STOPPING=1. ready()
 * records its status, so status() compares against it.
 */
#include "service/SystemdNotifier.h"

#include <QTimer>

#include <systemd/sd-daemon.h>

namespace vora {

SystemdNotifier::SystemdNotifier(QObject* parent)
    : QObject(parent)
    , watchdog_(new QTimer(this)) {
    watchdog_->setTimerType(Qt::CoarseTimer);
    connect(watchdog_, &QTimer::timeout, this, &SystemdNotifier::ping);
}

bool SystemdNotifier::listening() {
    return !qEnvironmentVariableIsEmpty("NOTIFY_SOCKET");
}

std::chrono::microseconds SystemdNotifier::watchdogPeriod() {
    uint64_t usec = 0;
    // A result of zero or below means no watchdog for this process or an error, and both give a
    // zero period.
    if (sd_watchdog_enabled(0, &usec) <= 0)
        return std::chrono::microseconds{0};
    return std::chrono::microseconds{static_cast<std::chrono::microseconds::rep>(usec)};
}

bool SystemdNotifier::send(const QByteArray& state) {
    return sd_notify(0, state.constData()) > 0;
}

void SystemdNotifier::ready(const QString& status) {
    lastStatus_ = status;
    send("READY=1\nSTATUS=" + status.toUtf8());
    const auto period = watchdogPeriod();
    if (period.count() > 0) {
        // Half the period, as systemd recommends, and never busier than every millisecond.
        const auto half = std::chrono::duration_cast<std::chrono::milliseconds>(period / 2);
        // Example: a 30 s period gives pings every 15 s; a 1 microsecond period halves to 0 ms and
        // is raised to 1 ms.
        watchdog_->start(std::max(half, std::chrono::milliseconds{1}));
        // The timer's first timeout comes only after a whole interval, so one ping goes at once.
        ping();
    }
}

void SystemdNotifier::status(const QString& status) {
    // The same text is not sent twice; a status() with ready()'s text right after it sends
    // nothing.
    if (status == lastStatus_)
        return;
    lastStatus_ = status;
    send("STATUS=" + status.toUtf8());
}

void SystemdNotifier::stopping() {
    watchdog_->stop();
    send("STOPPING=1");
}

bool SystemdNotifier::watchdogRunning() const {
    return watchdog_->isActive();
}

std::chrono::milliseconds SystemdNotifier::pingInterval() const {
    return std::chrono::milliseconds{watchdog_->interval()};
}

void SystemdNotifier::ping() {
    send("WATCHDOG=1");
}

} // namespace vora
