/*
 * Builds the power, energy and charge sensors' state topics and payloads and their Home Assistant
 * discovery configs, and checks sensor configs against Home Assistant's sensor rules.
 * energyDefinitions reads the tracker's counters into power and charge lists; energyConfigs turns
 * each into topic and payload pairs through the config functions, which share sensorConfigTopic
 * and sensorConfig so the unique id in topic and payload agree. State payloads are assembled as
 * bytes with jsonDouble and a shared closing time member.
 */
#include "publishing/EnergyDiscovery.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vora {

namespace {

// Channel 4 Out gives "charge4_out"; any direction other than In reads "out".
QString chargeEntity(int channel, EnergyCounter::Direction direction) {
    return QStringLiteral("charge%1_%2")
        .arg(channel)
        .arg(direction == EnergyCounter::Direction::In ? QStringLiteral("in") : QStringLiteral("out"));
}

QString sensorConfigTopic(const DeviceInfo& d, const QString& entity) {
    return QStringLiteral("homeassistant/sensor/%1/config").arg(discoveryUniqueId(d, entity));
}

// valueKey, unit and the classes are inserted without escaping, and every caller here passes
// literals; value_template picks valueKey from the JSON state, e.g. "{{ value_json.in }}".
// device_class is left out when empty, as for charge.
QByteArray sensorConfig(const DeviceInfo& d, const QString& entity, const QString& name,
                        const QString& stateTopic, const QByteArray& valueKey, const QByteArray& unit,
                        const QByteArray& deviceClass, const QByteArray& stateClass) {
    QByteArray out = "{\"name\":" + jsonString(name) + ",\"state_topic\":" + jsonString(stateTopic) +
                     ",\"value_template\":\"{{ value_json." + valueKey + " }}\"" +
                     ",\"unit_of_measurement\":\"" + unit + "\"";
    if (!deviceClass.isEmpty())
        out += ",\"device_class\":\"" + deviceClass + "\"";
    out += ",\"state_class\":\"" + stateClass + "\"";
    return out + discoveryClosingMembers(d, discoveryUniqueId(d, entity));
}

// Each state payload opens its object and ends through this member, which closes it.
QByteArray timeMember(const QDateTime& time) {
    return ", \"time\": \"" + isoTimeBytes(time) + "\"}";
}

} // namespace

QString powerStateTopic(const QString& base, int power) {
    return QStringLiteral("%1/power/%2/state").arg(base).arg(power);
}
QString energyStateTopic(const QString& base, int power) {
    return QStringLiteral("%1/energy/%2/state").arg(base).arg(power);
}
QString chargeStateTopic(const QString& base, int channel) {
    return QStringLiteral("%1/charge/%2/state").arg(base).arg(channel);
}

QByteArray powerStatePayload(double watts, const QDateTime& time) {
    return "{\"value\": " + jsonDouble(watts) + timeMember(time);
}

QByteArray energyStatePayload(double lifetimeWattHours, const QDateTime& time) {
    // Lifetime watt hours become kilowatt hours to match the kWh unit of the energy config: 2500
    // Wh gives a value of 2.5.
    return "{\"value\": " + jsonDouble(lifetimeWattHours / 1000) + timeMember(time);
}

// Both directions share one payload on one topic; each charge sensor picks its member through its
// value_template.
QByteArray chargeStatePayload(const EnergyCounter::Totals& lifetime, const QDateTime& time) {
    return "{\"in\": " + jsonDouble(lifetime.in) + ", \"out\": " + jsonDouble(lifetime.out) +
           timeMember(time);
}

QString powerConfigTopic(const DeviceInfo& d, int power) {
    return sensorConfigTopic(d, QStringLiteral("power%1").arg(power));
}
QString energyConfigTopic(const DeviceInfo& d, int power) {
    return sensorConfigTopic(d, QStringLiteral("energy%1").arg(power));
}
QString chargeConfigTopic(const DeviceInfo& d, int channel, EnergyCounter::Direction direction) {
    return sensorConfigTopic(d, chargeEntity(channel, direction));
}

QByteArray powerConfigPayload(const DeviceInfo& d, int power, const QString& name) {
    return sensorConfig(d, QStringLiteral("power%1").arg(power), name, powerStateTopic(d.baseTopic, power),
                        "value", "W", "power", "measurement");
}

QByteArray energyConfigPayload(const DeviceInfo& d, int power, const QString& name) {
    return sensorConfig(d, QStringLiteral("energy%1").arg(power), name, energyStateTopic(d.baseTopic, power),
                        "value", "kWh", "energy", "total_increasing");
}

QByteArray chargeConfigPayload(const DeviceInfo& d, int channel, EnergyCounter::Direction direction,
                               const QString& name) {
    // The key matches the member names in chargeStatePayload.
    const QByteArray key = direction == EnergyCounter::Direction::In ? "in" : "out";
    return sensorConfig(d, chargeEntity(channel, direction), name, chargeStateTopic(d.baseTopic, channel),
                        key, "Ah", QByteArray(), "total_increasing");
}

