/*
 * Tests EnergyTracker, which counts watt-hours for each configured voltage and current pair and
 * ampere-hours for each counted current channel. Each test configures a tracker, feeds it
 * timestamped channel values, and then reads power, today's and lifetime totals, per-minute
 * increments and gaps. The last test checks that recountEnergy over the stored samples reproduces
 * the live tracker's increments and gaps. settings() gives every test the same pairs and charges.
 * byMinute sums increments by counter, minute and direction, so two lists that split a minute
 * differently still compare equal.
 */
#include "channels/EnergyTracker.h"
#include "support/SampleSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

using namespace vora;
using Kind = EnergyCounterId::Kind;
using Direction = EnergyCounter::Direction;

namespace {

// Time zone shared by every tracker and recount here; the test dates and the minute keys of the
// increments are taken in it.
const QTimeZone kBerlin("Europe/Berlin");

// Power1 = channel 1 x channel 4, Power2 = channel 2 x channel 3; charge of 3 (signed) and 4.
EnergySettings settings() {
    EnergySettings s;
    s.power[0] = {1, 4, QStringLiteral("Panels")};
    s.power[1] = {2, 3, QStringLiteral("Battery")};
    // Charge entries are indexed by channel minus one, so index 2 is channel 3. The test reads the
    // second flag back through isSigned.
    s.charge[2] = {true, true};
    s.charge[3] = {true, false};
    return s;
}

EnergyChannelValues values(double v1, double v2, double a3, double a4) {
    EnergyChannelValues v;
    // Channels 5 to 9 read as absent, so no configured pair or charge sees a value on them.
    v.fill(kNoValue);
    v[0] = v1;
    v[1] = v2;
    v[2] = a3;
    v[3] = a4;
    return v;
}

using Key = std::tuple<int, int, qint64, int>; // kind, number, minute, direction
std::map<Key, double> byMinute(const std::vector<EnergyIncrement>& increments) {
    std::map<Key, double> m;
    for (const EnergyIncrement& i : increments)
        m[{int(i.counter.kind), i.counter.number, i.minuteMs, int(i.direction)}] += i.amount;
    return m;
}

TEST(EnergyTracker, PowerIsVoltageTimesCurrentAndCountsWattHoursAndAmpereHours) {
    EnergyTracker t(kBerlin);
    // configure returns the list of refused definitions; an empty list means all four counters are
    // accepted.
    EXPECT_TRUE(t.configure(settings(), test::voltageAndAmpereUnits()).isEmpty());
    EXPECT_EQ(t.counters(), (QList<EnergyCounterId>{
                                {Kind::Energy, 1}, {Kind::Energy, 2}, {Kind::Charge, 3}, {Kind::Charge, 4}}));
    const QDateTime t0(QDate(2026, 6, 1), QTime(10, 0), kBerlin);
    // 3601 samples span exactly 3600 seconds, one hour, so the totals equal the power or current
    // in W or A.
    for (int s = 0; s <= 3600; ++s)
        t.addSample(t0.addSecs(s), values(50, 12.5, -8, 20));
    // Channel 1 times channel 4: 50 V × 20 A = 1000 W.
    EXPECT_DOUBLE_EQ(*t.powerWatts(1), 1000);
    // Channel 2 times channel 3: 12.5 V × -8 A = -100 W.
    EXPECT_DOUBLE_EQ(*t.powerWatts(2), -100);
    // No Power3 is defined, so there is no value.
    EXPECT_FALSE(t.powerWatts(3));
    EXPECT_NEAR(t.lifetime({Kind::Energy, 1}).in, 1000, 1e-6);
    EXPECT_NEAR(t.today({Kind::Energy, 1}, QDate(2026, 6, 1)).in, 1000, 1e-6);
    EXPECT_EQ(t.lifetime({Kind::Energy, 2}).in, 0) << "energy counts what flows into the load only";
    EXPECT_NEAR(t.lifetime({Kind::Charge, 4}).in, 20, 1e-9);
    // The signed channel 3 carries -8 A for an hour, which counts as 8 Ah out rather than as a
    // negative amount in.
    EXPECT_NEAR(t.lifetime({Kind::Charge, 3}).out, 8, 1e-9);
    EXPECT_TRUE(t.isSigned({Kind::Charge, 3}));
    EXPECT_FALSE(t.isSigned({Kind::Charge, 4}));

    // One increment per counter, minute and direction: 60 minutes for each of three counters.
    const auto increments = t.takeIncrements();
    // Energy 1 in, Charge 3 out and Charge 4 in each give 60 minutes. The negative Energy 2 gives
    // no increments.
    EXPECT_EQ(increments.size(), 3u * 60);
    // takeIncrements drains what it returns, so a second call is empty.
    EXPECT_TRUE(t.takeIncrements().empty());
    EXPECT_TRUE(t.takeGaps().empty());
}

TEST(EnergyTracker, PairsThatDoNotQualifyAndAbsentValuesCountNothing) {
    EnergyTracker t(kBerlin);
    EnergySettings s = settings();
    // Channel 4 is in amperes and channel 1 in volts, so this pair fails the unit check.
    s.power[2] = {4, 1, QString()}; // voltage and current swapped
    s.charge[0].count = true;       // a Voltage channel
    // Two problems come back, one for each refused definition.
    EXPECT_EQ(t.configure(s, test::voltageAndAmpereUnits()).size(), 2);
    EXPECT_FALSE(t.counts({Kind::Energy, 3}));
    EXPECT_FALSE(t.counts({Kind::Charge, 1}));

    // Channel 4 switched off for a while: no power, and nothing counted across the hole.
    const QDateTime t0(QDate(2026, 6, 1), QTime(10, 0), kBerlin);
    t.addSample(t0, values(50, 12, 0, 36));
    t.addSample(t0.addSecs(1), values(50, 12, 0, kNoValue));
    // With channel 4 absent there is no current, so Power1 has no value.
    EXPECT_FALSE(t.powerWatts(1));
    t.addSample(t0.addSecs(2), values(50, 12, 0, 36));
    t.addSample(t0.addSecs(3), values(50, 12, 0, 36));
    // Only the interval from second 2 to second 3 has both ends: 50 V × 36 A = 1800 W for 1/3600 h
    // gives 0.5 Wh. Both intervals that touch the absent sample are skipped.
    EXPECT_NEAR(t.lifetime({Kind::Energy, 1}).in, 0.5, 1e-9); // 1800 W for one second
    EXPECT_TRUE(t.takeGaps().empty()) << "a switched-off channel is not a gap";
}

TEST(EnergyTracker, AHoleIsReportedOnceAndNotCounted) {
    EnergyTracker t(kBerlin);
    t.configure(settings(), test::voltageAndAmpereUnits());
    const QDateTime t0(QDate(2026, 6, 1), QTime(10, 0), kBerlin);
    t.addSample(t0, values(50, 12, 1, 36));
    t.addSample(t0.addSecs(300), values(50, 12, 1, 36));
    // The gap runs from the last sample before the hole to the first one after it, and it is
    // handed over once.
    EXPECT_EQ(t.takeGaps(), (std::vector<EnergyGap>{{t0, t0.addSecs(300)}}));
    // The 300 seconds across the gap add nothing to any counter.
    EXPECT_EQ(t.lifetime({Kind::Energy, 1}).in, 0);
    EXPECT_TRUE(t.takeIncrements().empty());
}

TEST(EnergyTracker, RestoredTotalsContinueAndRedefiningKeepsRemainingCounters) {
    EnergyTracker t(kBerlin);
    t.configure(settings(), test::voltageAndAmpereUnits());
    const QDate day(2026, 6, 1);
    // The restored values continue from here: today's 250 Wh and lifetime 9000 Wh, with nothing
    // out.
    t.restore({Kind::Energy, 1}, day, {250, 0}, {9000, 0});
    const QDateTime t0(QDate(2026, 6, 1), QTime(10, 0), kBerlin);
    t.addSample(t0, values(50, 12, 1, 36));
    // 1800 W for 10 s gives 1800 × 10 / 3600 = 5 Wh, so the totals become 255 and 9005.
    t.addSample(t0.addSecs(10), values(50, 12, 1, 36)); // 5 Wh
    EXPECT_NEAR(t.today({Kind::Energy, 1}, day).in, 255, 1e-9);
    EXPECT_NEAR(t.lifetime({Kind::Energy, 1}).in, 9005, 1e-9);

    // Power2 and the charge of 4 go away: what they counted is still handed over.
    EnergySettings fewer = settings();
    fewer.power[1] = {};
    fewer.charge[3] = {};
    // Reconfiguring drops Power2 and the charge of channel 4 but keeps Energy 1's total.
    t.configure(fewer, test::voltageAndAmpereUnits());
    EXPECT_FALSE(t.counts({Kind::Charge, 4}));
    EXPECT_NEAR(t.lifetime({Kind::Energy, 1}).in, 9005, 1e-9);
    const auto counted = byMinute(t.takeIncrements());
    // Channel 4 counted 36 A for 10 s, that is 36 × 10 / 3600 = 0.1 Ah. It falls in the minute t0,
    // which is the start of a minute.
    EXPECT_NEAR((counted.at({int(Kind::Charge), 4, t0.toMSecsSinceEpoch(), int(Direction::In)})), 0.1, 1e-9);
    // The next sample starts a new interval.
    t.addSample(t0.addSecs(11), values(50, 12, 1, 36));
    // The interval from second 10 to second 11 is not counted, because configure did not keep the
    // last sample.
    EXPECT_NEAR(t.lifetime({Kind::Energy, 1}).in, 9005, 1e-9);
}

TEST(EnergyTracker, RecountFromRawSamplesEqualsTheLiveCount) {
    // Two hours across midnight at one sample a second: currents change sign, a channel drops
    // out, and a 5-minute hole; the live tracker hands over its increments every second.
    std::vector<EnergySample> samples;
    // 7200 seconds from 23:00 on 24 October run past midnight into 25 October.
    const QDateTime start(QDate(2026, 10, 24), QTime(23, 0, 0), kBerlin);
    for (int s = 0; s < 7200; ++s) {
        // Seconds 3000 to 3299 are missing, which makes the 5-minute hole.
        if (s >= 3000 && s < 3300)
            continue;
        // x grows by 1 every 600 seconds, so the sines and cosines change slowly against the
        // one-second step.
        const double x = s / 600.0;
        EnergyChannelValues v = values(48 + std::sin(x), 24 + std::cos(x), std::round(30 * std::sin(x / 3)),
                                       s % 997 == 0 ? kNoValue : std::round(40 + 10 * std::cos(x / 2)));
        samples.push_back({start.addSecs(s), v});
    }
    EnergyTracker live(kBerlin);
    live.configure(settings(), test::voltageAndAmpereUnits());
    std::vector<EnergyIncrement> liveIncrements;
    std::vector<EnergyGap> liveGaps;
    for (const EnergySample& s : samples) {
        live.addSample(s.time, s.values);
        for (const auto& i : live.takeIncrements())
            liveIncrements.push_back(i);
        for (const auto& g : live.takeGaps())
            liveGaps.push_back(g);
    }
    std::vector<EnergyGap> gaps;
    const auto recounted = recountEnergy(settings(), test::voltageAndAmpereUnits(), samples, kBerlin, &gaps);
    EXPECT_EQ(gaps, liveGaps);
    // The last sample before the hole is at second 2999 and the first after it at 3300.
    EXPECT_EQ(gaps, (std::vector<EnergyGap>{{start.addSecs(2999), start.addSecs(3300)}}));

    const auto a = byMinute(liveIncrements);
    const auto b = byMinute(recounted);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [key, amount] : a)
        EXPECT_NEAR(b.at(key), amount, 1e-9 * std::max(1.0, amount));
    // Both directions of the signed counter appear, and the recount's sums are the lifetimes.
    double in3 = 0, out3 = 0;
    // Sums both directions of the signed Charge 3 over all minutes of the recount.
    for (const auto& [key, amount] : b)
        if (std::get<0>(key) == int(Kind::Charge) && std::get<1>(key) == 3)
            (std::get<3>(key) == int(Direction::In) ? in3 : out3) += amount;
    EXPECT_GT(in3, 0);
    EXPECT_GT(out3, 0);
    EXPECT_NEAR(in3, live.lifetime({Kind::Charge, 3}).in, 1e-9);
    EXPECT_NEAR(out3, live.lifetime({Kind::Charge, 3}).out, 1e-9);
}

} // namespace
