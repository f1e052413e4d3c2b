/*
 * Drives AlarmEvaluator with timed samples and frames, captures every emitted AlarmEvent through
 * onEvent into a Recorder, and queries isActive, active() and relayHolds(). The settings array
 * counts channels from 0 while evaluator calls count from 1, so settings.channels[4] governs
 * channel 5. Delays are measured in elapsed time from the sample timestamps. A parameterised table
 * covers thresholds, hysteresis and delays, and separate tests cover a clock set back, the
 * no-frame alarm, changed settings, frames, closed connections and relay holds.
 */
#include "channels/AlarmEvaluator.h"
#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

using namespace vora;

namespace {

// A fixed UTC start keeps event times independent of the local zone; at() truncates to whole
// milliseconds, so at(9.9) is kStart plus 9900 ms.
const QDateTime kStart(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::UTC);

QDateTime at(double seconds) {
    return kStart.addMSecs(qint64(seconds * 1000));
}

// What a test expects of one event: seconds after the start, which alarm, rise or clear, the
// threshold reported.
struct Expected {
    double second;
    AlarmKind kind;
    bool rise;
    double threshold;
};

struct Sample {
    double second;
    double value;
};

// what describes the case; it is printed as the parameter and appended to failure messages.
struct ThresholdCase {
    const char* what;
    ChannelAlarm alarm;
    std::vector<Sample> samples;
    std::vector<Expected> events;
};

// googletest finds this overload by argument-dependent lookup and uses it to print the parameter,
// so a failing case shows its description.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.what;
}

// An empty optional means there is no threshold on that side; the defaults give an enabled alarm
// with no hysteresis and no delay.
ChannelAlarm alarm(std::optional<double> low, std::optional<double> high, double hysteresis = 0,
                   int delay = 0, bool enabled = true) {
    ChannelAlarm a;
    a.enabled = enabled;
    a.low = low;
    a.high = high;
    a.hysteresis = hysteresis;
    a.delaySeconds = delay;
    return a;
}

// The same value every second from `from` to `to` inclusive.
std::vector<Sample> steady(double value, int from, int to) {
    std::vector<Sample> s;
    for (int t = from; t <= to; ++t)
        s.push_back({double(t), value});
    return s;
}

