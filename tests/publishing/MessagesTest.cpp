/*
 * Unit tests for the pure MQTT helpers: payload and topic builders, JSON number and string
 * encoding, and unit and device-class lookup. It also covers how publishing settings are stored,
 * read back with fallbacks for malformed texts, and validated before connecting. An Outbox case
 * checks that it keeps the newest message per topic and drops the oldest topic when over capacity.
 * A final case holds the settings store's SQLite write lock from a second connection to show that
 * reads create nothing and a failed save shows one message.
 */
#include "publishing/MqttMessages.h"
#include "publishing/MqttSettings.h"
#include "publishing/Outbox.h"
#include "publishing/PublisherFixture.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vora;

TEST(MqttMessages, StatePayloadIsExactJsonWithTheOffsetTime) {
    ChannelState s{
        15.7926264f, QStringLiteral("15,79"), 1, QStringLiteral("Voltage"), QStringLiteral("Panel \"A\"\\1"),
        {}};
    const QDateTime t(QDate(2026, 3, 14), QTime(12, 0, 5, 731), Qt::OffsetFromUTC, -(3 * 3600 + 1800));
    // The float is written in its shortest form that reads back exactly, quotes and backslashes in
    // the name are escaped, and the time loses its 731 ms while keeping the -03:30 offset.
    EXPECT_EQ(channelStatePayload(s, t),
              R"({"value": 15.792626, "text": "15,79", "unit": "Voltage", "name": "Panel \"A\"\\1", )"
              R"("time": "2026-03-14T12:00:05-03:30"})");
    const QDateTime utc(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // UTC is written with an explicit +00:00 offset.
    EXPECT_EQ(isoTimeWithOffset(utc), "2026-01-02T03:04:05+00:00");
}

TEST(MqttMessages, NumbersAreShortestRoundTripAndNeverInvalidJson) {
    struct Case {
        float value;
        const char* json;
    };
    // Infinity and NaN have no JSON number form, so they must come out as null for the document to
    // stay parseable.
    const Case cases[] = {{42.0f, "42"},
                          {-85.14006f, "-85.14006"},
                          {0.0008348851f, "0.0008348851"},
                          {0.0f, "0"},
                          {1e20f, "1e+20"},
                          {std::numeric_limits<float>::infinity(), "null"},
                          {std::nanf(""), "null"}};
    for (const Case& c : cases) {
        EXPECT_EQ(jsonNumber(c.value), c.json);
        const QByteArray doc = "{\"v\": " + jsonNumber(c.value) + "}";
        EXPECT_FALSE(QJsonDocument::fromJson(doc).isNull()) << doc.toStdString();
    }
    // Control characters and non-ASCII text survive as valid JSON.
    const QString odd = QStringLiteral("a\tb\nc\x01 °C ünit");
    const QByteArray doc = "{\"s\": " + jsonString(odd) + "}";
    EXPECT_EQ(QJsonDocument::fromJson(doc).object().value("s").toString(), odd);
}

TEST(MqttMessages, TopicsAndRelays) {
    EXPECT_EQ(channelStateTopic("vora/10-0-0-7", 9), "vora/10-0-0-7/channel/9/state");
    EXPECT_EQ(availabilityTopic("b"), "b/availability");
    EXPECT_EQ(linkTopic("b"), "b/link");
    EXPECT_EQ(relaysPayload({'1', '0', '1', '0'}),
              R"({"relay1": "1", "relay2": "0", "relay3": "1", "relay4": "0"})");
    EXPECT_EQ(availabilityPayload(false), "offline");
    EXPECT_EQ(linkPayload(false), "disconnected");
    struct Case {
        const char* topic;
        bool ok;
    };
    // Empty topics and topics with the + or # wildcard cannot be published to.
    for (const Case& c : {Case{"vora/x", true}, Case{"", false}, Case{"vora/+", false}, Case{"a/#", false}})
        EXPECT_EQ(isPublishableTopic(QString::fromUtf8(c.topic)), c.ok) << c.topic;
    // In this example the space, the slash and the dot each become an underscore.
    EXPECT_EQ(objectIdPart("my device/1.2"), "my_device_1_2");
}

TEST(MqttMessages, UnitClassOnlyForConvertingChannelsAndKnownIndexes) {
    struct Case {
        int channel, unitIndex;
        const char* unit;
        const char* deviceClass;
    };
    // In these rows, only channels 1, 2 and 4 with indexes 0, 1 and 2 yield a unit; channel 3, 5
    // or 9, index -1, and channel 1 with index 3 all yield nullopt.
    const Case cases[] = {{1, 0, "A", "current"},    {2, 1, "V", "voltage"},   {4, 2, "°C", "temperature"},
                          {3, -1, nullptr, nullptr}, {5, 0, nullptr, nullptr}, {9, 1, nullptr, nullptr},
                          {1, 3, nullptr, nullptr}};
    for (const Case& c : cases) {
        const auto uc = unitClassFor(c.channel, c.unitIndex);
        ASSERT_EQ(uc.has_value(), c.unit != nullptr) << c.channel << "/" << c.unitIndex;
        if (uc) {
            EXPECT_EQ(uc->unit, QString::fromUtf8(c.unit));
            EXPECT_EQ(uc->deviceClass, c.deviceClass);
        }
    }
}

