#pragma once

#include "channels/EnergyCounter.h"
#include "publishing/MqttMessages.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace vora {

// The broker's view of power and energy: state topics and payloads, and Home Assistant discovery
// configs that its energy dashboard accepts. Pure functions; the publisher decides when.

// Topics under the base topic.
QString powerStateTopic(const QString& base, int power);    // <base>/power/<n>/state
QString energyStateTopic(const QString& base, int power);   // <base>/energy/<n>/state
QString chargeStateTopic(const QString& base, int channel); // <base>/charge/<n>/state

// State payloads, with the time in ISO 8601 with its UTC offset:
// {"value": <W>, "time": ...}; {"value": <kWh>, "time": ...} from a lifetime in Wh;
// {"in": <Ah>, "out": <Ah>, "time": ...}.
QByteArray powerStatePayload(double watts, const QDateTime& time);
QByteArray energyStatePayload(double lifetimeWattHours, const QDateTime& time);
QByteArray chargeStatePayload(const EnergyCounter::Totals& lifetimeAmpereHours, const QDateTime& time);

// Discovery (homeassistant/sensor/<unique id>/config) with unique ids vora_<id>_power<n>,
// vora_<id>_energy<n>, vora_<id>_charge<n>_in and vora_<id>_charge<n>_out; the device block and
// availability topic are those of the channel sensors.
QString powerConfigTopic(const DeviceInfo& d, int power);
QString energyConfigTopic(const DeviceInfo& d, int power);
QString chargeConfigTopic(const DeviceInfo& d, int channel, EnergyCounter::Direction direction);
// device_class power, W, state_class measurement.
QByteArray powerConfigPayload(const DeviceInfo& d, int power, const QString& name);
// device_class energy, kWh, state_class total_increasing.
QByteArray energyConfigPayload(const DeviceInfo& d, int power, const QString& name);
// Ah, state_class total_increasing (Home Assistant has no device class for charge).
QByteArray chargeConfigPayload(const DeviceInfo& d, int channel, EnergyCounter::Direction direction,
                               const QString& name);

// What Home Assistant's documented sensor rules object to in a discovery config, one line each
// (empty: accepted): a JSON object with a name, a state topic and a unique id; state_class one
// of measurement, total, total_increasing; device_class power in W or kW with state_class
// measurement; device_class energy in Wh, kWh or MWh with state_class total or total_increasing.
QStringList homeAssistantSensorProblems(const QByteArray& config);
// True when the energy dashboard offers the sensor: no problem above, device_class energy.
bool energyDashboardAccepts(const QByteArray& config);

} // namespace vora
