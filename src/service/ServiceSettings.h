#pragma once

#include "service/ViewerServer.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace vora {

// The service's own settings under "Tavrel\Service"; an absent value reads as its default.
namespace serviceNames {
inline const QString Key = QStringLiteral("Tavrel\\Service");
inline const QString ViewerAddress = QStringLiteral("Viewer address"); // default 127.0.0.1
inline const QString ViewerPort = QStringLiteral("Viewer port");       // default 2001
inline const QString MaxViewers = QStringLiteral("Max viewers");       // default 8
inline const QString HttpPort = QStringLiteral("HTTP port");           // default 8081, 0: off
// A file holding the broker password, readable by its owner only (mode 0600); used when systemd
// passes no "mqtt-password" credential.
inline const QString PasswordFile = QStringLiteral("Password file");
} // namespace serviceNames

struct ServiceSettings {
    ViewerOptions viewers;
    quint16 httpPort = 8081;
    QString passwordFile;
    QString deviceHost;
    int devicePort = 0;
};

// Reads the service's settings and the device address; every value that cannot be used is
// named in `problems` (and its default kept).
ServiceSettings readServiceSettings(QStringList& problems);

// The broker password: the systemd credential "mqtt-password" when there is one (not empty),
// else the settings' password file, which must be readable by its owner only. Empty when there is
// none; `problem` says why a named file was refused.
QString readBrokerPassword(const QString& passwordFile, QString& problem);

} // namespace vora
