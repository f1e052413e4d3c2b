/*
 * Tests the energy counter's arithmetic and bookkeeping: the trapezoid rule that splits the area
 * under two power readings into a positive and a negative part, and the counter that integrates
 * timestamped readings into watt-hour increments per minute, day and lifetime. The Rig captures
 * every increment and every reported gap through the counter's callbacks, so a test can check both
 * what was counted and what was refused. All times are built in one fixed time zone, so day
 * boundaries and daylight-saving changes are predictable.
 */
#include "channels/EnergyCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace vora;
using namespace std::chrono_literals;

namespace {

// Every local time below is read in this zone, and the counter is given the same zone, so its days
// follow these local dates.
const QTimeZone kBerlin("Europe/Berlin");

QDateTime berlin(int y, int m, int d, int h, int min, int s) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), kBerlin);
}

// Each row holds readings v0 and v1 across `hours`, with the expected area above zero (in) and
// below zero (out).
struct TrapezoidCase {
    const char* what;
    double v0, v1, hours;
    double in, out;
};

class TrapezoidTable : public ::testing::TestWithParam<TrapezoidCase> {};

TEST_P(TrapezoidTable, SplitsTheAreaAtZero) {
    const TrapezoidCase c = GetParam();
    const EnergyCounter::Totals t = trapezoid(c.v0, c.v1, c.hours);
    EXPECT_NEAR(t.in, c.in, 1e-12) << c.what;
    EXPECT_NEAR(t.out, c.out, 1e-12) << c.what;
}

// In the quarter-crossing row, -1 to 3 over 1 h crosses zero at 0.25 h, so out is 0.5 x 0.25 x 1 =
// 0.125 and in is 0.5 x 0.75 x 3 = 1.125.
INSTANTIATE_TEST_SUITE_P(Cases, TrapezoidTable,
                         ::testing::Values(TrapezoidCase{"constant", 100, 100, 1, 100, 0},
                                           TrapezoidCase{"ramp up", 0, 10, 2, 10, 0},
                                           TrapezoidCase{"negative constant", -4, -4, 0.5, 0, 2},
                                           TrapezoidCase{"crossing halfway", 10, -10, 1, 2.5, 2.5},
                                           TrapezoidCase{"crossing at a quarter", -1, 3, 1, 1.125, 0.125},
                                           TrapezoidCase{"no time", 5, 5, 0, 0, 0}));

struct Counted {
    std::vector<EnergyCounter::Increment> increments;
    std::vector<std::pair<QDateTime, QDateTime>> gaps;
    double sum(EnergyCounter::Direction d = EnergyCounter::Direction::In) const {
        double s = 0;
        for (const auto& i : increments)
            if (i.direction == d)
                s += i.amount;
        return s;
    }
};

struct Rig {
    // The default gap limit is 10 s, and the callbacks registered here record everything the
    // counter reports into `seen`.
    explicit Rig(std::chrono::milliseconds gap = 10s)
        : counter(gap, kBerlin) {
        counter.onIncrement([this](const EnergyCounter::Increment& i) { seen.increments.push_back(i); });
        counter.onGap([this](const QDateTime& a, const QDateTime& b) { seen.gaps.emplace_back(a, b); });
    }
    EnergyCounter counter;
    Counted seen;
};

TEST(EnergyCounter, GapsLongerThanTheLimitAreReportedAndNotCounted) {
    struct Case {
        const char* what;
        int stepSeconds;
        int maxGapSeconds;
        bool counted;
    };
    // A step equal to the limit still counts, while one second more is refused and reported as a
    // single gap instead.
    const Case cases[] = {{"one second", 1, 10, true},
                          {"exactly the limit", 10, 10, true},
                          {"one past the limit", 11, 10, false},
                          {"five minutes", 300, 10, false},
                          {"five minutes with a wide limit", 300, 600, true}};
    for (const Case& c : cases) {
        Rig rig(std::chrono::seconds(c.maxGapSeconds));
        const QDateTime t0 = berlin(2026, 6, 1, 12, 0, 0);
        rig.counter.add(t0, 1000);
        rig.counter.add(t0.addSecs(c.stepSeconds), 1000);
        // Watts times seconds divided by 3600 gives watt-hours, so 1000 W for 10 s is about 2.78
        // Wh.
        const double expected = c.counted ? 1000.0 * c.stepSeconds / 3600 : 0;
        EXPECT_NEAR(rig.counter.lifetime().in, expected, 1e-9) << c.what;
        EXPECT_EQ(rig.seen.gaps.size(), c.counted ? 0u : 1u) << c.what;
    }
}

TEST(EnergyCounter, IncrementsFallIntoTheMinutesTheyFlowedIn) {
    Rig rig;
    const QDateTime t0 = berlin(2026, 6, 1, 12, 0, 55);
    rig.counter.add(t0, 3600);
    rig.counter.add(t0.addSecs(10), 3600); // 5 s in 12:00, 5 s in 12:01
    // An interval that crosses a minute boundary is split into one increment per minute, each
    // stamped with its minute's start in UTC.
    ASSERT_EQ(rig.seen.increments.size(), 2u);
    EXPECT_EQ(rig.seen.increments[0].minute, berlin(2026, 6, 1, 12, 0, 0).toUTC());
    EXPECT_EQ(rig.seen.increments[1].minute, berlin(2026, 6, 1, 12, 1, 0).toUTC());
    EXPECT_NEAR(rig.seen.increments[0].amount, 5, 1e-9);
    EXPECT_NEAR(rig.seen.increments[1].amount, 5, 1e-9);
}

