/*
 * Builds the topic names and payload texts the client publishes: availability, link, relay and
 * channel state messages, plus discovery configs under the homeassistant/ prefix. Every payload is
 * JSON written by hand, so jsonString, jsonNumber and jsonDouble do all escaping and number
 * formatting. Each discovery config payload opens its own object with its members, and
 * discoveryClosingMembers then adds the shared members and the closing brace. The topics and
 * unique ids come from the same discoveryUniqueId and objectIdPart calls, so a config topic and
 * its unique_id always agree.
 */
#include "publishing/MqttMessages.h"

#include "outputs/RelayCommandGate.h"
#include "platform/LocalEpoch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vora {

// The identifier goes through objectIdPart, so every entity of one device names the same
// identifier: a deviceId "ab:1" gives "vora_ab_1".
QByteArray discoveryDeviceBlock(const DeviceInfo& d) {
    return "{\"identifiers\":[" + jsonString(QStringLiteral("vora_") + objectIdPart(d.deviceId)) +
           "],\"name\":\"VORA solar controller\",\"manufacturer\":\"Tavrel\",\"model\":" +
           jsonString(d.model) + ",\"sw_version\":" + jsonString(d.swVersion) + "}";
}

// For example, deviceId "x y" and entity "channel2" give "vora_x_y_channel2". The config topic and
// the payload's unique_id both use it.
QString discoveryUniqueId(const DeviceInfo& d, const QString& entity) {
    return QStringLiteral("vora_%1_%2").arg(objectIdPart(d.deviceId), entity);
}

// Starts with a comma and ends the object, so the caller must already have written "{" and at
// least one member.
QByteArray discoveryClosingMembers(const DeviceInfo& d, const QString& uniqueId) {
    return ",\"unique_id\":" + jsonString(uniqueId) +
           ",\"availability_topic\":" + jsonString(availabilityTopic(d.baseTopic)) +
           ",\"device\":" + discoveryDeviceBlock(d) + "}";
}

// Rejects empty topics, topics over MQTT's 65535-byte string limit in UTF-8, the wildcards + and
// #, and NUL characters.
bool isPublishableTopic(const QString& topic) {
    if (topic.isEmpty() || topic.toUtf8().size() > 65535)
        return false;
    for (const QChar c : topic)
        if (c == u'+' || c == u'#' || c == QChar(0))
            return false;
    return true;
}

// Replaces one for one, so the length stays the same: "a.b:c" becomes "a_b_c". A character outside
// the BMP is two QChars and becomes two underscores.
QString objectIdPart(const QString& deviceId) {
    QString out = deviceId;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                          u == '_' || u == '-';
        if (!keep)
            c = u'_';
    }
    return out;
}

QString availabilityTopic(const QString& base) {
    return base + QStringLiteral("/availability");
}
QString linkTopic(const QString& base) {
    return base + QStringLiteral("/link");
}
QString relaysTopic(const QString& base) {
    return base + QStringLiteral("/relays");
}
// Base "v" and channel 3 give "v/channel/3/state".
QString channelStateTopic(const QString& base, int channel) {
    return QStringLiteral("%1/channel/%2/state").arg(base).arg(channel);
}

QByteArray availabilityPayload(bool online) {
    return online ? QByteArrayLiteral("online") : QByteArrayLiteral("offline");
}
// These texts must match the payload_on and payload_off in linkConfigPayload.
QByteArray linkPayload(bool connected) {
    return connected ? QByteArrayLiteral("connected") : QByteArrayLiteral("disconnected");
}

// Members are numbered from 1, and each relay's char becomes a one-character string: two relays
// holding '1' and '0' give {"relay1": "1", "relay2": "0"}.
QByteArray relaysPayload(const PublishedRelays& relays) {
    QByteArray out = "{";
    for (int i = 0; i < kPublishedRelays; ++i) {
        if (i > 0)
            out += ", ";
        out += "\"relay" + QByteArray::number(i + 1) +
               "\": " + jsonString(QString(QChar::fromLatin1(relays[i])));
    }
    return out + "}";
}

