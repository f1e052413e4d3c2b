#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace vora {

class ChannelWatch;

// Desktop notifications (the freedesktop Notifications service over D-Bus) for alarms. Sends
// only when a session bus exists; without one it does nothing and says nothing. A call never
// waits for the answer, so a slow or missing notification service cannot hold up the window.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // The user's session bus, when one is there (its address in DBUS_SESSION_BUS_ADDRESS, or
    // the bus socket in XDG_RUNTIME_DIR).
    explicit DesktopNotifier(QObject* parent = nullptr);
    // A bus of the caller's choice.
    DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    bool available() const { return bus_.isConnected(); }
    // Sends one notification; false when there is no bus to send it on.
    bool notify(const QString& summary, const QString& body);

    static const QString kService; // "org.freedesktop.Notifications"
    static const QString kPath;    // "/org/freedesktop/Notifications"

private:
    QDBusConnection bus_;
};

// Sends a notification for every alarm the watch raises ("VORA alarm", with the alarm's words
// and value), for as long as both live.
void notifyAlarmRises(ChannelWatch& watch, DesktopNotifier& notifier);

} // namespace vora
