#pragma once

#include "channels/EnergyCounter.h"
#include "channels/EnergyTracker.h"
#include "publishing/MqttMessages.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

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

// Which power channels and counters exist on the broker, with the names Home Assistant shows.
struct EnergyDefinitions {
    struct Power {
        int number = 0; // 1..4
        QString name;   // the power channel's name; its energy counter is "<name> energy"
        bool operator==(const Power&) const = default;
    };
    struct Charge {
        int channel = 0;             // 1..9
        QString name;                // "<name> charge", signed ones "<name> charge in" / "... out"
        bool countsBothWays = false; // an "in" and an "out" counter
        bool operator==(const Charge&) const = default;
    };
    std::vector<Power> power;
    std::vector<Charge> charge;

    bool operator==(const EnergyDefinitions&) const = default;
};

// The definitions of what `tracker` counts: a power channel (and its energy) for each energy
// counter, a charge counter for each charge counter; names from the settings (power channels)
// and the channels' names (an empty one reads "Channel <n>").
EnergyDefinitions energyDefinitions(const EnergySettings& settings, const EnergyTracker& tracker,
                                    const std::array<QString, kChannelCount>& channelNames);

// The discovery configs (topic, payload) of the definitions: power, energy and charge sensors.
std::vector<std::pair<QString, QByteArray>> energyConfigs(const DeviceInfo& d, const EnergyDefinitions& defs);
// Every power, energy and charge config topic a device can have.
QStringList allEnergyConfigTopics(const DeviceInfo& d);

// What Home Assistant's documented sensor rules object to in a discovery config, one line each
// (empty: accepted): a JSON object with a name, a state topic and a unique id; state_class one
// of measurement, total, total_increasing; device_class power in W or kW with state_class
// measurement; device_class energy in Wh, kWh or MWh with state_class total or total_increasing.
QStringList homeAssistantSensorProblems(const QByteArray& config);
// True when the energy dashboard offers the sensor: no problem above, device_class energy.
bool energyDashboardAccepts(const QByteArray& config);

} // namespace vora