namespace {

// The shortest text that reads back as the same value of its type; null where JSON has no number.
template <typename Number> QByteArray shortestJsonNumber(Number value) {
    // NaN and the infinities have no JSON form. std::to_chars without a format picks the shortest
    // round-tripping text, either fixed or scientific: 0.1f gives "0.1" and 1e20 gives "1e+20",
    // which is valid JSON.
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return QByteArray(buf, static_cast<qsizetype>(result.ptr - buf));
}

} // namespace

QByteArray jsonNumber(float value) {
    return shortestJsonNumber(value);
}

QByteArray jsonDouble(double value) {
    return shortestJsonNumber(value);
}

QByteArray jsonString(const QString& text) {
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", u);
                out += esc;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QString isoTimeWithOffset(const QDateTime& time) {
    return QString::fromLatin1(isoTimeBytes(time));
}

// The date and time fields are taken from time as they are, and only the offset comes from
// LocalEpoch. Offset seconds are dropped: 19800 s gives "+05:30" and -12600 s gives "-03:30".
QByteArray isoTimeBytes(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    // Each thread that publishes looks its zone's offset up once a local minute.
    thread_local LocalEpoch zone;
    const int offset = zone.offsetFromUtc(time);
    const int minutes = std::abs(offset) / 60;
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", d.year(),
                                d.month(), d.day(), t.hour(), t.minute(), t.second(), offset < 0 ? '-' : '+',
                                minutes / 60, minutes % 60);
    return QByteArray(buf, n);
}

QByteArray channelStatePayload(const ChannelState& s, const QDateTime& time) {
    return channelStatePayload(s, isoTimeBytes(time));
}

// isoTime goes between quotes without escaping, so it must hold no quote or backslash. Text from
// isoTimeBytes meets this.
QByteArray channelStatePayload(const ChannelState& s, QByteArrayView isoTime) {
    // Appended in place: a chain of + from the first literal would copy the text at every step.
    QByteArray out;
    // Three bytes per QChar covers UTF-8 growth for BMP text. Escapes can exceed the estimate, and
    // the array then grows.
    out.reserve(96 + 3 * (s.text.size() + s.unitName.size() + s.name.size()));
    out += "{\"value\": ";
    out += jsonNumber(s.value);
    out += ", \"text\": ";
    out += jsonString(s.text);
    out += ", \"unit\": ";
    out += jsonString(s.unitName);
    out += ", \"name\": ";
    out += jsonString(s.name);
    out += ", \"time\": \"";
    out += isoTime;
    out += "\"}";
    return out;
}

// Only channels 1 to 4 with unit index 0 to 2 get a class. For any other pair,
// channelConfigPayload leaves out unit_of_measurement and device_class.
std::optional<UnitClass> unitClassFor(int channel, int unitIndex) {
    if (channel < 1 || channel > 4)
        return std::nullopt;
    switch (unitIndex) {
    case 0:
        return UnitClass{QStringLiteral("A"), QStringLiteral("current")};
    case 1:
        return UnitClass{QStringLiteral("V"), QStringLiteral("voltage")};
    case 2:
        return UnitClass{QStringLiteral("°C"), QStringLiteral("temperature")};
    default:
        return std::nullopt;
    }
}

QString channelConfigTopic(const DeviceInfo& d, int channel) {
    return QStringLiteral("homeassistant/sensor/%1/config")
        .arg(discoveryUniqueId(d, QStringLiteral("channel%1").arg(channel)));
}
QString relayConfigTopic(const DeviceInfo& d, int relay) {
    return QStringLiteral("homeassistant/binary_sensor/%1/config")
        .arg(discoveryUniqueId(d, QStringLiteral("relay%1").arg(relay)));
}
QString linkConfigTopic(const DeviceInfo& d) {
    return QStringLiteral("homeassistant/binary_sensor/%1/config")
        .arg(discoveryUniqueId(d, QStringLiteral("link")));
}

