#include "app/DesktopNotifier.h"

#include "channels/ChannelWatch.h"

#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace vora {

const QString DesktopNotifier::kService = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifier::kPath = QStringLiteral("/org/freedesktop/Notifications");

namespace {
// Whether a session bus can be had without starting one: asking for the session bus with no
// address would let the D-Bus library try to launch a bus of its own.
bool sessionBusExists() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

QDBusConnection sessionBusIfAny() {
    return sessionBusExists() ? QDBusConnection::sessionBus() : QDBusConnection(QString());
}
} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(sessionBusIfAny(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus) {}

bool DesktopNotifier::notify(const QString& summary, const QString& body) {
    if (!bus_.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2))); // critical
    call << QStringLiteral("VORA") << uint(0) << QStringLiteral("dialog-warning") << summary << body
         << QStringList() << hints << int(-1);
    // No reply is awaited: a missing service is no error of ours.
    call.setAutoStartService(true);
    return bus_.send(call);
}

void notifyAlarmRises(ChannelWatch& watch, DesktopNotifier& notifier) {
    QObject::connect(&watch, &ChannelWatch::alarmEvent, &notifier, [&watch, &notifier](const AlarmEvent& e) {
        if (e.rise)
            notifier.notify(QStringLiteral("VORA alarm"), watch.eventText(e));
    });
}

} // namespace vora
