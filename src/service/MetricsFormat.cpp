/*
 * Renders a ServiceSnapshot as Prometheus text and as a compact JSON status. metricsText walks the
 * snapshot's sections in a fixed order. For each family it writes the HELP and TYPE lines through
 * family, then the samples through sample, which wraps the labels in braces and formats the value
 * with metricNumber. Label values taken from names, units, kinds, directions and the version go
 * through escapeLabelValue, while numeric labels are inserted as they are. linkName gives the
 * state names that both answers share.
 */
#include "service/MetricsFormat.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>

namespace vora {

QString linkName(ServiceSnapshot::Link link) {
    switch (link) {
    case ServiceSnapshot::Link::Disconnected:
        return QStringLiteral("disconnected");
    case ServiceSnapshot::Link::Connecting:
        return QStringLiteral("connecting");
    case ServiceSnapshot::Link::Connected:
        return QStringLiteral("connected");
    case ServiceSnapshot::Link::WaitingToReconnect:
        return QStringLiteral("waiting");
    }
    // Reached only for a value outside the enum, which is reported as disconnected.
    return QStringLiteral("disconnected");
}

QByteArray escapeLabelValue(const QString& value) {
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    // Works on UTF-8 bytes. Multibyte characters pass through untouched because none of their
    // bytes equals one of the three escaped ASCII characters. For example, a"b becomes a\"b and a
    // line break becomes the two characters \n.
    for (char c : utf8) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QByteArray metricNumber(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "+Inf" : "-Inf";
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, r.ptr - buf);
}

namespace {

// Converts Wh and Ah totals into J and C: a total of 2.5 Wh is written as 9000.
constexpr double kSecondsPerHour = 3600;

// Appends the HELP and TYPE lines of one metric family.
void family(QByteArray& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// With empty labels the line is the bare name, as in "vora_link_up 1". Otherwise it is
// "name{labels} value".
void sample(QByteArray& out, const char* name, const QByteArray& labels, double value) {
    out += name;
    if (!labels.isEmpty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += metricNumber(value);
    out += '\n';
}

} // namespace

QByteArray metricsText(const ServiceSnapshot& s) {
    QByteArray out;
    out.reserve(2048);
    // One sample per channel in the snapshot. An empty list leaves the family with its HELP and
    // TYPE lines only.
    family(out, "vora_channel_value", "gauge", "Display value of each enabled channel, in its unit.");
    for (const auto& c : s.channels)
        sample(out, "vora_channel_value",
               "channel=\"" + QByteArray::number(c.number) + "\",name=\"" + escapeLabelValue(c.name) +
                   "\",unit=\"" + escapeLabelValue(c.unit) + '"',
               c.value);
    family(out, "vora_link_up", "gauge", "1 while the device link is connected.");
    sample(out, "vora_link_up", {}, s.link == ServiceSnapshot::Link::Connected ? 1 : 0);
    family(out, "vora_link_state", "gauge", "The device link's state: 1 for the current one.");
    // Every state gets a sample, 1 for the current one and 0 for the rest, so each state's series
    // stays present whatever the link does.
    for (auto l : {ServiceSnapshot::Link::Disconnected, ServiceSnapshot::Link::Connecting,
                   ServiceSnapshot::Link::Connected, ServiceSnapshot::Link::WaitingToReconnect})
        sample(out, "vora_link_state", "state=\"" + linkName(l).toUtf8() + '"', l == s.link ? 1 : 0);
    family(out, "vora_frames_received_total", "counter", "Measurement frames received from the device.");
    sample(out, "vora_frames_received_total", {}, static_cast<double>(s.framesReceived));
    // Before the first frame this family is left out entirely, not written as zero.
    if (s.lastFrameAgeSeconds) {
        family(out, "vora_last_frame_age_seconds", "gauge", "Time since the last frame.");
        sample(out, "vora_last_frame_age_seconds", {}, *s.lastFrameAgeSeconds);
    }
    family(out, "vora_relay_on", "gauge", "1 while the relay is switched on.");
    // Labels number the relays from 1, so index 0 becomes relay="1".
    for (std::size_t i = 0; i < s.relays.size(); ++i)
        sample(out, "vora_relay_on", "relay=\"" + QByteArray::number(static_cast<int>(i) + 1) + '"',
               s.relays[i] ? 1 : 0);
    family(out, "vora_relay_source", "gauge",
           "1 for what decides the relay now: an alarm, a manual override or the schedule.");
    // Three samples per relay. The strings compared here must match the names that Service's
    // relaySourceName puts into the snapshot, or every sample reads 0.
    for (std::size_t i = 0; i < s.relaySources.size(); ++i)
        for (const char* source : {"alarm", "override", "schedule"})
            sample(out, "vora_relay_source",
                   "relay=\"" + QByteArray::number(static_cast<int>(i) + 1) + "\",source=\"" + source + '"',
                   s.relaySources[i] == QLatin1String(source) ? 1 : 0);
    family(out, "vora_power_watts", "gauge", "Power of each counted power channel, in W.");
    for (const auto& p : s.power)
        sample(out, "vora_power_watts",
               "power=\"" + QByteArray::number(p.number) + "\",name=\"" + escapeLabelValue(p.name) + '"',
               p.watts);
    // Prometheus wants base units: joules (1 Wh = 3600 J) and coulombs (1 Ah = 3600 C).
    family(out, "vora_energy_joules_total", "counter",
           "Energy counted by each power channel (3600 J = 1 Wh).");
    // Both counter headers are written before the loop. The loop below then sends each counter to
    // one of the two families according to c.energy.
    family(out, "vora_charge_coulombs_total", "counter",
           "Charge counted by each current channel (3600 C = 1 Ah), in or out when counted both ways.");
    for (const auto& c : s.counters) {
        // A counter counted both ways arrives as two entries with direction "in" and "out", while
        // a one-way counter has no direction label. Example: power 2 with 1.5 Wh in gives
        // vora_energy_joules_total{power="2",direction="in"} 5400.
        QByteArray labels = (c.energy ? "power=\"" : "channel=\"") + QByteArray::number(c.number) + '"';
        if (!c.direction.isEmpty())
            labels += ",direction=\"" + escapeLabelValue(c.direction) + '"';
        sample(out, c.energy ? "vora_energy_joules_total" : "vora_charge_coulombs_total", labels,
               c.total * kSecondsPerHour);
    }
    family(out, "vora_alarms_active", "gauge", "Alarms active now.");
    // The count is the length of the snapshot's alarm list. The family below gives each of those
    // alarms its own sample fixed at 1.
    sample(out, "vora_alarms_active", {}, static_cast<double>(s.alarms.size()));
    family(out, "vora_alarm_active", "gauge", "1 for each active alarm (channel 0: no frame).");
    for (const auto& a : s.alarms)
        sample(out, "vora_alarm_active",
               "channel=\"" + QByteArray::number(a.channel) + "\",kind=\"" + escapeLabelValue(a.kind) + '"',
               1);
    family(out, "vora_history_queue_length", "gauge", "Seconds of history waiting to be written.");
    sample(out, "vora_history_queue_length", {}, static_cast<double>(s.historyQueue));
    family(out, "vora_history_write_errors_total", "counter", "Failed writes of the history file.");
    sample(out, "vora_history_write_errors_total", {}, static_cast<double>(s.historyWriteErrors));
    family(out, "vora_mqtt_enabled", "gauge", "1 when publishing to the broker is switched on.");
    sample(out, "vora_mqtt_enabled", {}, s.mqttEnabled ? 1 : 0);
    family(out, "vora_mqtt_connected", "gauge", "1 while connected to the broker.");
    sample(out, "vora_mqtt_connected", {}, s.mqttConnected ? 1 : 0);
    family(out, "vora_viewers", "gauge", "Programs connected to the viewer port.");
    sample(out, "vora_viewers", {}, s.viewers);
    family(out, "vora_uptime_seconds", "gauge", "Time since the service started.");
    sample(out, "vora_uptime_seconds", {}, s.uptimeSeconds);
    family(out, "vora_build_info", "gauge", "The service's version.");
    sample(out, "vora_build_info", "version=\"" + escapeLabelValue(s.version) + '"', 1);
    return out;
}

// Carries only the link, frame, version, uptime, viewer and broker figures; channels, relays and
// counters appear in the metrics only. lastFrameAgeSeconds is JSON null until a frame has arrived.
QByteArray statusJson(const ServiceSnapshot& s) {
    QJsonObject o;
    o[QStringLiteral("link")] = linkName(s.link);
    o[QStringLiteral("lastFrameAgeSeconds")] =
        s.lastFrameAgeSeconds ? QJsonValue(*s.lastFrameAgeSeconds) : QJsonValue(QJsonValue::Null);
    o[QStringLiteral("framesReceived")] = static_cast<double>(s.framesReceived);
    o[QStringLiteral("version")] = s.version;
    o[QStringLiteral("uptimeSeconds")] = s.uptimeSeconds;
    o[QStringLiteral("viewers")] = s.viewers;
    // "off" whenever publishing is disabled, whatever the connection flag says. Otherwise the
    // answer is "connected" or "disconnected".
    o[QStringLiteral("mqtt")] = !s.mqttEnabled    ? QStringLiteral("off")
                                : s.mqttConnected ? QStringLiteral("connected")
                                                  : QStringLiteral("disconnected");
    // Compact output keeps the whole answer on one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace vora