TEST(EnergyCounter, SignedCountingKeepsInAndOutApart) {
    Rig rig;
    rig.counter.setSigned(true);
    const QDateTime t0 = berlin(2026, 6, 1, 12, 0, 0);
    rig.counter.add(t0, 3600);
    rig.counter.add(t0.addSecs(2), -3600); // 0.5 Wh in, 0.5 Wh out
    rig.counter.add(t0.addSecs(4), -3600); // 2 Wh out
    // Between 3600 W and -3600 W over 2 s the line crosses zero after 1 s, giving 0.5 Wh each way;
    // the constant -3600 W for the next 2 s adds 2 Wh out.
    EXPECT_NEAR(rig.counter.lifetime().in, 0.5, 1e-9);
    EXPECT_NEAR(rig.counter.lifetime().out, 2.5, 1e-9);

    // Without setSigned the negative part of the same interval is dropped: in still gets 0.5 Wh
    // and out stays 0.
    Rig unsignedRig;
    unsignedRig.counter.add(t0, 3600);
    unsignedRig.counter.add(t0.addSecs(2), -3600);
    EXPECT_NEAR(unsignedRig.counter.lifetime().in, 0.5, 1e-9);
    EXPECT_EQ(unsignedRig.counter.lifetime().out, 0);
}

TEST(EnergyCounter, DayTotalsFollowLocalDaysIncludingDaylightSavingChanges) {
    struct Case {
        const char* what;
        QDate day;
        double hours;
    };
    // 2026 in Berlin: summer time starts on 29 March, ends on 25 October.
    const Case cases[] = {{"ordinary day", QDate(2026, 6, 1), 24},
                          {"spring forward", QDate(2026, 3, 29), 23},
                          {"fall back", QDate(2026, 10, 25), 25}};
    for (const Case& c : cases) {
        Rig rig;
        // A constant 3600 W from 23:59:50 the evening before to 00:00:10 the day after, every 5 s.
        QDateTime t = QDateTime(c.day.addDays(-1), QTime(23, 59, 50), kBerlin);
        const QDateTime end = QDateTime(c.day.addDays(1), QTime(0, 0, 10), kBerlin);
        std::map<QDate, double> perDay;
        rig.counter.onIncrement([&](const EnergyCounter::Increment& i) {
            // Each increment is booked to the local date of its minute, so a day's sum reflects
            // its real length in hours.
            perDay[i.minute.toTimeZone(kBerlin).date()] += i.amount;
        });
        while (t <= end) {
            rig.counter.add(t, 3600);
            t = t.addSecs(5);
        }
        EXPECT_NEAR(perDay[c.day], 3600 * c.hours, 1e-6) << c.what;
        EXPECT_NEAR(perDay[c.day.addDays(-1)], 10, 1e-6) << c.what;
        // today() returns the running day's total, here the 10 s past midnight, and 0 for a day
        // that is already over.
        EXPECT_NEAR(rig.counter.today(c.day.addDays(1)).in, 10, 1e-6) << c.what;
        EXPECT_EQ(rig.counter.today(c.day).in, 0) << c.what << ": the day is over";
    }
}

TEST(EnergyCounter, InterruptionsAndClockStepsCountNothingAndLifetimeNeverDecreases) {
    Rig rig;
    const QDateTime t0 = berlin(2026, 6, 1, 12, 0, 0);
    rig.counter.add(t0, 3600);
    rig.counter.add(t0.addSecs(1), 3600);
    const double afterOne = rig.counter.lifetime().in;
    // interrupt() drops the held reading, so the next add starts a new interval and counts
    // nothing.
    rig.counter.interrupt();
    rig.counter.add(t0.addSecs(2), 3600);
    EXPECT_EQ(rig.counter.lifetime().in, afterOne);
    rig.counter.add(t0.addSecs(-100), 3600); // clock set back: restarts there
    rig.counter.add(t0.addSecs(-99), std::nan(""));
    rig.counter.add(t0.addSecs(-98), 3600);
    // The NaN reading lets neither interval next to it count, so the span from -100 to -98 adds
    // nothing.
    EXPECT_EQ(rig.counter.lifetime().in, afterOne);
    // A restored lifetime below the current one is ignored, while a higher one replaces it.
    rig.counter.restore(t0.date(), {}, EnergyCounter::Totals{0.1, 0});
    EXPECT_EQ(rig.counter.lifetime().in, afterOne) << "a restore never lowers the lifetime total";
    rig.counter.restore(t0.date(), {}, EnergyCounter::Totals{500, 0});
    EXPECT_EQ(rig.counter.lifetime().in, 500);
}

} // namespace
