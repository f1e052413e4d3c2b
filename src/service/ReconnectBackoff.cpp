#include "service/ReconnectBackoff.h"

#include <algorithm>

namespace vora {

ReconnectBackoff::Duration ReconnectBackoff::pending() const {
    // 2^6 s already passes the cap: no need to shift further.
    return std::min(kMax, kFirst * (1 << std::min(failures_, 6)));
}

ReconnectBackoff::Duration ReconnectBackoff::nextDelay(Duration now) {
    if (connected_ && now - connectedSince_ >= kStableAfter)
        failures_ = 0;
    connected_ = false;
    const Duration delay = pending();
    failures_ = std::min(failures_ + 1, 6);
    return delay;
}

void ReconnectBackoff::connected(Duration now) {
    connected_ = true;
    connectedSince_ = now;
}

} // namespace vora