// The value is read from the "value" member of channelStatePayload's JSON. state_class is added
// whether or not a unit class was found.
QByteArray channelConfigPayload(const DeviceInfo& d, int channel, const QString& name, int unitIndex) {
    QByteArray out = "{\"name\":" + jsonString(name) +
                     ",\"state_topic\":" + jsonString(channelStateTopic(d.baseTopic, channel)) +
                     ",\"value_template\":\"{{ value_json.value }}\"";
    if (const auto uc = unitClassFor(channel, unitIndex))
        out += ",\"unit_of_measurement\":" + jsonString(uc->unit) +
               ",\"device_class\":" + jsonString(uc->deviceClass);
    out += ",\"state_class\":\"measurement\"";
    return out + discoveryClosingMembers(d, discoveryUniqueId(d, QStringLiteral("channel%1").arg(channel)));
}

// Reads the relayN member written by relaysPayload, and the sensor counts as on when that member
// is "1".
QByteArray relayConfigPayload(const DeviceInfo& d, int relay) {
    const QByteArray key = "relay" + QByteArray::number(relay);
    return "{\"name\":" + jsonString(QStringLiteral("Relay %1").arg(relay)) +
           ",\"state_topic\":" + jsonString(relaysTopic(d.baseTopic)) +
           ",\"value_template\":\"{{ value_json." + key + " }}\",\"payload_on\":\"1\",\"payload_off\":\"0\"" +
           discoveryClosingMembers(d, discoveryUniqueId(d, QString::fromLatin1(key)));
}

QString relaySwitchConfigTopic(const DeviceInfo& d, int relay) {
    return QStringLiteral("homeassistant/switch/%1/config")
        .arg(discoveryUniqueId(d, QStringLiteral("relay%1_switch").arg(relay)));
}

// The state is read from the relays topic like the binary sensor. ON and OFF go to the command
// topic, and the "_switch" suffix keeps its unique id apart from the same relay's binary sensor.
QByteArray relaySwitchConfigPayload(const DeviceInfo& d, int relay) {
    const QByteArray key = "relay" + QByteArray::number(relay);
    return "{\"name\":" + jsonString(QStringLiteral("Relay %1").arg(relay)) +
           ",\"state_topic\":" + jsonString(relaysTopic(d.baseTopic)) +
           ",\"value_template\":\"{{ value_json." + key + " }}\",\"state_on\":\"1\",\"state_off\":\"0\"" +
           ",\"command_topic\":" + jsonString(relayCommandTopic(d.baseTopic, relay)) +
           ",\"payload_on\":\"ON\",\"payload_off\":\"OFF\"" +
           discoveryClosingMembers(
               d, discoveryUniqueId(d, QString::fromLatin1(key) + QStringLiteral("_switch")));
}

// Bytes outside 0x20 to 0x7e show as '?'. A cut payload gets an ellipsis, and the byte count is of
// the whole payload: "ab\n" with maxBytes 2 gives "ab…" (3 bytes).
QString printablePayload(const QByteArray& payload, int maxBytes) {
    QString out = QStringLiteral("\"");
    const qsizetype shown = std::min<qsizetype>(payload.size(), maxBytes);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(payload[i]);
        out += c >= 0x20 && c < 0x7f ? QChar::fromLatin1(static_cast<char>(c)) : QChar(u'?');
    }
    if (shown < payload.size())
        out += QChar(0x2026);
    return out + QStringLiteral("\" (%1 bytes)").arg(payload.size());
}

// payload_on and payload_off repeat linkPayload's texts, so the link sensor reads the link topic
// directly.
QByteArray linkConfigPayload(const DeviceInfo& d) {
    return "{\"name\":\"Device link\",\"state_topic\":" + jsonString(linkTopic(d.baseTopic)) +
           ",\"payload_on\":\"connected\",\"payload_off\":\"disconnected\",\"device_class\":"
           "\"connectivity\"" +
           discoveryClosingMembers(d, discoveryUniqueId(d, QStringLiteral("link")));
}

} // namespace vora
