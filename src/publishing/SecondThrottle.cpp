/*
 * Keeps one pending frame per published channel. offer replaces it and releases the previous frame
 * only when that frame belongs to an earlier second, and flushBefore releases every older frame,
 * so each second yields at most one state per channel.
 */
#include "publishing/SecondThrottle.h"

namespace vora {

void SecondThrottle::offer(int channel, const ChannelState& state, const QDateTime& time, qint64 second,
                           std::vector<Ready>& out) {
    if (channel < 1 || channel > kPublishedChannels)
        return;
    Held& h = held_[channel - 1];
    // Within the same second the older frame is only overwritten: frames for second 10 arriving at
    // 10.2 s and 10.7 s leave just the 10.7 s one.
    if (h.valid && h.second < second)
        out.push_back({channel, std::move(h.state), std::move(h.time)});
    // A frame from an earlier second than the held one (the clock stepped back) replaces it too.
    h.valid = true;
    h.second = second;
    h.state = state;
    h.time = time;
}

void SecondThrottle::flushBefore(qint64 second, std::vector<Ready>& out) {
    for (int i = 0; i < kPublishedChannels; ++i) {
        Held& h = held_[i];
        if (h.valid && h.second < second) {
            out.push_back({i + 1, std::move(h.state), std::move(h.time)});
            h.valid = false;
        }
    }
}

void SecondThrottle::clear() {
    for (Held& h : held_)
        h.valid = false;
}

bool SecondThrottle::empty() const {
    for (const Held& h : held_)
        if (h.valid)
            return false;
    return true;
}

} // namespace vora
