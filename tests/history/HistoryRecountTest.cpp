/*
 * Checks that recounting energy from the stored history gives what a live count with the recount's
 * definitions would have stored. The parameterized test records two hours of samples through a
 * recorder, together with a live tracker's increments. It builds a reference with recountEnergy
 * over the same samples, recounts a range from the file, and checks three things. Only the
 * counters the recount defines change, and only within the whole minutes of the range. The
 * reported before and after totals match. The day's bars agree with the stored minutes. Other
 * tests cover an empty range, a recount stopped by its progress callback, and a link drop.
 */
#include "HistoryRig.h"

#include "history/HistoryEnergy.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <thread>

namespace vora {
namespace {

using Dir = EnergyCounter::Direction;
using Kind = EnergyCounterId::Kind;
using MinuteKey = std::tuple<int, int, int, qint64>; // kind, number, direction, minute

const QTimeZone kBerlin("Europe/Berlin");
// Two hours across the night Berlin moves to summer time (01:00 UTC).
const qint64 kStart = QDateTime(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC).toSecsSinceEpoch();
constexpr qint64 kSeconds = 7200;
// A hole longer than the longest interval counted: it is reported, not counted.
constexpr qint64 kHoleFrom = 3000, kHoleTo = 3030;

// Every channel's unit is named Voltage except index 1, which gets the ampere unit.
ChannelUnitNames units() {
    ChannelUnitNames u;
    u.fill(QStringLiteral("Voltage"));
    u[1] = kAmpereUnit;
    return u;
}

// The flags turn the power definition and the enabled state of the charge entry on or off, so
// cases can add or drop a counter between the live count and the recount.
EnergySettings settings(bool power, bool charge) {
    EnergySettings s;
    if (power)
        s.power[0] = {1, 2, QStringLiteral("Panel")};
    s.charge[1] = {charge, true};
    return s;
}

// Channel 1 a battery voltage, channel 2 a current flowing both ways; values a float holds exactly
// (the history keeps single precision).
EnergyChannelValues valuesAt(qint64 second) {
    EnergyChannelValues v;
    v.fill(kNoValue);
    // Example: a remainder of 0 gives 12.0 and a remainder of 15 gives 12.9375. The current runs
    // from -1.0 (remainder 0) to 1.875 (remainder 23), so it changes direction over time.
    v[0] = 12.0 + static_cast<double>((second * 7) % 16) / 16.0;
    v[1] = static_cast<double>((second * 5) % 24 - 8) / 8.0;
    return v;
}

bool inHole(qint64 i) {
    return i >= kHoleFrom && i < kHoleTo;
}

// Sums the amounts that share a key. The comparisons then do not depend on how the increments were
// split into pieces.
std::map<MinuteKey, double> keyed(const std::vector<EnergyIncrement>& v) {
    std::map<MinuteKey, double> m;
    for (const EnergyIncrement& i : v)
        m[{energyKindCode(i.counter.kind), i.counter.number, energyDirectionCode(i.direction), i.minuteMs}] +=
            i.amount;
    return m;
}

// Reads every counter from time 0 to a minute past the recorded end, in milliseconds.
std::map<MinuteKey, double> stored(const QString& path) {
    HistoryReader r(path);
    std::vector<EnergyIncrement> all;
    for (const EnergyCounterId& id : r.energyCounters())
        for (const EnergyIncrement& i : r.energyMinutes(id, 0, (kStart + kSeconds + 60) * 1000))
            all.push_back(i);
    return keyed(all);
}

struct RecountCase {
    const char* name;
    EnergySettings live;
    EnergySettings recount;
    qint64 from; // seconds after the start
    qint64 to;
};

// 617 is not on a minute boundary, so the range start gets floored. AllOfIt reaches 10 minutes
// past both ends and is clamped to the samples. The last two cases add, then drop, a counter
// between the live count and the recount.
const RecountCase kCases[] = {
    {"SameDefinitionsGiveBackTheLiveCount", settings(true, true), settings(true, true), 617, 6000},
    {"AllOfIt", settings(true, true), settings(true, true), -600, kSeconds + 600},
    {"ANewCounterIsCountedWithinTheRangeOnly", settings(true, false), settings(true, true), 1200, 4800},
    {"ADroppedCounterKeepsWhatItCounted", settings(true, true), settings(false, true), 1200, 4800},
};

class RecountTest : public ::testing::TestWithParam<RecountCase> {};

TEST_P(RecountTest, EqualsALiveCountWithTheSameDefinitions) {
    const RecountCase& c = GetParam();
    const auto dir = test::memoryTempDir();
    HistoryRecorder::Options o;
    o.path = dir->path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder rec(o);

    // The live count: samples to the tracker and the history each second, increments after them.
    EnergyTracker live(kBerlin);
    // Configuration must report nothing for these settings, or the live count would not be a fair
    // reference.
    ASSERT_TRUE(live.configure(c.live, units()).isEmpty());
    for (qint64 i = 0; i < kSeconds; ++i) {
        if (inHole(i))
            continue;
        const qint64 s = kStart + i;
        const EnergyChannelValues v = valuesAt(s);
        live.addSampleAt(s * 1000, v);
        FrameSamples frame;
        for (int ch = 1; ch <= 2; ++ch)
            frame[ch - 1] = HistorySample{static_cast<float>(v[ch - 1]), 0, QStringLiteral("u"),
                                          QStringLiteral("Ch%1").arg(ch)};
        rec.onFrame(s * 1000, 3600, frame);
        // Increments go to the recorder after each second's frame.
        rec.recordEnergy(live.takeIncrements());
        // The queue holds an hour; a real second lasts longer than this loop's.
        if (i % 1800 == 1799) {
            ASSERT_TRUE(rec.flush());
        }
    }
    // Collects whatever increments the tracker still holds after the last sample.
    rec.recordEnergy(live.takeIncrements());
    ASSERT_EQ(rec.droppedSeconds(), 0);
    ASSERT_TRUE(rec.flush());
    const std::map<MinuteKey, double> before = stored(o.path);
    ASSERT_FALSE(before.empty());

    // What a live count with the recount's definitions would have stored.
    std::vector<EnergySample> samples;
    for (qint64 i = 0; i < kSeconds; ++i)
        if (!inHole(i))
            samples.push_back({QDateTime::fromSecsSinceEpoch(kStart + i, Qt::UTC), valuesAt(kStart + i)});
    std::vector<EnergyGap> gaps;
    const std::map<MinuteKey, double> reference =
        keyed(recountEnergy(c.recount, units(), samples, kBerlin, &gaps));
    // The hole is the only gap in the reference.
    ASSERT_EQ(gaps.size(), 1u);

    const QDateTime from = QDateTime::fromSecsSinceEpoch(kStart + c.from, Qt::UTC);
    const QDateTime to = QDateTime::fromSecsSinceEpoch(kStart + c.to, Qt::UTC);
    const std::shared_ptr<EnergyRecountTask> task =
        rec.recountEnergyFromHistory(from, to, c.recount, units(), kBerlin);
    ASSERT_EQ(task->result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const EnergyRecount result = task->result.get();
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    ASSERT_FALSE(result.cancelled);

    // Whole minutes within the stored samples.
    const qint64 fromMs = std::max(kStart * 1000, (kStart + c.from) / 60 * 60000);
    const qint64 toMs = std::min((kStart + kSeconds) * 1000, ((kStart + c.to + 59) / 60) * 60000);
    EXPECT_EQ(result.from.toMSecsSinceEpoch(), fromMs);
    EXPECT_EQ(result.to.toMSecsSinceEpoch(), toMs);
    // Every case's range contains the whole hole, so its 30 seconds are subtracted.
    EXPECT_EQ(result.samples, (toMs - fromMs) / 1000 - (kHoleTo - kHoleFrom));
    EXPECT_EQ(result.gaps.size(), 1u);

    // Within the range the counters the recount defines hold what its count gives; everything
    // else is as the live count stored it.
    EnergyTracker probe(kBerlin);
    probe.configure(c.recount, units());
    auto recounted = [&](const MinuteKey& k) {
        // Kind code 0 is Energy, and any other code is Charge.
        const EnergyCounterId id{std::get<0>(k) == 0 ? Kind::Energy : Kind::Charge, std::get<1>(k)};
        return probe.counts(id) && std::get<3>(k) >= fromMs && std::get<3>(k) < toMs;
    };
    std::map<MinuteKey, double> expected;
    // Expected minutes are the live minutes outside the recount, plus the reference minutes inside
    // it.
    for (const auto& [k, v] : before)
        if (!recounted(k))
            expected[k] = v;
    for (const auto& [k, v] : reference)
        if (recounted(k))
            expected[k] += v;
    const std::map<MinuteKey, double> after = stored(o.path);
    // Both maps are ordered by key, so they are walked in step.
    ASSERT_EQ(after.size(), expected.size());
    auto e = expected.cbegin();
    for (auto a = after.cbegin(); a != after.cend(); ++a, ++e) {
        ASSERT_EQ(a->first, e->first);
        ASSERT_NEAR(a->second, e->second, 1e-9) << "minute " << std::get<3>(a->first);
    }
    // The result tells the totals of the range before and after.
    for (const EnergyRecountChange& ch : result.changes) {
        double was = 0, now = 0;
        for (const auto& [k, v] : before)
            if (std::get<0>(k) == energyKindCode(ch.counter.kind) && std::get<1>(k) == ch.counter.number &&
                std::get<2>(k) == energyDirectionCode(ch.direction) && recounted(k))
                was += v;
        for (const auto& [k, v] : expected)
            if (std::get<0>(k) == energyKindCode(ch.counter.kind) && std::get<1>(k) == ch.counter.number &&
                std::get<2>(k) == energyDirectionCode(ch.direction) && recounted(k))
                now += v;
        EXPECT_NEAR(ch.before, was, 1e-9);
        EXPECT_NEAR(ch.after, now, 1e-9);
    }
    // The bars read the quarters, which were summed again.
    HistoryReader r(o.path);
    // Every recorded second lies on 29 March in Berlin, so the day total must equal all stored
    // minutes of kind code 1 and direction code 0.
    const EnergyBars day = r.energyBars({{Kind::Charge, 2}, EnergySpan::Day, {2026, 3, 29}}, kBerlin);
    double minutes = 0;
    for (const auto& [k, v] : after)
        if (std::get<0>(k) == 1 && std::get<2>(k) == 0)
            minutes += v;
    EXPECT_NEAR(day.total.in, minutes, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(History, RecountTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecountTest, StoppedOrEmptyRecountChangesNothing) {
    const auto dir = test::memoryTempDir();
    HistoryRecorder::Options o;
    o.path = dir->path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder rec(o);
    // A single stored increment is written before the frames. Both later recounts must leave it
    // exactly as it is.
    const EnergyIncrement stored{{Kind::Energy, 1}, kStart * 1000, Dir::In, 7.5};
    rec.recordEnergy({stored});
    for (qint64 s = kStart; s < kStart + 120; ++s)
        rec.onFrame(s * 1000, 3600, test::rigSamples(s));
    ASSERT_TRUE(rec.flush());

    // No samples in the range: nothing is counted and nothing replaced.
    const QDateTime far = QDateTime::fromSecsSinceEpoch(kStart - 86400, Qt::UTC);
    auto empty = rec.recountEnergyFromHistory(far, far.addSecs(3600), settings(true, true), units(), kBerlin);
    ASSERT_EQ(empty->result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const EnergyRecount none = empty->result.get();
    EXPECT_EQ(none.samples, 0);
    EXPECT_NE(none.summary(settings(true, true)).indexOf(QStringLiteral("no samples")), -1);

    // Stopped when asked: nothing is replaced.
    rec.flush();
    HistoryWriter w(o.path);
    w.open();
    std::vector<std::pair<qint64, qint64>> heard;
    const EnergyRecount stopped =
        recountEnergyFromHistory(w, QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC),
                                 QDateTime::fromSecsSinceEpoch(kStart + 120, Qt::UTC), settings(true, true),
                                 units(), kBerlin, [&](qint64 done, qint64 total) {
                                     heard.emplace_back(done, total);
                                     return false;
                                 });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(heard, (std::vector<std::pair<qint64, qint64>>{{0, 1}}));
    EXPECT_EQ(HistoryReader(o.path).energyMinutes({Kind::Energy, 1}, 0, (kStart + 120) * 1000),
              std::vector<EnergyIncrement>{stored});
}

TEST(RecountTest, ALinkThatWentDownStartsTheCountAfresh) {
    // Samples every second; the link drops between two of them and comes back at once. The live
    // count does not count across the drop, and neither does the recount.
    const auto dir = test::memoryTempDir();
    const QString path = dir->path() + QStringLiteral("/history.sqlite3");
    // The link goes down 400 ms, and comes back 200 ms, before the sample at the drop second. Both
    // events fall between that sample and the one before it.
    const qint64 drop = kStart + 300;
    {
        HistoryWriter w(path);
        w.open();
        for (qint64 s = kStart; s < kStart + 600; ++s) {
            const EnergyChannelValues v = valuesAt(s);
            FrameSamples f;
            for (int ch = 1; ch <= 2; ++ch)
                f[ch - 1] = HistorySample{static_cast<float>(v[ch - 1]), 0, QStringLiteral("u"), QString()};
            w.add(HistoryFrame{s, 3600, f});
        }
        w.addLinkEvent(drop * 1000 - 400, false);
        w.addLinkEvent(drop * 1000 - 200, true);
        w.commit();
    }
    EnergyTracker live(kBerlin);
    live.configure(settings(true, true), units());
    for (qint64 s = kStart; s < kStart + 600; ++s) {
        // The live reference is interrupted at the same place, so neither count bridges the drop.
        if (s == drop)
            live.interrupt();
        live.addSampleAt(s * 1000, valuesAt(s));
    }
    const std::map<MinuteKey, double> expected = keyed(live.takeIncrements());

    HistoryWriter w(path);
    w.open();
    const EnergyRecount r = recountEnergyFromHistory(w, QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC),
                                                     QDateTime::fromSecsSinceEpoch(kStart + 600, Qt::UTC),
                                                     settings(true, true), units(), kBerlin);
    // All 600 seconds are stored. This range has no hole.
    ASSERT_EQ(r.samples, 600);
    const std::map<MinuteKey, double> got = stored(path);
    ASSERT_EQ(got.size(), expected.size());
    for (auto g = got.cbegin(), e = expected.cbegin(); g != got.cend(); ++g, ++e) {
        ASSERT_EQ(g->first, e->first);
        EXPECT_NEAR(g->second, e->second, 1e-9) << "minute " << std::get<3>(g->first);
    }
}

} // namespace
} // namespace vora
