#pragma once

#include "channels/ChannelCount.h"
#include "channels/SecondSamples.h"
#include "outputs/OutputCount.h"
#include "settings/SettingNames.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace vora {

constexpr int kPublishedChannels = kChannelCount;
constexpr int kPublishedRelays = kRelayCount;

// What one enabled channel showed in the last frame of a second.
using ChannelState = SecondSample;
using ChannelStates = std::array<std::optional<ChannelState>, kPublishedChannels>;
using PublishedRelays = std::array<char, kPublishedRelays>; // '1' on, '0' off

// What the broker is told about the device in every discovery config.
struct DeviceInfo {
    QString deviceId;  // as configured; object ids are made from it
    QString baseTopic; // "vora/<device id>" by default
    QString model = QStringLiteral("VORA WiFi solar controller");
    QString swVersion = QStringLiteral("1.0");
};

// A topic may be published to: not empty, no wildcard, no NUL, at most 65535 bytes.
bool isPublishableTopic(const QString& topic);
// The device id as allowed in a discovery object id: letters, digits, '_' and '-' kept, others '_'.
QString objectIdPart(const QString& deviceId);

// Topics under the base topic.
QString availabilityTopic(const QString& base);              // <base>/availability
QString linkTopic(const QString& base);                      // <base>/link
QString relaysTopic(const QString& base);                    // <base>/relays
QString channelStateTopic(const QString& base, int channel); // <base>/channel/<n>/state

// The payloads.
QByteArray availabilityPayload(bool online);             // "online" / "offline"
QByteArray linkPayload(bool connected);                  // "connected" / "disconnected"
QByteArray relaysPayload(const PublishedRelays& relays); // {"relay1": "0", ...}
QByteArray channelStatePayload(const ChannelState& state, const QDateTime& time);
// The same with the time already as isoTimeBytes gives it (one text serves a second's states).
QByteArray channelStatePayload(const ChannelState& state, QByteArrayView isoTime);

// A JSON number for a single-precision value: the shortest text that reads back as the same
// float; null for NaN and infinities, which JSON cannot carry.
QByteArray jsonNumber(float value);
// Likewise for a double.
QByteArray jsonDouble(double value);
// A JSON string literal, quotes included.
QByteArray jsonString(const QString& text);
// ISO 8601 with seconds and the UTC offset, e.g. "2026-03-14T12:00:00+01:00".
QString isoTimeWithOffset(const QDateTime& time);
QByteArray isoTimeBytes(const QDateTime& time);

// Home Assistant's unit, device class for a channel: channels 1 to 4 convert by their unit
// (0 "A" current, 1 "V" voltage, 2 "°C" temperature); other channels and other indexes have none.
struct UnitClass {
    QString unit;
    QString deviceClass;
};
std::optional<UnitClass> unitClassFor(int channel, int unitIndex);

// Discovery: the config topics and payloads (an empty payload removes the entity).
QString channelConfigTopic(const DeviceInfo& d, int channel); // homeassistant/sensor/<uid>/config
QString relayConfigTopic(const DeviceInfo& d, int relay);     // homeassistant/binary_sensor/<uid>/config
QString linkConfigTopic(const DeviceInfo& d);
QByteArray channelConfigPayload(const DeviceInfo& d, int channel, const QString& name, int unitIndex);
QByteArray relayConfigPayload(const DeviceInfo& d, int relay);
QByteArray linkConfigPayload(const DeviceInfo& d);
// A relay as a switch Home Assistant may command: state from <base>/relays ("1"/"0"), commands
// "ON"/"OFF" on <base>/relay/<n>/set. Topic homeassistant/switch/vora_<id>_relay<n>_switch/config.
QString relaySwitchConfigTopic(const DeviceInfo& d, int relay);
QByteArray relaySwitchConfigPayload(const DeviceInfo& d, int relay);

// A received payload as a log line may show it: at most `maxBytes` bytes, each outside printable
// ASCII as '?', "…" when cut, then the size: "\"ONN\" (3 bytes)".
QString printablePayload(const QByteArray& payload, int maxBytes = 32);

// What every discovery config of this program shares, so that Home Assistant shows its entities
// as one device: the unique id "vora_<object id part>_<entity>", the device block, and the
// members that close a config after the entity's own ones (unique id, availability, device).
QString discoveryUniqueId(const DeviceInfo& d, const QString& entity);
QByteArray discoveryDeviceBlock(const DeviceInfo& d);
QByteArray discoveryClosingMembers(const DeviceInfo& d, const QString& uniqueId);

} // namespace vora
