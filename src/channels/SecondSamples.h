#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace vora {

// What one enabled channel showed in the last frame of a second.
struct SecondSample {
    float value = 0;   // display value
    QString text;      // display text
    int unitIndex = 0; // index into the channel's units
    QString unitName;  // its caption ("Ampere", ...)
    QString name;      // the channel's name
    QDateTime time;    // when that frame arrived (local time with its UTC offset)
};

// One completed second: the last frame of the second per enabled channel that had one, and
// which channels were enabled when the second was handed on.
struct SecondSamples {
    qint64 second = 0; // seconds since the epoch (UTC)
    std::array<std::optional<SecondSample>, kChannelCount> channels;
    ChannelSet enabled;

    // The time of the latest frame in the second (invalid when no channel has one).
    QDateTime lastTime() const;
};

} // namespace vora
