#pragma once

#include "link/LinkController.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace vora {

class RegionalFormat;

// Everything the status bar shows, as values.
struct StatusSnapshot {
    LinkController::State state = LinkController::State::Disconnected;
    QString host;
    int port = 0;
    double framesPerSecond = 0;
    std::optional<qint64> frameAgeMs; // nothing before the first frame
    std::optional<QDateTime> lostAt;  // a connection lost without the user's click
    std::optional<std::chrono::milliseconds> nextAttempt;
    int channelsRecording = 0;
    qint64 unsavedSamples = 0;
};

// The status bar's texts, one per field; `loss` is empty when there is nothing to tell.
struct StatusTexts {
    QString connection;
    QString frameRate;
    QString frameAge;
    QString loss;
    QString recording;
    QString unsaved;
};

// The texts of one snapshot, made afresh.
StatusTexts statusTexts(const StatusSnapshot& s, const RegionalFormat& regional);

// Makes the status texts of snapshot after snapshot, each text again only when what it shows
// changed: the bar is refreshed twice a second, and most of its texts stay for minutes.
class StatusTextMaker {
public:
    // The snapshot's texts, each as it would be made afresh.
    const StatusTexts& textsFor(const StatusSnapshot& s, const RegionalFormat& regional);

private:
    struct Connection {
        LinkController::State state;
        QString host;
        int port;
        bool operator==(const Connection&) const = default;
    };
    struct Loss {
        std::optional<QDateTime> lostAt;
        std::optional<qint64> attemptSeconds;
        bool connecting;
        QString timeFormat;
        bool operator==(const Loss&) const = default;
    };
    std::optional<Connection> connection_;
    std::optional<double> framesPerSecond_;
    std::optional<std::optional<qint64>> frameAgeSeconds_;
    std::optional<Loss> loss_;
    std::optional<int> channelsRecording_;
    std::optional<qint64> unsavedSamples_;
    StatusTexts texts_;
};

} // namespace vora
