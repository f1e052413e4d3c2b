#pragma once

#include <QByteArray>
#include <QString>

namespace vora {

// The line that hands the WiFi credentials to the module: "#" ssid "|" id "|" pass "|" CR.
// Every UTF-16 code unit becomes one byte, its low eight bits (Latin-1 passes unchanged,
// anything above is truncated). Nothing is escaped, trimmed or limited.
QByteArray wifiConfigLine(const QString& ssid, const QString& deviceId, const QString& pass);

} // namespace vora
