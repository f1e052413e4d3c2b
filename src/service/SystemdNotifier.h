#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

namespace vora {

// The systemd notify protocol through libsystemd's sd_notify: READY=1, STATUS=, WATCHDOG=1 at
// half of the watchdog period systemd asks for, STOPPING=1. Without NOTIFY_SOCKET every call
// does nothing, so the service runs the same from a terminal.
class SystemdNotifier : public QObject {
    Q_OBJECT
public:
    explicit SystemdNotifier(QObject* parent = nullptr);

    // True when systemd (or a test) listens on NOTIFY_SOCKET.
    static bool listening();
    // The watchdog period systemd asks for (WATCHDOG_USEC for this process), or zero.
    static std::chrono::microseconds watchdogPeriod();

    // Sends READY=1 with a first status, and starts the watchdog pings when asked for.
    void ready(const QString& status);
    void status(const QString& status);
    void stopping();
    bool watchdogRunning() const;
    std::chrono::milliseconds pingInterval() const;

    // Sends one notification; false when it could not be sent (or nobody listens).
    static bool send(const QByteArray& state);

private:
    void ping();

    QTimer* watchdog_;
    QString lastStatus_;
};

} // namespace vora