// The left side is taken by value, so joining copies it and appends the right side, which lets the
// tables chain sample runs.
std::vector<Sample> operator+(std::vector<Sample> a, const std::vector<Sample>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr auto Low = AlarmKind::Low;
constexpr auto High = AlarmKind::High;

// The callback captures this, so a Recorder must stay at its address for as long as the evaluator
// may call it; each test declares it right after the evaluator.
struct Recorder {
    explicit Recorder(AlarmEvaluator& e) {
        e.onEvent([this](const AlarmEvent& ev) { events.push_back(ev); });
    }
    std::vector<AlarmEvent> events;
};

class AlarmThresholds : public ::testing::TestWithParam<ThresholdCase> {};

// Every case puts its alarm at index 4 and feeds channel 5, then compares the emitted events in
// order, checking the threshold to within 1e-9.
TEST_P(AlarmThresholds, RiseAndClearWhereExpected) {
    const ThresholdCase& c = GetParam();
    AlarmSettings settings;
    settings.channels[4] = c.alarm;
    AlarmEvaluator evaluator(settings);
    Recorder seen(evaluator);
    for (const Sample& s : c.samples)
        evaluator.addSample(5, at(s.second), s.value);
    ASSERT_EQ(seen.events.size(), c.events.size()) << c.what;
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        const AlarmEvent& got = seen.events[i];
        const Expected& want = c.events[i];
        EXPECT_EQ(got.time, at(want.second)) << c.what << " event " << i;
        EXPECT_EQ(got.channel, 5);
        EXPECT_EQ(got.kind, want.kind) << c.what << " event " << i;
        EXPECT_EQ(got.rise, want.rise) << c.what << " event " << i;
        EXPECT_NEAR(got.threshold, want.threshold, 1e-9) << c.what << " event " << i;
    }
    // What is active afterwards follows the last event of each kind.
    for (AlarmKind kind : {Low, High}) {
        // With no event of a kind, active stays false, so that kind must be inactive.
        bool active = false;
        for (const Expected& e : c.events)
            if (e.kind == kind)
                active = e.rise;
        EXPECT_EQ(evaluator.isActive(5, kind), active) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AlarmThresholds,
    ::testing::Values(
        ThresholdCase{"below low without delay rises on that sample",
                      alarm(11.8, {}),
                      {{0, 12.0}, {1, 11.7}},
                      {{1, Low, true, 11.8}}},
        ThresholdCase{
            "a value on the threshold is not beyond it", alarm(11.8, 14.4), {{0, 11.8}, {1, 14.4}}, {}},
        ThresholdCase{"clears only above low plus hysteresis",
                      alarm(11.8, {}, 0.8),
                      {{0, 11.7}, {1, 12.5}, {2, 12.6}, {3, 12.61}},
                      {{0, Low, true, 11.8}, {3, Low, false, 12.6}}},
        ThresholdCase{"high clears only below high minus hysteresis",
                      alarm({}, 14.4, 0.4),
                      {{0, 14.5}, {1, 14.1}, {2, 14.0}, {3, 13.9}},
                      {{0, High, true, 14.4}, {3, High, false, 14.0}}},
        ThresholdCase{"flapping around low without hysteresis follows every crossing",
                      alarm(10, {}),
                      {{0, 9.9}, {1, 10.1}, {2, 9.9}, {3, 10.1}},
                      {{0, Low, true, 10}, {1, Low, false, 10}, {2, Low, true, 10}, {3, Low, false, 10}}},
        ThresholdCase{"flapping around low inside the hysteresis rises once",
                      alarm(10, {}, 1),
                      {{0, 9.9}, {1, 10.1}, {2, 9.9}, {3, 10.9}, {4, 9.8}, {5, 11.0}},
                      {{0, Low, true, 10}}},
        ThresholdCase{"flapping faster than the delay never rises, a steady stretch does",
                      alarm(10, {}, 0, 3),
                      std::vector<Sample>{{0, 9.9}, {1, 10.1}, {2, 9.9}, {3, 9.9}, {4, 10.1}} +
                          steady(9.9, 5, 8),
                      {{8, Low, true, 10}}},
        ThresholdCase{"the delay holds the clear as long as the rise",
                      alarm(10, {}, 0, 2),
                      steady(9, 0, 2) + steady(11, 3, 4) + steady(9, 5, 5) + steady(11, 6, 8),
                      {{2, Low, true, 10}, {8, Low, false, 10}}},
        ThresholdCase{"the delay counts time, not samples",
                      alarm(10, {}, 0, 10),
                      {{0, 9}, {4, 9}, {9.9, 9}, {10, 9}},
                      {{10, Low, true, 10}}},
        ThresholdCase{"one sample swings from above high to below low",
                      alarm(10, 20),
                      {{0, 25}, {1, 5}},
                      {{0, High, true, 20}, {1, Low, true, 10}, {1, High, false, 20}}},
        ThresholdCase{"a disabled alarm never rises", alarm(10, 20, 0, 0, false), {{0, 5}, {1, 25}}, {}},
        ThresholdCase{"without thresholds nothing rises", alarm({}, {}), {{0, -1e9}, {1, 1e9}}, {}}));

// With a delay of 5 on channel 1, the wait begins at 100 and restarts when 50 arrives earlier than
// that. At 54 only 4 s have passed, so nothing happens, and the rise comes at 55 with time 55 and
// value 9.
TEST(AlarmEvaluator, ClockSetBackRestartsTheWait) {
    AlarmSettings settings;
    settings.channels[0] = alarm(10, {}, 0, 5);
    AlarmEvaluator evaluator(settings);
    Recorder seen(evaluator);
    evaluator.addSample(1, at(100), 9);
    evaluator.addSample(1, at(50), 9); // set back: the wait starts again here
    evaluator.addSample(1, at(54), 9);
    EXPECT_TRUE(seen.events.empty());
    evaluator.addSample(1, at(55), 9);
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0].time, at(55));
    EXPECT_EQ(seen.events[0].value, 9);
}

