#pragma once

#include "channels/ChannelCount.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace vora {

inline constexpr int kHistoryChannels = kChannelCount;
// How long a commit may wait before the history syncs it to the disk: what a power cut can take.
inline constexpr std::chrono::milliseconds kHistoryLogSyncInterval{5000};

// One channel's value in one frame, as the channel model shows it.
struct HistorySample {
    float value = 0.0f; // the display value (single precision)
    int unitIndex = 0;
    QString unitName;
    QString channelName;
};

using FrameSamples = std::array<std::optional<HistorySample>, kHistoryChannels>;

// One second's worth of a frame handed from the GUI thread to the history writer.
struct HistoryFrame {
    qint64 second = 0;    // UTC seconds since the epoch
    int utcOffset = 0;    // local offset from UTC at that moment, in seconds
    FrameSamples samples; // index 0 is channel 1
};

// A stored sample read back.
struct StoredSample {
    qint64 second = 0;
    float value = 0.0f;
    int utcOffset = 0;
};

// Minimum, maximum and mean of the samples of one minute or one hour.
struct SummaryPoint {
    qint64 second = 0; // start of the minute or hour, UTC
    int count = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
};

// A channel's name and unit from a moment on.
struct ChannelLabel {
    int channel = 1;
    qint64 since = 0; // UTC seconds
    QString name;
    int unitIndex = 0;
    QString unitName;
    bool operator==(const ChannelLabel&) const = default;
};

// Floor division that also holds for times before 1970.
inline qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace vora