EnergyDefinitions energyDefinitions(const EnergySettings& settings, const EnergyTracker& tracker,
                                    const std::array<QString, kChannelCount>& channelNames) {
    EnergyDefinitions defs;
    // Order follows tracker.counters(); every Energy counter becomes a power channel and every
    // other kind a charge counter, whose number indexes channelNames from 1.
    for (const EnergyCounterId& id : tracker.counters()) {
        if (id.kind == EnergyCounterId::Kind::Energy) {
            defs.power.push_back({id.number, powerDisplayName(settings, id.number)});
            continue;
        }
        const QString name = channelNames[id.number - 1].trimmed();
        // A name empty after trimming reads "Channel <n>"; isSigned decides whether in and out are
        // counted separately.
        defs.charge.push_back({id.number, name.isEmpty() ? QStringLiteral("Channel %1").arg(id.number) : name,
                               tracker.isSigned(id)});
    }
    return defs;
}

std::vector<std::pair<QString, QByteArray>> energyConfigs(const DeviceInfo& d,
                                                          const EnergyDefinitions& defs) {
    std::vector<std::pair<QString, QByteArray>> out;
    // Each power channel gives two configs: "Solar" yields a power sensor "Solar" and an energy
    // sensor "Solar energy".
    for (const auto& p : defs.power) {
        out.emplace_back(powerConfigTopic(d, p.number), powerConfigPayload(d, p.number, p.name));
        out.emplace_back(energyConfigTopic(d, p.number),
                         energyConfigPayload(d, p.number, p.name + QStringLiteral(" energy")));
    }
    for (const auto& c : defs.charge) {
        using Direction = EnergyCounter::Direction;
        // An unsigned counter gets only the "in" config, named "<name> charge"; a signed one gets
        // "charge in" and "charge out".
        if (!c.countsBothWays) {
            out.emplace_back(
                chargeConfigTopic(d, c.channel, Direction::In),
                chargeConfigPayload(d, c.channel, Direction::In, c.name + QStringLiteral(" charge")));
            continue;
        }
        out.emplace_back(
            chargeConfigTopic(d, c.channel, Direction::In),
            chargeConfigPayload(d, c.channel, Direction::In, c.name + QStringLiteral(" charge in")));
        out.emplace_back(
            chargeConfigTopic(d, c.channel, Direction::Out),
            chargeConfigPayload(d, c.channel, Direction::Out, c.name + QStringLiteral(" charge out")));
    }
    return out;
}

// Independent of the tracker: every power number and both directions of every channel, 2 ×
// kPowerChannelCount + 2 × kChannelCount topics.
QStringList allEnergyConfigTopics(const DeviceInfo& d) {
    QStringList topics;
    for (int n = 1; n <= kPowerChannelCount; ++n)
        topics << powerConfigTopic(d, n) << energyConfigTopic(d, n);
    for (int n = 1; n <= kChannelCount; ++n)
        topics << chargeConfigTopic(d, n, EnergyCounter::Direction::In)
               << chargeConfigTopic(d, n, EnergyCounter::Direction::Out);
    return topics;
}

QStringList homeAssistantSensorProblems(const QByteArray& config) {
    // Members are read with toString, so an absent member reads as an empty string throughout.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(config, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {QStringLiteral("the config is not a JSON object")};
    const QJsonObject o = doc.object();
    QStringList problems;
    for (const char* member : {"name", "state_topic", "unique_id"})
        if (o.value(QLatin1String(member)).toString().isEmpty())
            problems << QStringLiteral("'%1' is missing").arg(QLatin1String(member));
    if (!isPublishableTopic(o.value(QLatin1String("state_topic")).toString()))
        problems << QStringLiteral("'state_topic' is not a topic one can publish to");
    const QString unit = o.value(QLatin1String("unit_of_measurement")).toString();
    const QString deviceClass = o.value(QLatin1String("device_class")).toString();
    const QString stateClass = o.value(QLatin1String("state_class")).toString();
    const QStringList stateClasses{QStringLiteral("measurement"), QStringLiteral("total"),
                                   QStringLiteral("total_increasing")};
    // An absent state_class passes this check, but demand below still compares it, so a power
    // sensor without one is reported there.
    if (o.contains(QLatin1String("state_class")) && !stateClasses.contains(stateClass))
        problems << QStringLiteral("state_class '%1' is none of %2").arg(stateClass, stateClasses.join(u'/'));
    // Adds up to two problems: one for the unit and one for the state class.
    const auto demand = [&](const QStringList& units, const QStringList& classes) {
        if (!units.contains(unit))
            problems << QStringLiteral("device_class %1 wants a unit of %2, not '%3'")
                            .arg(deviceClass, units.join(u'/'), unit);
        if (!classes.contains(stateClass))
            problems << QStringLiteral("device_class %1 wants state_class %2, not '%3'")
                            .arg(deviceClass, classes.join(u'/'), stateClass);
    };
    // Other device classes, or none, get no unit or state-class demand; a charge config in Ah
    // without device_class passes.
    if (deviceClass == QLatin1String("power"))
        demand({QStringLiteral("W"), QStringLiteral("kW")}, {QStringLiteral("measurement")});
    else if (deviceClass == QLatin1String("energy"))
        demand({QStringLiteral("Wh"), QStringLiteral("kWh"), QStringLiteral("MWh")},
               {QStringLiteral("total"), QStringLiteral("total_increasing")});
    return problems;
}

// Parses the config a second time; any config that fails to parse already fails the first
// condition.
bool energyDashboardAccepts(const QByteArray& config) {
    return homeAssistantSensorProblems(config).isEmpty() &&
           QJsonDocument::fromJson(config).object().value(QLatin1String("device_class")).toString() ==
               QLatin1String("energy");
}

} // namespace vora