TEST(MqttMessages, DiscoveryConfigIsValidJsonWithTheDeviceBlock) {
    DeviceInfo d{QStringLiteral("shed 1"), QStringLiteral("vora/shed")};
    // Object ids are "vora_" plus the device name with the space made an underscore, plus an
    // entity suffix.
    EXPECT_EQ(channelConfigTopic(d, 3), "homeassistant/sensor/vora_shed_1_channel3/config");
    EXPECT_EQ(relayConfigTopic(d, 2), "homeassistant/binary_sensor/vora_shed_1_relay2/config");
    EXPECT_EQ(linkConfigTopic(d), "homeassistant/binary_sensor/vora_shed_1_link/config");
    const QJsonObject cfg =
        QJsonDocument::fromJson(channelConfigPayload(d, 3, QStringLiteral("Bat\"t"), 2)).object();
    EXPECT_EQ(cfg.value("name").toString(), "Bat\"t");
    EXPECT_EQ(cfg.value("unit_of_measurement").toString(), "°C");
    EXPECT_EQ(cfg.value("unique_id").toString(), "vora_shed_1_channel3");
    EXPECT_EQ(cfg.value("device").toObject().value("manufacturer").toString(), "Tavrel");
    const QJsonObject relay = QJsonDocument::fromJson(relayConfigPayload(d, 4)).object();
    EXPECT_EQ(relay.value("value_template").toString(), "{{ value_json.relay4 }}");
    EXPECT_EQ(relay.value("payload_on").toString(), "1");
    const QJsonObject link = QJsonDocument::fromJson(linkConfigPayload(d)).object();
    EXPECT_EQ(link.value("device_class").toString(), "connectivity");
    EXPECT_EQ(link.value("state_topic").toString(), "vora/shed/link");
}

TEST(MqttSettings, StoredTextsAndDefaults) {
    // Runs against a fresh store, so every field read here is a default.
    test::TestEnv env;
    MqttSettings s = readMqttSettings();
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.port, 1883);
    EXPECT_TRUE(s.discovery);
    EXPECT_FALSE(s.tls);
    EXPECT_FALSE(s.acceptCommands) << "nothing from the broker acts unless asked";
    // With no device id set, the dots of the address become dashes, and the base topic is "vora/"
    // plus that id.
    EXPECT_EQ(effectiveDeviceId(s, "127.0.0.5"), "127-0-0-5");
    EXPECT_EQ(effectiveBaseTopic(s, "127.0.0.5"), "vora/127-0-0-5");

    s.enabled = true;
    s.host = "broker.lan";
    s.tls = true;
    s.port = 8883;
    s.caFile = "/etc/ca.pem";
    s.user = "me";
    s.baseTopic = "home/solar";
    s.deviceId = "roof";
    s.discovery = false;
    s.acceptCommands = true;
    writeMqttSettings(s);
    // Booleans are stored as the texts "yes" and "no".
    EXPECT_EQ(env.stored(keys::Mqtt, "Enabled"), "yes");
    EXPECT_EQ(env.stored(keys::Mqtt, "Port"), "8883");
    EXPECT_EQ(env.stored(keys::Mqtt, "TLS"), "yes");
    EXPECT_EQ(env.stored(keys::Mqtt, "CA file"), "/etc/ca.pem");
    EXPECT_EQ(env.stored(keys::Mqtt, "Discovery"), "no");
    EXPECT_EQ(env.stored(keys::Mqtt, "Accept commands"), "yes");
    EXPECT_EQ(env.stored(keys::Mqtt, "Base topic"), "home/solar");
    EXPECT_EQ(env.stored(keys::Mqtt, "Device id"), "roof");
    EXPECT_FALSE(env.has(keys::Mqtt, "Password")) << "the password never goes to the store";
    EXPECT_EQ(readMqttSettings(), s);

    // Texts as `vora-settings set` may leave them: unknown words and bad ports read as defaults.
    struct Case {
        const char* name;
        const char* text;
        std::function<bool(const MqttSettings&)> check;
    };
    const Case cases[] = {
        {"Enabled", "Yes", [](const MqttSettings& m) { return !m.enabled; }},
        {"Discovery", "off", [](const MqttSettings& m) { return m.discovery; }},
        {"Accept commands", "YES", [](const MqttSettings& m) { return !m.acceptCommands; }},
        {"Accept commands", "", [](const MqttSettings& m) { return !m.acceptCommands; }},
        {"Port", "99999", [](const MqttSettings& m) { return m.port == 8883; }},
        {"Port", "abc", [](const MqttSettings& m) { return m.port == 8883; }},
        {"Port", " 1884 ", [](const MqttSettings& m) { return m.port == 1884; }},
    };
    for (const Case& c : cases) {
        // s is rewritten on every case, so the stored settings differ from s only in the one key
        // under test.
        writeMqttSettings(s);
        WriteSetting(keys::Mqtt, QString::fromUtf8(c.name), QString::fromUtf8(c.text));
        EXPECT_TRUE(c.check(readMqttSettings())) << c.name << "=" << c.text;
    }
}

