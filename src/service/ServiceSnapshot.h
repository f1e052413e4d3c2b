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

    struct Power {
        int number = 1;
        QString name;
        double watts = 0;
    };
    // A lifetime counter: the energy (Wh) of a power channel or the charge (Ah) of a current
    // channel, "in" or "out" for one counted both ways.
    struct Counter {
        bool energy = true;
        int number = 1;
        QString direction; // empty, "in" or "out"
        double total = 0;  // Wh or Ah
    };
    struct Alarm {
        int channel = 0; // 0: no frame
        QString kind;    // "low", "high", "no frame"
    };

    Link link = Link::Disconnected;
    quint64 framesReceived = 0;
    std::optional<double> lastFrameAgeSeconds; // nothing before the first frame
    std::vector<Channel> channels;             // enabled channels that have a value
    std::vector<bool> relays;                  // index 0 is relay 1
    std::vector<QString> relaySources;         // "alarm", "override" or "schedule", as relays
    std::vector<Power> power;                  // power channels with a reading
    std::vector<Counter> counters;
    std::vector<Alarm> alarms; // the active ones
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
