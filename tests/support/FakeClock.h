#pragma once

#include "platform/Clock.h"

#include <mutex>
#include <utility>

namespace vora {

// A clock that shows the time the test sets and moves only when told. A move adds to the instant
// and the reading is made from it when asked: a simulated day moves the clock every step, and
// Qt works a local time's instant out through the C library's mktime, which looks at the zone
// file each time.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0))) { set(start); }
    QDateTime now() const override {
        const std::lock_guard<std::mutex> lock(mutex_); // a reading may be made on any thread
        if (moved_) {
            now_.setMSecsSinceEpoch(instantMs_);
            moved_ = false;
        }
        return now_;
    }
    // The instant itself: no reading to make and convert back.
    qint64 steadyMs() const override {
        const std::lock_guard<std::mutex> lock(mutex_);
        return instantMs_;
    }
    void set(const QDateTime& t) {
        const std::lock_guard<std::mutex> lock(mutex_);
        now_ = t;
        instantMs_ = t.toMSecsSinceEpoch();
        moved_ = false;
    }
    void advanceSeconds(qint64 s) { advanceMs(s * 1000); }
    void advanceMs(qint64 ms) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!now_.isValid())
            return;
        instantMs_ += ms;
        moved_ = true;
    }

private:
    mutable QDateTime now_; // the reading, made again after a move
    qint64 instantMs_ = 0;  // milliseconds since the epoch
    mutable bool moved_ = false;
    mutable std::mutex mutex_;
};

// A clock that moves a millisecond at every reading, so a code path that reads it twice shows:
// at 23:59:59.999 a second reading falls into the next day.
class SteppingClock : public Clock {
public:
    explicit SteppingClock(QDateTime start)
        : t_(std::move(start)) {}
    QDateTime now() const override {
        ++reads;
        const QDateTime t = t_;
        t_ = t_.addMSecs(1);
        return t;
    }
    mutable int reads = 0;

private:
    mutable QDateTime t_;
};

} // namespace vora