TEST(MqttSettings, ProblemsBeforeConnecting) {
    MqttSettings s;
    s.enabled = true;
    EXPECT_EQ(mqttSettingsProblem(s, "127.0.0.9"), "No broker host is set.");
    s.host = "127.0.0.1";
    EXPECT_EQ(mqttSettingsProblem(s, "127.0.0.9"), "");
    // With an empty device address and no device id set, there is nothing to derive an id from.
    EXPECT_EQ(mqttSettingsProblem(s, ""), "No device id is set.");
    s.baseTopic = "vora/#";
    EXPECT_FALSE(mqttSettingsProblem(s, "127.0.0.9").isEmpty());
    s.baseTopic.clear();
    s.tls = true;
    // Clearing the wildcard base topic first ensures the TLS rule is the only remaining problem.
    EXPECT_EQ(mqttSettingsProblem(s, "127.0.0.9"), "TLS needs a CA file.");
}

// Ids and topics that a broker or Home Assistant would take for something else are refused with
// their reason; ids that differ only in such characters would share one object id.
TEST(MqttSettings, IdsAndTopicsThatWouldCollapseOrBeDroppedAreRefused) {
    struct Case {
        const char* deviceId;
        const char* baseTopic;
        const char* reason; // a part of the message; nullptr: accepted
    };
    // 300 bytes is above the 100-byte limit quoted in the expected reason.
    const std::string longId(300, 'x');
    const Case cases[] = {
        {"id#x", "", "must not hold '+', '#', '/'"},
        {"id+x", "", "must not hold '+', '#', '/'"},
        {"id/x", "", "must not hold '+', '#', '/'"},
        {"id\tx", "", "control characters"},
        {longId.c_str(), "", "too long (300 bytes; at most 100)"},
        {"id_x", "", nullptr},
        {"id-x", "", nullptr},
        {"", "$SYS/vora", "must not start with '$'"},
        {"", "$vora", "must not start with '$'"},
        {"", "home/$vora", nullptr},
        {"", "vora/+", "must not be empty nor hold"},
    };
    for (const Case& c : cases) {
        MqttSettings s;
        s.enabled = true;
        s.host = "127.0.0.1";
        s.deviceId = QString::fromUtf8(c.deviceId);
        s.baseTopic = QString::fromUtf8(c.baseTopic);
        const QString problem = mqttSettingsProblem(s, "127.0.0.9");
        if (c.reason)
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.reason)))
                << c.deviceId << " " << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << c.deviceId << " " << problem.toStdString();
    }
    // Accepted ids keep distinct object ids.
    EXPECT_NE(objectIdPart("id_x"), objectIdPart("id-x"));
}

TEST(Outbox, KeepsTheLatestPerTopicWithinItsCapacity) {
    // Capacity 3; the loop alternates between two topics, and since each put replaces that topic's
    // entry, the size never goes above 2.
    Outbox box(3);
    for (int i = 0; i < 1000; ++i) {
        box.put({QStringLiteral("t/%1").arg(i % 2), QByteArray::number(i), false});
        ASSERT_LE(box.size(), 2u);
    }
    box.put({"r", "x", true});
    // A fourth topic exceeds the capacity, and t/0 is dropped. Its latest put, i = 998, is older
    // than t/1's i = 999 and it was also first added, so the result is t/1 with "999", then r,
    // then s.
    box.put({"s", "y", true}); // beyond the capacity: the oldest topic goes
    const auto taken = box.take();
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].topic, "t/1");
    EXPECT_EQ(taken[0].payload, "999");
    EXPECT_TRUE(taken[2].retain);
    // take hands out everything it holds and leaves the box empty.
    EXPECT_EQ(box.size(), 0u);
}

// Another program holds the store's write lock: reading the publishing settings creates no key
// and shows nothing; storing them fails as one change with one message.
TEST(MqttSettings, ReadsUnderAnotherProgramsLockCreateNothingAndAFailedSaveIsOneMessage) {
    test::TestEnv env;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(env.storePath()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the second connection and keeps it until the COMMIT
    // below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    const MqttSettings read = readMqttSettings();
    // Reads under the lock fall back to defaults and show no message to the user.
    EXPECT_EQ(read, MqttSettings{});
    EXPECT_TRUE(storedDeviceAddress().isEmpty());
    EXPECT_TRUE(env.ui.shown.empty()) << env.ui.shown.front().text.toStdString();
    MqttSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    EXPECT_FALSE(writeMqttSettings(s));
    // The save fails as a single change with exactly one message shown.
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::Message),
              QStringList({"Error opening/creating key : Tavrel\\MQTT"}));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // After the lock is released, the key still does not exist, so neither the reads nor the
    // failed save created it.
    EXPECT_FALSE(env.store().keyExists(keys::Mqtt)) << "neither the reads nor the failed save made it";
    EXPECT_TRUE(writeMqttSettings(s));
    EXPECT_EQ(readMqttSettings(), s);
}
