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

StatusTexts statusTexts(const StatusSnapshot& s, const RegionalFormat& regional);

} // namespace vora
