// Desktop notifications against a private message bus started by the test, with a stand-in
// notification service on it; and silence where no bus exists.

#include "app/DesktopNotifier.h"
#include "channels/ChannelWatch.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace vora::test {

// What the desktop's notification service would show: each call's summary and body.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    std::vector<Shown> shown;

public slots:
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        shown.push_back({app, summary, body, hints});
        return uint(shown.size());
    }
};

} // namespace vora::test

using namespace vora;

namespace {

// A session bus of the test's own, stopped by its process id.
struct PrivateBus {
    QProcess daemon;
    QString address;

    PrivateBus() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        daemon.start(program, {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(test::kPatientMs))
            return;
        (void)test::waitUntil([&] { return daemon.canReadLine(); });
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        if (daemon.state() != QProcess::NotRunning) {
            ::kill(pid_t(daemon.processId()), SIGTERM);
            daemon.waitForFinished(test::kPatientMs);
        }
    }
};

TEST(DesktopNotifier, SendsEachNotificationToTheSessionsService) {
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed or did not start";
    QDBusConnection serviceSide = QDBusConnection::connectToBus(bus.address, "notifier-test-service");
    QDBusConnection programSide = QDBusConnection::connectToBus(bus.address, "notifier-test-program");
    ASSERT_TRUE(serviceSide.isConnected());
    ASSERT_TRUE(programSide.isConnected());
    test::NotificationService service;
    ASSERT_TRUE(
        serviceSide.registerObject(DesktopNotifier::kPath, &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceSide.registerService(DesktopNotifier::kService));

    {
        DesktopNotifier notifier(programSide);
        EXPECT_TRUE(notifier.available());
        EXPECT_TRUE(notifier.notify("VORA alarm", "Battery below 11,8 V (11,5 V)"));
        EXPECT_TRUE(notifier.notify("VORA alarm", "no frame for 15 s"));
        ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 2; }));
    }
    EXPECT_EQ(service.shown[0].app, "VORA");
    EXPECT_EQ(service.shown[0].summary, "VORA alarm");
    EXPECT_EQ(service.shown[0].body, "Battery below 11,8 V (11,5 V)");
    EXPECT_EQ(service.shown[0].hints.value("urgency").toInt(), 2);
    EXPECT_EQ(service.shown[1].body, "no frame for 15 s");

    // An alarm rising over a channel model: a notification with its words and value.
    {
        test::TestEnv env;
        ChannelModel model;
        model.setUnitIndex(3, 1); // Voltage
        model.setEnabled(3, true);
        model.setName(3, "Battery");
        ChannelWatch watch(model);
        AlarmSettings s = test::lowVoltageDisconnect();
        s.channels[2].delaySeconds = 0;
        watch.apply({}, s);
        DesktopNotifier notifier(programSide);
        notifyAlarmRises(watch, notifier);
        for (double volts : {12.4, 11.5, 13.0}) {
            ChannelFrame f;
            f.time = env.clock.now();
            f.set(3, ChannelSample{0, volts, QString::number(volts), 0, {}, false});
            model.applyFrame(f);
            env.clock.advanceSeconds(1);
        }
        ASSERT_TRUE(test::waitUntil([&] { return service.shown.size() == 3; }));
        EXPECT_EQ(service.shown[2].body, "Battery below 11,8 V (11,5 V)");
    }

    serviceSide.unregisterService(DesktopNotifier::kService);
    QDBusConnection::disconnectFromBus("notifier-test-service");
    QDBusConnection::disconnectFromBus("notifier-test-program");
}

TEST(DesktopNotifier, WithoutASessionBusDoesNothingAndSaysNothing) {
    test::TestEnv env;
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // and the private runtime folder holds no bus
    DesktopNotifier notifier;
    EXPECT_FALSE(notifier.available());
    EXPECT_FALSE(notifier.notify("VORA alarm", "Battery below 11,8 V"));
    EXPECT_TRUE(env.ui.shown.empty());
    if (!previous.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
}

} // namespace

#include "DesktopNotifierTest.moc"
