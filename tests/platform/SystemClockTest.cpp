#include "platform/Clock.h"
#include "support/LocalZone.h"

#include <gtest/gtest.h>

using namespace vora;

namespace {

// Waits (without a deadline: the wall clock always moves on) for the next millisecond.
void awaitNextMillisecond() {
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() == from) {
    }
}

} // namespace

// The system clock reads the wall clock as local time, a reading falls between the readings of
// Qt's own clock taken around it, and a reading in a later millisecond is in the zone the
// process is in by then (readings within one millisecond share one conversion).
TEST(SystemClock, ReadsLocalTimeAndFollowsTheZone) {
    const SystemClock clock;
    for (const char* zone : {"Europe/Berlin", "Asia/Tokyo", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        const test::LocalZone inZone(zone);
        awaitNextMillisecond();
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = clock.now();
        const QDateTime again = clock.now();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(now.timeSpec(), Qt::LocalTime);
        EXPECT_LE(before, now);
        EXPECT_LE(now, again);
        EXPECT_LE(again, after);
        EXPECT_EQ(now.offsetFromUtc(), before.offsetFromUtc());
        EXPECT_EQ(now.time().hour(), QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch()).time().hour());
    }
}
