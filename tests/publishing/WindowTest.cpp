#include "app/TForm10.h"
#include "publishing/MqttPublishing.h"
#include "publishing/PublisherFixture.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QAction>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

using namespace vora;
using namespace vora::test;

TEST(MqttWindow, SetupMenuHasTheItemAndStoredSettingsStartPublishing) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vora-test-bus"); // never the real keyring
    {
        TestEnv env;
        {
            TForm10 off;
            const QAction* item = off.findChild<QAction*>("MqttPublishing");
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->text(), "MQTT publishing…");
            EXPECT_EQ(off.mqtt().publisher().status(), PublishStatus::Off) << "off until enabled";
        }
        // As `vora-settings set` leaves them: read at start.
        WriteSetting(keys::Mqtt, "Enabled", "yes");
        WriteSetting(keys::Mqtt, "Host", "127.0.0.1");
        WriteSetting(keys::Mqtt, "Port", QString::number(broker.port()));
        WriteSetting(keys::Root, names::InterfaceIp, "127.0.0.1");
        Subscriber sub(broker.plainPort());
        TForm10 on;
        EXPECT_TRUE(waitForStatus(on.mqtt().publisher(), PublishStatus::Connected));
        EXPECT_TRUE(sub.waitForPayload("vora/127-0-0-1/availability", "online"));
        // Recorded, so that a later run under another id clears this one's entities.
        EXPECT_EQ(env.stored(keys::Mqtt, "Announced device id"), "127-0-0-1");
        EXPECT_TRUE(env.ui.shown.empty());
    }
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}

namespace {

// Runs the built `vora-settings` on the test's store.
bool settingsTool(const TestEnv& env, const QStringList& args) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CONFIG_HOME", env.dir());
    p.setProcessEnvironment(e);
    p.start(qEnvironmentVariable("VORA_BINARY_DIR") + "/tools/settings/vora-settings", args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// `vora-settings` renames channel 1 while the program runs and publishes: the channel model takes
// the name and the broker's discovery config carries it within 2 s.
TEST(MqttWindow, ARenameByTheSettingsToolReachesTheBrokersConfigWithinTwoSeconds) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vora-test-bus");
    {
        TestEnv env;
        WriteSetting(keys::Mqtt, "Enabled", "yes");
        WriteSetting(keys::Mqtt, "Host", "127.0.0.1");
        WriteSetting(keys::Mqtt, "Port", QString::number(broker.port()));
        WriteSetting(keys::Mqtt, "Device id", "renamed-here");
        Subscriber sub(broker.plainPort(), "homeassistant/sensor/#");
        TForm10 window;
        ASSERT_TRUE(waitForStatus(window.mqtt().publisher(), PublishStatus::Connected));
        window.mqtt().publisher().onLinkState(true); // as a connected device link tells it
        window.model().setEnabled(1, true);
        // Frames every 50 ms, the clock a quarter second on each time.
        QTimer frames;
        QObject::connect(&frames, &QTimer::timeout, [&] {
            env.clock.advanceMs(250);
            ChannelFrame f;
            f.time = env.clock.now();
            ChannelSample s;
            s.display = 1.5;
            s.text = "1,5";
            f.set(1, s);
            window.model().applyFrame(f);
        });
        frames.start(50);
        const QString config = "homeassistant/sensor/vora_renamed-here_channel1/config";
        auto nameOnBroker = [&] {
            const auto got = sub.on(config);
            return got.empty() ? QString() : QJsonDocument::fromJson(got.back().payload)["name"].toString();
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return nameOnBroker() == "Meter1"; }, 5000));
        ASSERT_TRUE(settingsTool(env, {"set", "Tavrel\\names", "Meter1 name", "Pump"}));
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return nameOnBroker() == "Pump"; }, 10000));
        EXPECT_LE(since.elapsed(), 2000);
        EXPECT_EQ(window.model().record(1).name, "Pump");
        EXPECT_TRUE(env.ui.shown.empty());
    }
    if (bus.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
}
