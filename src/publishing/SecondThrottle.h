#pragma once

#include "publishing/MqttMessages.h"

#include <vector>

namespace vora {

// At most one state per channel and second of frame time, the last frame of the second winning:
// a frame is held until a frame of a later second arrives or the second is flushed.
class SecondThrottle {
public:
    struct Ready {
        int channel = 0; // 1..9
        ChannelState state;
        QDateTime time;
    };

    // Holds the channel's frame; a held frame of an earlier second is moved to `out` first.
    void offer(int channel, const ChannelState& state, const QDateTime& time, qint64 second,
               std::vector<Ready>& out);
    // Moves every held frame of a second before `second` to `out`.
    void flushBefore(qint64 second, std::vector<Ready>& out);
    void clear();
    bool empty() const;

private:
    struct Held {
        bool valid = false;
        qint64 second = 0;
        ChannelState state;
        QDateTime time;
    };
    std::array<Held, kPublishedChannels> held_;
};

} // namespace vora
