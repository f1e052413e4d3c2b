/*
 * Turns the alarm settings into Home Assistant binary_sensor messages: alarmDefinitions lists the
 * alarms to announce, alarmConfigTopic and alarmConfigPayload form each discovery config, and
 * alarmStateTopic with alarmStatePayload form the state messages. The config's state_topic is
 * built by alarmStateTopic itself, so it names the topic that state messages use, and alarmEntity
 * supplies the same unique-id suffix to both the config topic and its payload.
 */
#include "publishing/AlarmDiscovery.h"

namespace vora {

namespace {

// Unique-id suffix of an alarm: channel 3 Low gives "alarm3_low"; NoFrame ignores the channel and
// gives "alarm_no_frame", as does any kind the switch does not name.
QString alarmEntity(int channel, AlarmKind kind) {
    switch (kind) {
    case AlarmKind::Low:
        return QStringLiteral("alarm%1_low").arg(channel);
    case AlarmKind::High:
        return QStringLiteral("alarm%1_high").arg(channel);
    case AlarmKind::NoFrame:
        break;
    }
    return QStringLiteral("alarm_no_frame");
}

} // namespace

AlarmDefinitions alarmDefinitions(const AlarmSettings& settings,
                                  const std::array<QString, kChannelCount>& channelNames) {
    AlarmDefinitions out;
    // Channels are numbered from 1 in names and topics, while settings and names are indexed from
    // 0, hence n - 1.
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelAlarm& a = settings.channels[n - 1];
        // Only channels whose watches() holds are considered; their low and high flags then each
        // add one entry.
        if (!a.watches())
            continue;
        // A name that is empty or only whitespace becomes "Channel <n>"; channel 2 named " Pump "
        // gives "Pump low" and "Pump high".
        const QString name = channelNames[n - 1].trimmed().isEmpty() ? QStringLiteral("Channel %1").arg(n)
                                                                     : channelNames[n - 1].trimmed();
        if (a.low)
            out.push_back({n, AlarmKind::Low, name + QStringLiteral(" low")});
        if (a.high)
            out.push_back({n, AlarmKind::High, name + QStringLiteral(" high")});
    }
    // Zero or negative seconds define no "no frame" alarm; when defined it uses channel 0 and
    // comes after all channel alarms.
    if (settings.noFrameSeconds > 0)
        out.push_back({0, AlarmKind::NoFrame, QStringLiteral("No frame")});
    return out;
}

// With base "vora/x", channel 2 and High this gives "vora/x/alarm/2/high"; the base is used as
// given.
QString alarmStateTopic(const QString& base, int channel, AlarmKind kind) {
    switch (kind) {
    case AlarmKind::Low:
        return QStringLiteral("%1/alarm/%2/low").arg(base).arg(channel);
    case AlarmKind::High:
        return QStringLiteral("%1/alarm/%2/high").arg(base).arg(channel);
    case AlarmKind::NoFrame:
        break;
    }
    return base + QStringLiteral("/alarm/no_frame");
}

QByteArray alarmStatePayload(bool active) {
    return active ? QByteArrayLiteral("ON") : QByteArrayLiteral("OFF");
}

QString alarmConfigTopic(const DeviceInfo& d, int channel, AlarmKind kind) {
    return QStringLiteral("homeassistant/binary_sensor/%1/config")
        .arg(discoveryUniqueId(d, alarmEntity(channel, kind)));
}

// Name and state topic pass through jsonString; the "ON"/"OFF" literals match alarmStatePayload,
// and discoveryClosingMembers adds the remaining members with the same unique id as the config
// topic.
QByteArray alarmConfigPayload(const DeviceInfo& d, const AlarmDefinition& a) {
    return "{\"name\":" + jsonString(a.name) +
           ",\"state_topic\":" + jsonString(alarmStateTopic(d.baseTopic, a.channel, a.kind)) +
           ",\"payload_on\":\"ON\",\"payload_off\":\"OFF\",\"device_class\":\"problem\"" +
           discoveryClosingMembers(d, discoveryUniqueId(d, alarmEntity(a.channel, a.kind)));
}

// Independent of the settings: two topics per channel plus one "no frame", 2 × kChannelCount + 1
// in all.
QStringList allAlarmConfigTopics(const DeviceInfo& d) {
    QStringList topics;
    for (int n = 1; n <= kChannelCount; ++n)
        topics << alarmConfigTopic(d, n, AlarmKind::Low) << alarmConfigTopic(d, n, AlarmKind::High);
    topics << alarmConfigTopic(d, 0, AlarmKind::NoFrame);
    return topics;
}

} // namespace vora
