#pragma once

#include <chrono>

namespace vora {

// When the service tries the device again: 1 s after the first failure, doubling up to a minute,
// and back to 1 s once a connection has lasted a minute. It never gives up. Pure: the caller
// passes the times (any monotonic clock), so a day of failures is tested in no time.
class ReconnectBackoff {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration kFirst{1000};
    static constexpr Duration kMax{60000};
    static constexpr Duration kStableAfter{60000};

    // An attempt failed or a connection ended at `now`: the wait before the next attempt.
    Duration nextDelay(Duration now);
    // A connection was established at `now`.
    void connected(Duration now);
    // The wait the next failure would get (for the status line).
    Duration pending() const;

private:
    int failures_ = 0;
    bool connected_ = false;
    Duration connectedSince_{0};
};

} // namespace vora
