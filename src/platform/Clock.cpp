#include "platform/Clock.h"

#include <limits>

namespace vora {

QDateTime SystemClock::now() const {
    // Reading the wall clock is cheap; converting it to local time is not. Per thread, so that
    // the history's and the broker's threads need no lock.
    thread_local qint64 lastMs = std::numeric_limits<qint64>::min();
    thread_local QDateTime last;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms != lastMs) {
        last = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
        lastMs = ms;
    }
    return last;
}

} // namespace vora
