/*
 * Checks the power, energy and charge discovery configs and their state payloads. The configs are
 * checked against homeAssistantSensorProblems and energyDashboardAccepts, then published retained
 * to a test broker with mosquitto_pub, and a subscriber that joins afterwards must get them all
 * back, each passing the rules. Of these configs, only the energy one may be accepted by the
 * dashboard check.
 */
#include "publishing/EnergyDiscovery.h"
#include "publishing/Broker.h"
#include "publishing/MqttMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vora;
using Direction = EnergyCounter::Direction;

namespace {

QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

const DeviceInfo kDevice{QStringLiteral("shed 1"), QStringLiteral("vora/shed")};

struct Config {
    QString topic;
    QByteArray payload;
};

// Four configs in a fixed order that the expected table in the first test matches by position:
// power and energy for channel 2, then charge in and charge out for counter 4.
std::vector<Config> energyConfigs() {
    return {{powerConfigTopic(kDevice, 2), powerConfigPayload(kDevice, 2, QStringLiteral("Panels"))},
            {energyConfigTopic(kDevice, 2), energyConfigPayload(kDevice, 2, QStringLiteral("Panels energy"))},
            {chargeConfigTopic(kDevice, 4, Direction::In),
             chargeConfigPayload(kDevice, 4, Direction::In, QStringLiteral("Battery charge in"))},
            {chargeConfigTopic(kDevice, 4, Direction::Out),
             chargeConfigPayload(kDevice, 4, Direction::Out, QStringLiteral("Battery charge out"))}};
}

// The two charge sensors share one state topic and take "in" or "out" through their templates.
// They have no device class, and only the kWh energy sensor with total_increasing is accepted by
// the dashboard check.
TEST(EnergyDiscovery, ConfigsCarryTheClassesUnitsAndIdsHomeAssistantNeeds) {
    struct Expected {
        const char* topic;
        const char* uid;
        const char* stateTopic;
        const char* valueTemplate;
        const char* unit;
        const char* deviceClass;
        const char* stateClass;
        bool dashboard;
    };
    const Expected expected[] = {
        {"homeassistant/sensor/vora_shed_1_power2/config", "vora_shed_1_power2", "vora/shed/power/2/state",
         "{{ value_json.value }}", "W", "power", "measurement", false},
        {"homeassistant/sensor/vora_shed_1_energy2/config", "vora_shed_1_energy2", "vora/shed/energy/2/state",
         "{{ value_json.value }}", "kWh", "energy", "total_increasing", true},
        {"homeassistant/sensor/vora_shed_1_charge4_in/config", "vora_shed_1_charge4_in",
         "vora/shed/charge/4/state", "{{ value_json.in }}", "Ah", "", "total_increasing", false},
        {"homeassistant/sensor/vora_shed_1_charge4_out/config", "vora_shed_1_charge4_out",
         "vora/shed/charge/4/state", "{{ value_json.out }}", "Ah", "", "total_increasing", false},
    };
    // The device block and availability of the channel sensors, so Home Assistant shows one device.
    const QJsonObject channel = json(channelConfigPayload(kDevice, 1, QStringLiteral("V"), 1));
    const auto configs = energyConfigs();
    for (size_t i = 0; i < configs.size(); ++i) {
        const Expected& e = expected[i];
        const QJsonObject cfg = json(configs[i].payload);
        ASSERT_FALSE(cfg.isEmpty()) << configs[i].payload.toStdString();
        EXPECT_EQ(configs[i].topic, e.topic);
        EXPECT_EQ(cfg.value("unique_id").toString(), e.uid);
        EXPECT_EQ(cfg.value("state_topic").toString(), e.stateTopic);
        EXPECT_EQ(cfg.value("value_template").toString(), e.valueTemplate);
        EXPECT_EQ(cfg.value("unit_of_measurement").toString(), e.unit);
        EXPECT_EQ(cfg.value("device_class").toString(), e.deviceClass);
        EXPECT_EQ(cfg.value("state_class").toString(), e.stateClass);
        EXPECT_EQ(cfg.value("device"), channel.value("device")) << e.uid;
        EXPECT_EQ(cfg.value("availability_topic"), channel.value("availability_topic")) << e.uid;
        EXPECT_EQ(homeAssistantSensorProblems(configs[i].payload), QStringList()) << e.uid;
        EXPECT_EQ(energyDashboardAccepts(configs[i].payload), e.dashboard) << e.uid;
    }
    // A double quote in a name must survive JSON escaping and read back unchanged.
    EXPECT_EQ(json(powerConfigPayload(kDevice, 1, QStringLiteral("Pan\"els"))).value("name").toString(),
              "Pan\"els");
}

// Each broken copy must report its message and must also be refused by the dashboard check. A
// missing state_class is reported as ''.
TEST(EnergyDiscovery, TheRuleCheckRefusesWhatHomeAssistantRefuses) {
    const QByteArray good = energyConfigPayload(kDevice, 1, QStringLiteral("E"));
    const auto with = [&](const char* member, const QJsonValue& value) {
        QJsonObject o = json(good);
        if (value.isUndefined())
            o.remove(QLatin1String(member));
        else
            o.insert(QLatin1String(member), value);
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    };
    struct Case {
        const char* what;
        QByteArray config;
        const char* problem;
    };
    const Case cases[] = {
        {"energy as a measurement", with("state_class", "measurement"),
         "device_class energy wants state_class total/total_increasing, not 'measurement'"},
        {"energy without a state class", with("state_class", QJsonValue::Undefined),
         "device_class energy wants state_class total/total_increasing, not ''"},
        {"energy in W", with("unit_of_measurement", "W"),
         "device_class energy wants a unit of Wh/kWh/MWh, not 'W'"},
        {"an unknown state class", with("state_class", "sum"),
         "state_class 'sum' is none of measurement/total/total_increasing"},
        {"no unique id", with("unique_id", QJsonValue::Undefined), "'unique_id' is missing"},
        {"a wildcard state topic", with("state_topic", "vora/#"),
         "'state_topic' is not a topic one can publish to"},
        {"not JSON", QByteArray("{\"name\":"), "the config is not a JSON object"},
    };
    for (const Case& c : cases) {
        const QStringList problems = homeAssistantSensorProblems(c.config);
        EXPECT_TRUE(problems.contains(QString::fromUtf8(c.problem)))
            << c.what << ": " << problems.join('\n').toStdString();
        EXPECT_FALSE(energyDashboardAccepts(c.config)) << c.what;
    }
    // A power sensor with total_increasing reports exactly one problem, the state class one.
    QJsonObject power = json(powerConfigPayload(kDevice, 1, QStringLiteral("P")));
    power.insert("state_class", "total_increasing");
    EXPECT_EQ(homeAssistantSensorProblems(QJsonDocument(power).toJson()),
              QStringList{"device_class power wants state_class measurement, not 'total_increasing'"});
    // The dashboard check accepts state_class total as well as total_increasing, and accepts Wh as
    // well as kWh.
    EXPECT_TRUE(energyDashboardAccepts(with("state_class", "total")));
    EXPECT_TRUE(energyDashboardAccepts(with("unit_of_measurement", "Wh")));
}

TEST(EnergyDiscovery, StatePayloadsInWattsKilowattHoursAndAmpereHours) {
    const QDateTime t(QDate(2026, 6, 1), QTime(12, 0, 5), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(powerStatePayload(1234.5, t), R"({"value": 1234.5, "time": "2026-06-01T12:00:05+02:00"})");
    EXPECT_EQ(energyStatePayload(48381.625, t),
              R"({"value": 48.381625, "time": "2026-06-01T12:00:05+02:00"})");
    EXPECT_EQ(chargeStatePayload({12.25, 0.5}, t),
              R"({"in": 12.25, "out": 0.5, "time": "2026-06-01T12:00:05+02:00"})");
    EXPECT_EQ(powerStatePayload(std::nan(""), t), R"({"value": null, "time": "2026-06-01T12:00:05+02:00"})");
    EXPECT_EQ(powerStateTopic("b", 3), "b/power/3/state");
    EXPECT_EQ(energyStateTopic("b", 3), "b/energy/3/state");
    EXPECT_EQ(chargeStateTopic("b", 9), "b/charge/9/state");
}

// Each config is published retained (-r) to the broker's plain port. The subscriber waits up to 10
// s for at least the four configs. Every message must carry the retained flag, and exactly one of
// them must pass the dashboard check.
TEST(EnergyDiscovery, RetainedConfigsFromARealBrokerPassTheRules) {
    test::Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    for (const Config& c : energyConfigs()) {
        QString output;
        ASSERT_TRUE(
            test::runTool(QStringLiteral("mosquitto_pub"),
                          {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                           QString::number(broker.plainPort()), QStringLiteral("-r"), QStringLiteral("-t"),
                           c.topic, QStringLiteral("-m"), QString::fromUtf8(c.payload)},
                          &output))
            << output.toStdString();
    }
    // A subscriber arriving later, as Home Assistant does after a restart, gets every config.
    test::Subscriber sub(broker.plainPort(), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(sub.waitFor([](const auto& m) { return m.size() >= 4; }, 10000));
    int dashboard = 0;
    for (const auto& m : sub.messages()) {
        EXPECT_TRUE(m.retained) << m.topic.toStdString();
        EXPECT_EQ(homeAssistantSensorProblems(m.payload), QStringList()) << m.topic.toStdString();
        dashboard += energyDashboardAccepts(m.payload);
    }
    EXPECT_EQ(dashboard, 1);
    broker.stop();
}

} // namespace
