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
inline const QString Mqtt = QStringLiteral("Tavrel\\MQTT");
inline const QString Service = QStringLiteral("Tavrel\\Service");
} // namespace keys

// Value names of the root key.
namespace names {
inline const QString InterfaceIp = QStringLiteral("Interface IP");
inline const QString Port = QStringLiteral("Port");
inline const QString AutoReconnect = QStringLiteral("Auto reconnect");
inline const QString FirstRunMarker = QStringLiteral("Defaults written");
inline const QString FirstRunMarkerText = QStringLiteral("VORA defaults v1");
// Under "Tavrel\Service": "yes" when the desktop watches a VORA service instead of the device.
inline const QString DesktopThroughService = QStringLiteral("Desktop through service");
// Under "Tavrel\Service": the service's HTTP port, where the desktop through it reads the history.
inline const QString ServiceHttpPort = QStringLiteral("HTTP port");
inline constexpr int kServiceHttpPort = 8081;
} // namespace names

// Value names under "Tavrel\MQTT" (publishing to a message broker); none is written at first run,
// an absent value reads as its default. The broker password is kept in the desktop keyring.
namespace mqttNames {
inline const QString Enabled = QStringLiteral("Enabled");                      // "yes"/"no", default "no"
inline const QString Host = QStringLiteral("Host");                            // broker host name or address
inline const QString Port = QStringLiteral("Port");                            // default "1883"
inline const QString Tls = QStringLiteral("TLS");                              // "yes"/"no", default "no"
inline const QString CaFile = QStringLiteral("CA file");                       // PEM file of the broker's CA
inline const QString ClientCertificate = QStringLiteral("Client certificate"); // optional PEM
inline const QString ClientKey = QStringLiteral("Client key");                 // its private key (PEM)
inline const QString User = QStringLiteral("User");
inline const QString BaseTopic = QStringLiteral("Base topic"); // default "vora/<device id>"
inline const QString DeviceId = QStringLiteral("Device id");   // default: device address, dots as dashes
inline const QString Discovery = QStringLiteral("Discovery");  // "yes"/"no", default "yes"
inline const QString Protocol = QStringLiteral("Protocol");    // "3.1.1" or "5", default "3.1.1"
// "yes"/"no", default "no": relays become switches that Home Assistant may command.
inline const QString AcceptCommands = QStringLiteral("Accept commands");
// Written by the program: the device id whose discovery configs it last put on the broker.
inline const QString AnnouncedDeviceId = QStringLiteral("Announced device id");
} // namespace mqttNames

// The stored names cover nine meters (Meter1 to Meter9) and six outputs (Relay 1 to 4, Triac 1
// and 2). The channel and output cores hold the device's counts and check that they match these.
inline constexpr int kStoredMeters = 9;
inline constexpr int kStoredOutputs = 6;
inline constexpr int kStoredRelays = 4;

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
const std::array<OutputNames, kStoredOutputs>& outputNames();

} // namespace vora
