#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vora {

// What the service knows at one moment, as plain values: the HTTP answers are formatted from it
// without reaching into the parts that own them.
struct ServiceSnapshot {
    enum class Link { Disconnected, Connecting, Connected, WaitingToReconnect };

    struct Channel {
        int number = 1;
        QString name;
        QString unit;
        double value = 0; // the display value
    };

    Link link = Link::Disconnected;
    quint64 framesReceived = 0;
    std::optional<double> lastFrameAgeSeconds; // nothing before the first frame
    std::vector<Channel> channels;             // enabled channels that have a value
    std::vector<bool> relays;                  // index 0 is relay 1
    qint64 historyQueue = 0;
    quint64 historyWriteErrors = 0;
    bool mqttEnabled = false;
    bool mqttConnected = false;
    int viewers = 0;
    double uptimeSeconds = 0;
    QString version;
};

// The link state's name in answers: disconnected, connecting, connected, waiting.
QString linkName(ServiceSnapshot::Link link);

} // namespace vora
