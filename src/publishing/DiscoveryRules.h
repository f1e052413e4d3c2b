#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vora {

// What Home Assistant's documented MQTT discovery rules object to, one line each (empty:
// accepted). Used by the tests on every config the program puts on a broker.

// binary_sensor: a JSON object with a name, a unique id and a state topic one can publish to;
// payload_on and payload_off (default "ON" and "OFF") differ; a device_class, when given, is one of
// Home Assistant's binary sensor classes.
QStringList homeAssistantBinarySensorProblems(const QByteArray& config);

// switch: a JSON object with a name, a unique id and a command_topic one can publish to;
// payload_on and payload_off (default "ON" and "OFF") are what the program's relay command gate
// accepts as on and off; with a state_topic, state_on and state_off (default payload_on and
// payload_off) differ; a device_class, when given, is "outlet" or "switch".
QStringList homeAssistantSwitchProblems(const QByteArray& config);

// The config topic "homeassistant/<component>/<object id>/config" (object id of letters, digits,
// '_' and '-') and the config against its component's rules (sensor, binary_sensor, switch); an
// empty config (a withdrawal) has no problem.
QStringList homeAssistantDiscoveryProblems(const QString& topic, const QByteArray& config);

} // namespace vora
