#include "app/TForm10.h"
#include "platform/OwnerLock.h"
#include "publishing/NoKeyring.h"
#include "publishing/PublisherFixture.h"
#include "publishing/ui/MqttPublishing.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

using namespace vora;
using namespace vora::test;

namespace {

// Publishing switched on, to the test's broker, as `vora-settings set` leaves it; read at start.
void storePublishing(const Broker& broker, const QString& deviceId = {}) {
    WriteSetting(keys::Mqtt, "Enabled", "yes");
    WriteSetting(keys::Mqtt, "Host", "127.0.0.1");
    WriteSetting(keys::Mqtt, "Port", QString::number(broker.port()));
    if (!deviceId.isEmpty())
        WriteSetting(keys::Mqtt, "Device id", deviceId);
}

} // namespace

TEST(MqttWindow, SetupMenuHasTheItemAndStoredSettingsStartPublishing) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    NoKeyring noKeyring;
    {
        TestEnv env;
        {
            TForm10 off;
            const QAction* item = off.findChild<QAction*>("MqttPublishing");
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(QString(item->text()).remove(u'&'), "MQTT publishing…"); // the mnemonic marker aside
            EXPECT_EQ(off.mqtt().publisher().status(), PublishStatus::Off) << "off until enabled";
        }
        storePublishing(broker);
        WriteSetting(keys::Root, names::InterfaceIp, "127.0.0.1");
        Subscriber sub(broker.plainPort());
        TForm10 on;
        EXPECT_TRUE(waitForStatus(on.mqtt().publisher(), PublishStatus::Connected));
        EXPECT_TRUE(sub.waitForPayload("vora/127-0-0-1/availability", "online"));
        // Recorded, so that a later run under another id clears this one's entities.
        EXPECT_EQ(env.stored(keys::Mqtt, "Announced device id"), "127-0-0-1");
        EXPECT_TRUE(env.ui.shown.empty());
    }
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
    NoKeyring noKeyring;
    {
        TestEnv env;
        storePublishing(broker, "renamed-here");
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
}

// Run as a child process by the two-copies test: a window on the settings folder the parent
// names, telling its role on standard output whenever it changes.
TEST(MqttWindow, DISABLED_ChildWindowOnASharedFolder) {
    const QString shared = qEnvironmentVariable("VORA_SHARED_CONFIG");
    ASSERT_FALSE(shared.isEmpty());
    NoKeyring noKeyring;
    TestEnv env;
    qputenv("XDG_CONFIG_HOME", shared.toUtf8());
    qputenv("XDG_DATA_HOME", (shared + "/data").toUtf8());
    auto store = HiveStore::open(HiveStore::defaultPath());
    ASSERT_TRUE(store);
    Services s = services();
    s.store = store.get();
    ScopedServices scope(s);
    TForm10 window;
    std::optional<bool> told;
    for (;;) {
        const bool owner = window.ownerLock().owner();
        if (told != owner) {
            const QString line = QStringLiteral("%1 shown=%2 role=%3\n")
                                     .arg(owner ? "owner" : "viewer")
                                     .arg(env.ui.texts(ScriptedInteraction::Kind::Information).size())
                                     .arg(window.findChild<QLabel*>("Role")->text());
            std::fputs(line.toUtf8().constData(), stdout);
            std::fflush(stdout);
            told = owner;
        }
        QTest::qWait(50);
    }
}

// Two copies of the program on one settings folder and one broker: the second is a viewer (it
// says so once and in the status bar) and leaves the broker to the first, so availability does
// not flap; when the first ends, the second takes over and publishes under the same client id.
TEST(MqttWindow, ASecondCopyOnTheSameSettingsIsAViewerAndTakesOverWhenTheFirstEnds) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    NoKeyring noKeyring;
    {
        TestEnv env;
        storePublishing(broker, "two-copies");
        const QString availability = "vora/two-copies/availability";
        Subscriber sub(broker.plainPort(), availability);
        auto first = std::make_unique<TForm10>();
        ASSERT_TRUE(first->ownerLock().owner());
        ASSERT_TRUE(waitForStatus(first->mqtt().publisher(), PublishStatus::Connected));
        ASSERT_TRUE(sub.waitForPayload(availability, "online"));

        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("VORA_SHARED_CONFIG", env.dir());
        e.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(e);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests",
                     "--gtest_filter=MqttWindow.DISABLED_ChildWindowOnASharedFolder"});
        ASSERT_TRUE(child.waitForStarted(5000));
        QByteArray told;
        auto waitForLine = [&](const QByteArray& start) {
            return QTest::qWaitFor(
                [&] {
                    told += child.readAllStandardOutput();
                    return told.contains("\n" + start) || told.startsWith(start);
                },
                30000);
        };
        ASSERT_TRUE(waitForLine("viewer")) << told.toStdString();
        EXPECT_TRUE(told.contains("viewer shown=1 role=viewer")) << told.toStdString();

        sub.clear();
        QTest::qWait(2000); // a second copy on the same client id would be kicking the first meanwhile
        for (const auto& m : sub.messages())
            ADD_FAILURE() << "availability flapped: " << m.payload.toStdString();
        EXPECT_EQ(first->mqtt().publisher().status(), PublishStatus::Connected);

        first.reset();
        ASSERT_TRUE(waitForLine("owner")) << told.toStdString();
        EXPECT_TRUE(told.contains("owner shown=1 role=\n")) << told.toStdString();
        ASSERT_TRUE(sub.waitFor(
            [](const auto& all) { return !all.empty() && all.back().payload == "online"; }, 20000));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(5000);
    }
}
