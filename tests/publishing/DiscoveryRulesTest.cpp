/*
 * Checks the Home Assistant discovery config builders against homeAssistantDiscoveryProblems.
 * Every payload the builders make must pass with no problems. Copies with one member changed, made
 * with with, must each report a given message. The file also checks how alarm and energy
 * definitions follow the settings, and how printablePayload shortens logged payloads.
 */
#include "publishing/DiscoveryRules.h"
#include "publishing/AlarmDiscovery.h"
#include "publishing/EnergyDiscovery.h"
#include "publishing/MqttMessages.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vora;

namespace {

// The device's first value "shed 1" becomes "shed_1" in object ids, as in
// "vora_shed_1_relay2_switch". The second value, "vora/shed", prefixes every state and command
// topic.
const DeviceInfo kDevice{QStringLiteral("shed 1"), QStringLiteral("vora/shed")};

// QJsonDocument::fromJson returns a null document for invalid input, whose object() is empty, so a
// broken payload gives an empty object here and not an error.
QJsonObject json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

// The config with one member replaced, or removed (undefined value).
QByteArray with(const QByteArray& config, const char* member, const QJsonValue& value) {
    QJsonObject o = json(config);
    if (value.isUndefined())
        o.remove(QLatin1String(member));
    else
        o.insert(QLatin1String(member), value);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// One case per config kind the program sends. An empty list means no problems, and the failing
// topic is printed with the failure.
TEST(DiscoveryRules, TheProgramsSwitchAlarmRelayAndLinkConfigsPass) {
    const AlarmDefinition low{3, AlarmKind::Low, QStringLiteral("Battery low")};
    const AlarmDefinition none{0, AlarmKind::NoFrame, QStringLiteral("No frame")};
    struct Case {
        QString topic;
        QByteArray config;
    };
    const Case cases[] = {
        {relaySwitchConfigTopic(kDevice, 2), relaySwitchConfigPayload(kDevice, 2)},
        {relayConfigTopic(kDevice, 2), relayConfigPayload(kDevice, 2)},
        {linkConfigTopic(kDevice), linkConfigPayload(kDevice)},
        {alarmConfigTopic(kDevice, 3, AlarmKind::Low), alarmConfigPayload(kDevice, low)},
        {alarmConfigTopic(kDevice, 0, AlarmKind::NoFrame), alarmConfigPayload(kDevice, none)},
        {channelConfigTopic(kDevice, 1), channelConfigPayload(kDevice, 1, QStringLiteral("Volts"), 1)},
        {powerConfigTopic(kDevice, 1), powerConfigPayload(kDevice, 1, QStringLiteral("Panels"))},
    };
    // The topic is passed along with the payload because the validator also checks the component
    // part of the topic.
    for (const Case& c : cases)
        EXPECT_EQ(homeAssistantDiscoveryProblems(c.topic, c.config), QStringList()) << c.topic.toStdString();

    // Spot checks on the relay 2 switch: it commands on "vora/shed/relay/2/set", reads its state
    // from the shared "vora/shed/relays" topic through the relay2 template field, and uses "1"/"0"
    // as its states.
    const QJsonObject sw = json(relaySwitchConfigPayload(kDevice, 2));
    EXPECT_EQ(relaySwitchConfigTopic(kDevice, 2), "homeassistant/switch/vora_shed_1_relay2_switch/config");
    EXPECT_EQ(sw.value("command_topic").toString(), "vora/shed/relay/2/set");
    EXPECT_EQ(sw.value("state_topic").toString(), "vora/shed/relays");
    EXPECT_EQ(sw.value("value_template").toString(), "{{ value_json.relay2 }}");
    EXPECT_EQ(sw.value("state_on").toString(), "1");
    EXPECT_EQ(sw.value("state_off").toString(), "0");
    const QJsonObject alarm = json(alarmConfigPayload(kDevice, low));
    EXPECT_EQ(alarmConfigTopic(kDevice, 3, AlarmKind::Low),
              "homeassistant/binary_sensor/vora_shed_1_alarm3_low/config");
    EXPECT_EQ(alarm.value("device_class").toString(), "problem");
    EXPECT_EQ(alarm.value("state_topic").toString(), "vora/shed/alarm/3/low");
    EXPECT_EQ(alarm.value("payload_on").toString(), QString::fromLatin1(alarmStatePayload(true)));
    EXPECT_EQ(alarm.value("payload_off").toString(), QString::fromLatin1(alarmStatePayload(false)));
    // A no-frame alarm has no channel part, so index 0 is left out of its topic, while channel 9
    // keeps its number: "b/alarm/no_frame" but "b/alarm/9/high".
    EXPECT_EQ(alarmStateTopic("b", 0, AlarmKind::NoFrame), "b/alarm/no_frame");
    EXPECT_EQ(alarmStateTopic("b", 9, AlarmKind::High), "b/alarm/9/high");
}

// Each case breaks one rule. contains is used rather than equality, so other problems may be
// listed too.
TEST(DiscoveryRules, TheChecksRefuseWhatHomeAssistantOrTheCommandGateWouldNot) {
    const QByteArray sw = relaySwitchConfigPayload(kDevice, 1);
    const QByteArray alarm = alarmConfigPayload(kDevice, {1, AlarmKind::High, QStringLiteral("Hot")});
    const QString switchTopic = relaySwitchConfigTopic(kDevice, 1);
    const QString alarmTopic = alarmConfigTopic(kDevice, 1, AlarmKind::High);
    struct Case {
        const char* what;
        QString topic;
        QByteArray config;
        const char* problem;
    };
    // The relays accept exactly "ON" and "OFF", so "on", "0" and a swapped pair are refused. In
    // "defaults that collide", removing payload_on leaves its default "ON", which equals
    // payload_off "ON". A topic whose object id holds a space, or whose component is light, is
    // refused as a whole.
    const Case cases[] = {
        {"a switch without a command topic", switchTopic, with(sw, "command_topic", QJsonValue::Undefined),
         "'command_topic' is missing"},
        {"a wildcard command topic", switchTopic, with(sw, "command_topic", "vora/+/relay/1/set"),
         "'command_topic' is not a topic one can publish to"},
        {"a switch sending lower case", switchTopic, with(sw, "payload_on", "on"),
         "payload_on 'on' is not a command the relays accept as on"},
        {"a switch sending 1 and 0", switchTopic, with(sw, "payload_off", "0"),
         "payload_off '0' is not a command the relays accept as off"},
        {"on and off swapped", switchTopic, with(with(sw, "payload_on", "OFF"), "payload_off", "ON"),
         "payload_on 'OFF' is not a command the relays accept as on"},
        {"one state for on and off", switchTopic, with(sw, "state_off", "1"),
         "state_on and state_off are both '1'"},
        {"a switch of a sensor's class", switchTopic, with(sw, "device_class", "problem"),
         "device_class 'problem' is not a switch class"},
        {"a switch without a unique id", switchTopic, with(sw, "unique_id", QJsonValue::Undefined),
         "'unique_id' is missing"},
        {"an alarm without a state topic", alarmTopic, with(alarm, "state_topic", QJsonValue::Undefined),
         "'state_topic' is missing"},
        {"an alarm of an unknown class", alarmTopic, with(alarm, "device_class", "alarm"),
         "device_class 'alarm' is not a binary sensor class"},
        {"one payload for on and off", alarmTopic, with(alarm, "payload_off", "ON"),
         "payload_on and payload_off are both 'ON'"},
        {"defaults that collide", alarmTopic,
         with(with(alarm, "payload_on", QJsonValue::Undefined), "payload_off", "ON"),
         "payload_on and payload_off are both 'ON'"},
        {"an alarm that is not JSON", alarmTopic, QByteArray("{\"name\""), "the config is not a JSON object"},
        {"an object id with a space", "homeassistant/switch/vora shed/config", sw,
         "'homeassistant/switch/vora shed/config' is not a discovery config topic of a sensor, binary_sensor "
         "or "
         "switch"},
        {"a component the program does not use", "homeassistant/light/vora_x/config", sw,
         "'homeassistant/light/vora_x/config' is not a discovery config topic of a sensor, binary_sensor or "
         "switch"},
        {"a sensor's rules by its topic", powerConfigTopic(kDevice, 1),
         with(powerConfigPayload(kDevice, 1, "P"), "state_class", "total"),
         "device_class power wants state_class measurement, not 'total'"},
    };
    for (const Case& c : cases) {
        const QStringList problems = homeAssistantDiscoveryProblems(c.topic, c.config);
        EXPECT_TRUE(problems.contains(QString::fromUtf8(c.problem)))
            << c.what << ": " << problems.join('\n').toStdString();
    }
    // An empty payload withdraws a config, so it has no problems to report.
    EXPECT_EQ(homeAssistantDiscoveryProblems(switchTopic, {}), QStringList()) << "a withdrawal";
}

// Settings index channels from 0, while definitions number them from 1: channels[1] gives channel
// 2 and channels[3] gives channel 4. Going by the line comments, the first member enables a
// channel and the next two are the low and high thresholds. A disabled channel, or one with no
// threshold, yields nothing.
TEST(DiscoveryRules, AlarmDefinitionsFollowTheSettings) {
    AlarmSettings s;
    s.channels[1] = {true, 11.8, 14.6, 0.4, 30, std::nullopt}; // low and high
    s.channels[3] = {true, std::nullopt, 60.0, 0, 0, std::nullopt};
    s.channels[4] = {false, 1.0, 2.0, 0, 0, std::nullopt};                  // not enabled
    s.channels[5] = {true, std::nullopt, std::nullopt, 0, 0, std::nullopt}; // no threshold
    std::array<QString, kChannelCount> names;
    // The name is trimmed, giving "Battery low". Channel 4 has no name, so it becomes "Channel 4
    // high".
    names[1] = QStringLiteral(" Battery ");
    AlarmDefinitions expected{{2, AlarmKind::Low, "Battery low"},
                              {2, AlarmKind::High, "Battery high"},
                              {4, AlarmKind::High, "Channel 4 high"}};
    EXPECT_EQ(alarmDefinitions(s, names), expected);
    // A non-zero noFrameSeconds appends one NoFrame definition numbered 0 after the channel
    // alarms.
    s.noFrameSeconds = 20;
    expected.push_back({0, AlarmKind::NoFrame, "No frame"});
    EXPECT_EQ(alarmDefinitions(s, names), expected);
    // One low and one high topic per channel plus the single no-frame topic, so 2 * kChannelCount
    // + 1.
    EXPECT_EQ(allAlarmConfigTopics(kDevice).size(), 2 * kChannelCount + 1);
}

// Each power entry pairs a voltage channel with an ampere channel, numbered from 1. units[0] is
// voltage, and units[1] and units[3] are ampere, so {1,2} and {1,4} are kept. {3,2} is dropped
// because units[2] is a temperature. An unnamed entry is named from its index: power[2] becomes
// "Power3".
TEST(DiscoveryRules, EnergyDefinitionsAreWhatTheTrackerCounts) {
    EnergySettings s;
    s.power[0] = {1, 2, QStringLiteral("Panels")};
    s.power[2] = {1, 4, QString()};                    // "Power3"
    s.power[3] = {3, 2, QStringLiteral("Not a pair")}; // channel 3 is no voltage channel
    // charge[1] and charge[3] become counters 2 and 4. The second member true makes counter 4 the
    // signed one, and names[3] names it "Battery", while counter 2 falls back to "Channel 2".
    s.charge[1] = {true, false};
    s.charge[3] = {true, true};
    ChannelUnitNames units;
    units.fill(QStringLiteral("Temperature"));
    units[0] = kVoltageUnit;
    units[1] = kAmpereUnit;
    units[3] = kAmpereUnit;
    EnergyTracker tracker(QTimeZone::utc());
    tracker.configure(s, units);
    std::array<QString, kChannelCount> names;
    names[3] = QStringLiteral("Battery");
    const EnergyDefinitions defs = energyDefinitions(s, tracker, names);
    const EnergyDefinitions expected{{{1, "Panels"}, {3, "Power3"}},
                                     {{2, "Channel 2", false}, {4, "Battery", true}}};
    EXPECT_EQ(defs, expected);

    // One power and one energy sensor per power channel; one Ah sensor per unsigned counter, an
    // "in" and an "out" one per signed counter.
    QStringList shown;
    // Each generated config must pass the checker. Names are collected in the order energyConfigs
    // returns them, so the comparison also fixes that order.
    for (const auto& [topic, payload] : energyConfigs(kDevice, defs)) {
        EXPECT_EQ(homeAssistantDiscoveryProblems(topic, payload), QStringList()) << topic.toStdString();
        shown << json(payload).value("name").toString();
    }
    EXPECT_EQ(shown, QStringList({"Panels", "Panels energy", "Power3", "Power3 energy", "Channel 2 charge",
                                  "Battery charge in", "Battery charge out"}));
}

// The payload is quoted with its total byte count. Each byte that is not printable ASCII,
// including 0, newline, 0x7f and each high byte, is shown as '?'. At most 32 bytes are shown, with
// "…" added when there are more: 33 bytes show 32 plus "…".
TEST(DiscoveryRules, ALoggedPayloadShowsAtMost32PrintableBytes) {
    struct Case {
        QByteArray payload;
        const char* shown;
    };
    const Case cases[] = {
        {"ON", "\"ON\" (2 bytes)"},
        {"", "\"\" (0 bytes)"},
        {QByteArray("O\0N\n", 4), "\"O?N?\" (4 bytes)"},
        {"\xc3\xa9t\xc3\xa9", "\"??t??\" (5 bytes)"},
        {QByteArray(32, 'x'), "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" (32 bytes)"},
        {QByteArray(33, 'y'), "\"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy…\" (33 bytes)"},
        {QByteArray(4000, '\x7f'), "\"????????????????????????????????…\" (4000 bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(printablePayload(c.payload), QString::fromUtf8(c.shown))
            << c.payload.left(40).toStdString();
}