// Connected at 200 with a 10 s limit, the alarm rises at 210 but not at 209.9, and it is raised
// only once. Its event has channel 0, carries the seconds without a frame as its value (10 at the
// rise and 12 at the clear), and reports 10 as the threshold.
TEST(AlarmEvaluator, NoFrameWhileConnected) {
    AlarmSettings settings;
    settings.noFrameSeconds = 10;
    AlarmEvaluator evaluator(settings);
    Recorder seen(evaluator);

    evaluator.check(at(100)); // not connected: no alarm however long
    EXPECT_TRUE(seen.events.empty());

    evaluator.setConnected(true, at(200));
    evaluator.check(at(209.9));
    EXPECT_TRUE(seen.events.empty());
    evaluator.check(at(210));
    ASSERT_EQ(seen.events.size(), 1u);
    EXPECT_EQ(seen.events[0], (AlarmEvent{at(210), 0, AlarmKind::NoFrame, true, 10, 10}));
    evaluator.check(at(211));
    EXPECT_EQ(seen.events.size(), 1u);
    EXPECT_TRUE(evaluator.noFrameActive());

    // noteFrame takes milliseconds since the epoch and clears the alarm at once.
    evaluator.noteFrame(at(212).toMSecsSinceEpoch());
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[1], (AlarmEvent{at(212), 0, AlarmKind::NoFrame, false, 12, 10}));

    // Counted from the last frame; a sample is a frame too.
    evaluator.addSample(3, at(215), 1);
    evaluator.check(at(224.9));
    EXPECT_EQ(seen.events.size(), 2u);
    // The sample at 215 restarted the count, so 225 is the first time at which 10 s have passed.
    evaluator.check(at(225));
    EXPECT_EQ(seen.events.size(), 3u);

    // A closed connection clears it and raises none.
    evaluator.setConnected(false, at(230));
    ASSERT_EQ(seen.events.size(), 4u);
    EXPECT_FALSE(seen.events[3].rise);
    EXPECT_EQ(seen.events[3].time, at(230));
    evaluator.check(at(1000));
    EXPECT_EQ(seen.events.size(), 4u);
    EXPECT_TRUE(evaluator.active().empty());
}

// A default-built evaluator has a no-frame limit of 0 seconds, which leaves the check off however
// long the connection runs.
TEST(AlarmEvaluator, NoFrameOffWhenItsSecondsAreZero) {
    AlarmEvaluator evaluator;
    Recorder seen(evaluator);
    evaluator.setConnected(true, at(0));
    evaluator.check(at(100000));
    EXPECT_TRUE(seen.events.empty());
}

// Moving channel 1's low from 10 to 4 emits a clear for channel 1 at the change time, reporting
// its last value 5 and the old threshold 10. Channel 2's High alarm is untouched and stays active.
TEST(AlarmEvaluator, ChangedDefinitionClearsOnlyThatChannel) {
    AlarmSettings settings;
    settings.channels[0] = alarm(10, {});
    settings.channels[1] = alarm({}, 20);
    AlarmEvaluator evaluator(settings);
    Recorder seen(evaluator);
    evaluator.addSample(1, at(0), 5);
    evaluator.addSample(2, at(0), 25);
    ASSERT_EQ(evaluator.active().size(), 2u);

    AlarmSettings changed = settings;
    changed.channels[0].low = 4;
    evaluator.setSettings(changed, at(3));
    ASSERT_EQ(seen.events.size(), 3u);
    EXPECT_EQ(seen.events[2], (AlarmEvent{at(3), 1, Low, false, 5, 10}));
    ASSERT_EQ(evaluator.active().size(), 1u);
    EXPECT_EQ(evaluator.active()[0].channel, 2);

    // Switching a channel off clears its alarms too.
    evaluator.stopChannel(2, at(4));
    EXPECT_TRUE(evaluator.active().empty());
    EXPECT_EQ(seen.events.back(), (AlarmEvent{at(4), 2, High, false, 25, 20}));
}

