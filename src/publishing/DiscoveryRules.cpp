/*
 * Checks discovery configs against Home Assistant's rules, collecting one message per problem
 * instead of stopping at the first. homeAssistantDiscoveryProblems picks the checker by the
 * component named in the topic; the binary_sensor and switch checkers here share small helpers
 * that all append to the same list, while sensor configs go to homeAssistantSensorProblems from
 * EnergyDiscovery.
 */
#include "publishing/DiscoveryRules.h"

#include "outputs/RelayCommandGate.h"
#include "publishing/EnergyDiscovery.h"
#include "publishing/MqttMessages.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <optional>

namespace vora {

namespace {

// A parse error or a valid non-object, such as an array, adds exactly one problem; callers then
// return at once, so no member checks follow.
std::optional<QJsonObject> parsed(const QByteArray& config, QStringList& problems) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(config, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        problems << QStringLiteral("the config is not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// An absent member yields the fallback; a present non-string member such as a number or null
// yields an empty string, so require reports it as missing.
QString text(const QJsonObject& o, const char* member, const QString& fallback = {}) {
    const QJsonValue v = o.value(QLatin1String(member));
    return v.isUndefined() ? fallback : v.toString();
}

// An empty string counts as missing, whether the member is absent, empty or not a string.
void require(const QJsonObject& o, std::initializer_list<const char*> members, QStringList& problems) {
    for (const char* member : members)
        if (text(o, member).isEmpty())
            problems << QStringLiteral("'%1' is missing").arg(QLatin1String(member));
}

void requireTopic(const QJsonObject& o, const char* member, QStringList& problems) {
    if (!isPublishableTopic(text(o, member)))
        problems << QStringLiteral("'%1' is not a topic one can publish to").arg(QLatin1String(member));
}

// With what "payload" and both values "ON" this adds "payload_on and payload_off are both 'ON'".
void distinct(const QString& on, const QString& off, const char* what, QStringList& problems) {
    if (on == off)
        problems << QStringLiteral("%1_on and %1_off are both '%2'").arg(QLatin1String(what), on);
}

} // namespace

QStringList homeAssistantBinarySensorProblems(const QByteArray& config) {
    QStringList problems;
    const auto o = parsed(config, problems);
    if (!o)
        return problems;
    require(*o, {"name", "unique_id", "state_topic"}, problems);
    requireTopic(*o, "state_topic", problems);
    // Absent payloads take their defaults, so a config without them compares "ON" with "OFF" and
    // passes.
    distinct(text(*o, "payload_on", QStringLiteral("ON")), text(*o, "payload_off", QStringLiteral("OFF")),
             "payload", problems);
    static const QStringList classes{"battery",
                                     "battery_charging",
                                     "carbon_monoxide",
                                     "cold",
                                     "connectivity",
                                     "door",
                                     "garage_door",
                                     "gas",
                                     "heat",
                                     "light",
                                     "lock",
                                     "moisture",
                                     "motion",
                                     "moving",
                                     "occupancy",
                                     "opening",
                                     "plug",
                                     "power",
                                     "presence",
                                     "problem",
                                     "running",
                                     "safety",
                                     "smoke",
                                     "sound",
                                     "tamper",
                                     "update",
                                     "vibration",
                                     "window"};
    // device_class is checked only when present; a present non-string value reads as empty and so
    // fails the list.
    if (o->contains(QLatin1String("device_class")) && !classes.contains(text(*o, "device_class")))
        problems
            << QStringLiteral("device_class '%1' is not a binary sensor class").arg(text(*o, "device_class"));
    return problems;
}

QStringList homeAssistantSwitchProblems(const QByteArray& config) {
    QStringList problems;
    const auto o = parsed(config, problems);
    if (!o)
        return problems;
    require(*o, {"name", "unique_id", "command_topic"}, problems);
    requireTopic(*o, "command_topic", problems);
    // Absent payloads default to "ON" and "OFF"; each must parse to the matching boolean, so a
    // payload parseSwitchPayload rejects, or one read the wrong way, is a problem.
    const QString on = text(*o, "payload_on", QStringLiteral("ON"));
    const QString off = text(*o, "payload_off", QStringLiteral("OFF"));
    // What Home Assistant sends must be what the relay command gate takes, each the right way.
    if (parseSwitchPayload(on.toUtf8()) != std::optional<bool>(true))
        problems << QStringLiteral("payload_on '%1' is not a command the relays accept as on").arg(on);
    if (parseSwitchPayload(off.toUtf8()) != std::optional<bool>(false))
        problems << QStringLiteral("payload_off '%1' is not a command the relays accept as off").arg(off);
    // state_on and state_off default to the payloads, so without them the check compares
    // payload_on with payload_off.
    if (o->contains(QLatin1String("state_topic"))) {
        requireTopic(*o, "state_topic", problems);
        distinct(text(*o, "state_on", on), text(*o, "state_off", off), "state", problems);
    }
    if (o->contains(QLatin1String("device_class")) &&
        !QStringList{QStringLiteral("outlet"), QStringLiteral("switch")}.contains(text(*o, "device_class")))
        problems << QStringLiteral("device_class '%1' is not a switch class").arg(text(*o, "device_class"));
    return problems;
}

QStringList homeAssistantDiscoveryProblems(const QString& topic, const QByteArray& config) {
    // Built once; e.g. "homeassistant/switch/vora_a-1/config" matches, while
    // "homeassistant/light/x/config" or an object id with '.' does not.
    static const QRegularExpression form(
        QStringLiteral("^homeassistant/(sensor|binary_sensor|switch)/([A-Za-z0-9_-]+)/config$"));
    const QRegularExpressionMatch m = form.match(topic);
    if (!m.hasMatch())
        return {QStringLiteral("'%1' is not a discovery config topic of a sensor, binary_sensor or switch")
                    .arg(topic)};
    // The topic is checked first, so an empty config on a malformed topic still yields a problem.
    if (config.isEmpty())
        return {};
    const QString component = m.captured(1);
    if (component == QLatin1String("sensor"))
        return homeAssistantSensorProblems(config);
    if (component == QLatin1String("binary_sensor"))
        return homeAssistantBinarySensorProblems(config);
    // The pattern allows only three components, so anything left is a switch.
    return homeAssistantSwitchProblems(config);
}

} // namespace vora
