#pragma once

#include <QString>

#include <functional>

namespace vora {

struct MqttConnectOptions;

// What the publisher needs to reach a broker, as stored under "Tavrel\MQTT" (the password
// excepted: it lives in the desktop keyring).
struct MqttSettings {
    bool enabled = false;
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile;
    QString clientCertificate;
    QString clientKey;
    QString user;
    QString baseTopic; // as stored; empty means the default
    QString deviceId;  // as stored; empty means the default
    bool discovery = true;
    bool mqtt5 = false;
    // Relays are switches whose command topics are subscribed; off, nothing from the broker acts.
    bool acceptCommands = false;

    bool operator==(const MqttSettings&) const = default;
};

// The device id used when none is stored: the device address with dots as dashes.
QString defaultDeviceId(const QString& deviceAddress);
// The device id in effect and the base topic in effect ("vora/<device id>" by default).
QString effectiveDeviceId(const MqttSettings& s, const QString& deviceAddress);
QString effectiveBaseTopic(const MqttSettings& s, const QString& deviceAddress);

// Reads the settings from stored texts (lookup by value name, absent values as empty text).
// Unknown words fall back to the defaults: "yes" alone turns a flag on where the default is off,
// "no" alone turns it off where the default is on; a port that is not 1..65535 reads as the
// default of the TLS choice (8883 with TLS, else 1883).
MqttSettings mqttSettingsFromTexts(const std::function<QString(const QString&)>& text);
// The texts stored for each value name, in the order of the dialog's fields.
QList<std::pair<QString, QString>> mqttSettingsTexts(const MqttSettings& s);

// Device ids become client ids, topic levels and Home Assistant object ids: at most this long.
constexpr int kMaxDeviceIdBytes = 100;
// A base topic leaves room for the longest topic beneath it within what brokers take.
constexpr int kMaxBaseTopicBytes = 1024;

// What is wrong with a device id, or empty: '+', '#' and '/' (wildcards and level separators,
// which would also map onto another id's object id), control characters, or too long.
QString deviceIdProblem(const QString& id);

// What is wrong with the settings for publishing, or empty when they can be used. Checked by the
// dialog before it takes them and by the publisher before it connects.
QString mqttSettingsProblem(const MqttSettings& s, const QString& deviceAddress);

// How to reach the broker the settings name, with the password and client id to use; the
// caller adds what is particular to its connection (last will, retries).
MqttConnectOptions mqttConnectOptions(const MqttSettings& s, const QString& password,
                                      const QString& clientId);

// Reads the settings store without creating anything in it (a store that cannot be read gives
// the defaults); writes all values as one change, a failure reported once.
MqttSettings readMqttSettings();
bool writeMqttSettings(const MqttSettings& s);
// The device address the default device id is made from ("Interface IP").
QString storedDeviceAddress();

} // namespace vora
