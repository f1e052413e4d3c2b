#pragma once

#include <QDateTime>

#include <chrono>

namespace vora {

// The wall clock, behind an interface so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that never steps back, for rates and intervals. A clock set by
    // hand moves it as it moves its time.
    virtual qint64 steadyMs() const { return now().toMSecsSinceEpoch(); }
};

class SystemClock : public Clock {
public:
    // The current local time. Readings within one millisecond (one frame's or one second's
    // handling) share one conversion: each costs the C library a look at the zone file.
    QDateTime now() const override;
    qint64 steadyMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace vora