// Actions pair a relay number with a state, and relayHolds() returns one optional hold per relay,
// with index 0 for relay 1. Channels 3 and 7 both act on relay 2, and once both are active,
// channel 3's off hold wins over channel 7's on hold. The text joins the channel label, the side,
// the threshold and the unit; the argument to relayHolds sets the decimal separator, giving 11,8.
TEST(AlarmEvaluator, RelayHoldsOffWinsAndNamesTheCause) {
    AlarmSettings settings;
    settings.channels[2] = alarm(11.8, {});
    settings.channels[2].action = AlarmAction{2, false};
    settings.channels[6] = alarm({}, 60);
    settings.channels[6].action = AlarmAction{2, true};
    settings.channels[7] = alarm({}, 30);
    settings.channels[7].action = AlarmAction{4, true};
    AlarmEvaluator evaluator(settings);
    evaluator.setChannelLabel(3, QStringLiteral("Battery"), QStringLiteral("V"));
    evaluator.setChannelLabel(7, QStringLiteral("Heat sink"), QStringLiteral("°C"));

    evaluator.addSample(7, at(0), 70);
    auto holds = evaluator.relayHolds();
    ASSERT_TRUE(holds[1]);
    EXPECT_EQ(*holds[1], (RelayHold{true, QStringLiteral("Heat sink above 60 °C")}));

    evaluator.addSample(3, at(1), 11.5);
    holds = evaluator.relayHolds(u',');
    EXPECT_EQ(*holds[1], (RelayHold{false, QStringLiteral("Battery below 11,8 V")}));
    EXPECT_FALSE(holds[0]);
    EXPECT_FALSE(holds[2]);
    EXPECT_FALSE(holds[3]); // channel 8's alarm has not risen
    // An unnamed channel is called by its number.
    evaluator.addSample(8, at(2), 31);
    EXPECT_EQ(*evaluator.relayHolds()[3], (RelayHold{true, QStringLiteral("Channel 8 above 30")}));
}

} // namespace

namespace {

// A frame's samples go to the channels it holds, with the frame's time.
TEST(AlarmEvaluator, FrameSamplesReachThePresentChannelsOnly) {
    AlarmSettings settings;
    for (ChannelAlarm& a : settings.channels)
        a = alarm(10, {}, 0, 2);
    AlarmEvaluator evaluator(settings);
    Recorder seen(evaluator);
    std::array<double, kChannelCount> values{};
    values.fill(5);
    // Bits 1 and 7 select channels 2 and 8. Every value is 5, below the low of 10, yet only those
    // two channels rise, at second 2 when the 2 s delay from the first frame has passed, and in
    // channel order.
    ChannelSet present;
    present.set(1).set(7);
    for (int t = 0; t <= 2; ++t)
        evaluator.addFrame(at(t), values, present);
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[0], (AlarmEvent{at(2), 2, Low, true, 5, 10}));
    EXPECT_EQ(seen.events[1], (AlarmEvent{at(2), 8, Low, true, 5, 10}));
}

} // namespace

namespace {

// Channel 1 rises at 5 before the disconnect and stays active through it. Channel 2's wait from 3
// is dropped by the disconnect at 4, so after reconnecting it rises only at 13, 5 s after the
// sample at 8.
TEST(AlarmEvaluator, ClosedConnectionRestartsWaitsAndKeepsActiveAlarms) {
    AlarmSettings settings;
    settings.channels[0] = alarm(10, {}, 0, 5);
    settings.channels[1] = alarm(10, {}, 0, 5);
    AlarmEvaluator evaluator(settings);
    Recorder seen(evaluator);
    evaluator.setConnected(true, at(0));
    for (int t = 0; t <= 5; ++t)
        evaluator.addSample(1, at(t), 9); // rises at 5
    evaluator.addSample(2, at(3), 9);     // waiting since 3
    evaluator.setConnected(false, at(4));
    evaluator.setConnected(true, at(6));
    evaluator.addSample(2, at(8), 9); // would have risen; the wait starts again here
    EXPECT_FALSE(evaluator.isActive(2, Low));
    EXPECT_TRUE(evaluator.isActive(1, Low));
    evaluator.addSample(2, at(13), 9);
    EXPECT_TRUE(evaluator.isActive(2, Low));
    ASSERT_EQ(seen.events.size(), 2u);
    EXPECT_EQ(seen.events[1].time, at(13));
}

} // namespace
