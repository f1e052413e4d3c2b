#pragma once

#include "platform/Clock.h"
#include "platform/LocalEpoch.h"

#include <utility>

namespace vora {

// A clock that shows the time the test sets and moves only when told.
class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0)))
        : now_(std::move(start)) {}
    QDateTime now() const override { return now_; }
    qint64 steadyMs() const override { return epoch_.msecs(now_); }
    void set(const QDateTime& t) { now_ = t; }
    void advanceSeconds(qint64 s) { now_ = now_.addSecs(s); }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
    mutable LocalEpoch epoch_;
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
