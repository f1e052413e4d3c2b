/*
 * Converts MQTT settings between the struct and stored texts, derives the device id and base topic
 * in effect from stored values and the device address, checks them for publishing and builds
 * broker connection options. Reads go through one read batch of PeekSetting calls under the MQTT
 * key; a write hands all values to a single WriteSettings call. The effective* functions keep an
 * empty or blank stored id or topic from being used as it stands: a default is derived instead.
 */
#include "publishing/MqttSettings.h"

#include "publishing/MqttClient.h"
#include "publishing/MqttMessages.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

namespace vora {

namespace {

QString yesNo(bool on) {
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

QString defaultDeviceId(const QString& deviceAddress) {
    QString id = deviceAddress.trimmed();
    id.replace(u'.', u'-');
    return id;
}

QString effectiveDeviceId(const MqttSettings& s, const QString& deviceAddress) {
    const QString stored = s.deviceId.trimmed();
    // A stored id of only spaces trims to empty and so counts as unset.
    return stored.isEmpty() ? defaultDeviceId(deviceAddress) : stored;
}

QString effectiveBaseTopic(const MqttSettings& s, const QString& deviceAddress) {
    const QString stored = s.baseTopic.trimmed();
    return stored.isEmpty() ? QStringLiteral("vora/") + effectiveDeviceId(s, deviceAddress) : stored;
}

MqttSettings mqttSettingsFromTexts(const std::function<QString(const QString&)>& text) {
    MqttSettings s;
    s.enabled = text(mqttNames::Enabled) == QLatin1String("yes");
    s.host = text(mqttNames::Host).trimmed();
    // TLS is read before the port because the port's fallback depends on it.
    s.tls = text(mqttNames::Tls) == QLatin1String("yes");
    bool ok = false;
    const int port = text(mqttNames::Port).trimmed().toInt(&ok);
    // "abc", "0", "70000" or an absent value all fall back: 8883 when TLS reads "yes", else 1883.
    s.port = ok && port >= 1 && port <= 65535 ? port : (s.tls ? 8883 : 1883);
    s.caFile = text(mqttNames::CaFile);
    s.clientCertificate = text(mqttNames::ClientCertificate);
    s.clientKey = text(mqttNames::ClientKey);
    s.user = text(mqttNames::User);
    s.baseTopic = text(mqttNames::BaseTopic).trimmed();
    s.deviceId = text(mqttNames::DeviceId).trimmed();
    // Compared against "no", unlike the other flags, so an absent value (empty text) leaves
    // discovery on while it leaves the others off.
    s.discovery = text(mqttNames::Discovery) != QLatin1String("no");
    // Only "5" selects MQTT 5; "3.1.1", empty or any other text means 3.1.1.
    s.mqtt5 = text(mqttNames::Protocol).trimmed() == QLatin1String("5");
    s.acceptCommands = text(mqttNames::AcceptCommands) == QLatin1String("yes");
    return s;
}

QList<std::pair<QString, QString>> mqttSettingsTexts(const MqttSettings& s) {
    // Flags are written as "yes"/"no" and the port as a number, exactly the words
    // mqttSettingsFromTexts reads back, so a write then read round-trips the struct.
    return {{mqttNames::Enabled, yesNo(s.enabled)},
            {mqttNames::Host, s.host},
            {mqttNames::Port, QString::number(s.port)},
            {mqttNames::Tls, yesNo(s.tls)},
            {mqttNames::CaFile, s.caFile},
            {mqttNames::ClientCertificate, s.clientCertificate},
            {mqttNames::ClientKey, s.clientKey},
            {mqttNames::User, s.user},
            {mqttNames::BaseTopic, s.baseTopic},
            {mqttNames::DeviceId, s.deviceId},
            {mqttNames::Discovery, yesNo(s.discovery)},
            {mqttNames::Protocol, s.mqtt5 ? QStringLiteral("5") : QStringLiteral("3.1.1")},
            {mqttNames::AcceptCommands, yesNo(s.acceptCommands)}};
}

MqttConnectOptions mqttConnectOptions(const MqttSettings& s, const QString& password,
                                      const QString& clientId) {
    MqttConnectOptions o;
    o.host = s.host;
    o.port = s.port;
    o.tls = s.tls;
    o.caFile = s.caFile;
    o.clientCertificate = s.clientCertificate;
    o.clientKey = s.clientKey;
    o.user = s.user;
    o.password = password;
    o.clientId = clientId;
    o.mqtt5 = s.mqtt5;
    return o;
}

QString deviceIdProblem(const QString& id) {
    // Stops at the first offending character; characters below 0x20 and 0x7f count as control
    // characters.
    for (const QChar c : id)
        if (c == u'+' || c == u'#' || c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("The device id \"%1\" must not hold '+', '#', '/' or control characters: "
                                  "they are wildcards or level separators in topics, and another id would "
                                  "become the same Home Assistant object id.")
                .arg(id);
    // The limit is in UTF-8 bytes, not characters: 50 characters of a two-byte script make 100
    // bytes and pass, 51 do not.
    if (id.toUtf8().size() > kMaxDeviceIdBytes)
        return QStringLiteral("The device id is too long (%1 bytes; at most %2).")
            .arg(id.toUtf8().size())
            .arg(kMaxDeviceIdBytes);
    return {};
}

// Checks run in a fixed order and the first problem found is returned, so the message names one
// fault at a time. The topic checks apply to the effective base topic, so a default "vora/<id>" is
// checked as well.
QString mqttSettingsProblem(const MqttSettings& s, const QString& deviceAddress) {
    if (s.host.isEmpty())
        return QStringLiteral("No broker host is set.");
    const QString id = effectiveDeviceId(s, deviceAddress);
    if (id.isEmpty())
        return QStringLiteral("No device id is set.");
    const QString idProblem = deviceIdProblem(id);
    if (!idProblem.isEmpty())
        return idProblem;
    const QString base = effectiveBaseTopic(s, deviceAddress);
    if (!isPublishableTopic(base))
        return QStringLiteral("The base topic must not be empty nor hold '+', '#' or a NUL character.");
    if (base.startsWith(u'$'))
        return QStringLiteral("The base topic must not start with '$': brokers keep such topics to "
                              "themselves and drop what is published there.");
    if (base.toUtf8().size() > kMaxBaseTopicBytes)
        return QStringLiteral("The base topic is too long (%1 bytes; at most %2).")
            .arg(base.toUtf8().size())
            .arg(kMaxBaseTopicBytes);
    if (s.tls && s.caFile.isEmpty())
        return QStringLiteral("TLS needs a CA file.");
    // Only a certificate without a key is refused; a key without a certificate passes.
    if (!s.clientCertificate.isEmpty() && s.clientKey.isEmpty())
        return QStringLiteral("A client certificate needs its key file.");
    return {};
}

MqttSettings readMqttSettings() {
    // The batch stays alive for the whole lambda-driven read, so every PeekSetting call runs
    // inside it.
    const SettingsReadBatch batch;
    return mqttSettingsFromTexts([](const QString& name) { return PeekSetting(keys::Mqtt, name); });
}

bool writeMqttSettings(const MqttSettings& s) {
    return WriteSettings(keys::Mqtt, mqttSettingsTexts(s));
}

QString storedDeviceAddress() {
    return PeekSetting(keys::Root, names::InterfaceIp);
}

} // namespace vora
