#pragma once

#include <QString>

#include <array>

namespace vora {

// Key paths of the main window's settings, relative to the hive root.
namespace keys {
inline const QString Root = QStringLiteral("Tavrel");
inline const QString MinMax = QStringLiteral("Tavrel\\min max");
inline const QString Names = QStringLiteral("Tavrel\\names");
inline const QString Units = QStringLiteral("Tavrel\\units");
inline const QString TimeRates = QStringLiteral("Tavrel\\time rates");
inline const QString EnableMeasurement = QStringLiteral("Tavrel\\Enable measurement");
inline const QString RelaysAndTriacs = QStringLiteral("Tavrel\\Relays and triacs");
inline const QString Outputs = QStringLiteral("Tavrel\\Outputs");
} // namespace keys

// Value names of the root key.
namespace names {
inline const QString InterfaceIp = QStringLiteral("Interface IP");
inline const QString Port = QStringLiteral("Port");
inline const QString AutoReconnect = QStringLiteral("Auto reconnect");
inline const QString FirstRunMarker = QStringLiteral("Defaults written");
inline const QString FirstRunMarkerText = QStringLiteral("VORA defaults v1");
} // namespace names

constexpr int kChannelCount = 9;
constexpr int kOutputCount = 6;
constexpr int kRelayCount = 4;

// Per-channel value names, channel numbers 1 to 9.
QString meterMinName(int channel);  // "Meter1 min"
QString meterMaxName(int channel);  // "Meter1 max"
QString meterNameName(int channel); // "Meter1 name"
QString meterUnitName(int channel); // "Meter1 unit"
QString meterRateName(int channel); // "Meter1 rate"
QString measureName(int channel);   // "Measure 1"

// The six outputs' value names, index 0 to 5 for Relay 1..4, Triac 1, Triac 2.
struct OutputNames {
    QString enable;  // "Relay 1", "Triac 1"
    QString timeOn;  // "Rel1 time on", "Triac1 time on"
    QString timeOff; // "Rel1 time off"
    QString dateOn;  // "Rel1 date on"
    QString dateOff; // "Rel1 date off"
    QString checked; // "Relay1 checked" under "Tavrel\Outputs"
};
const std::array<OutputNames, kOutputCount>& outputNames();

} // namespace vora
