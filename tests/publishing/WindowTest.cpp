#include "app/TForm10.h"
#include "publishing/MqttPublishing.h"
#include "publishing/PublisherFixture.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QAction>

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
