// The output controller applying its one rule on every evaluation: alarm holds, manual overrides
// and the schedule, in simulated time; then the same on the wire of a device on 127.0.0.1.

#include "channels/AlarmEvaluator.h"
#include "channels/ChannelModel.h"
#include "channels/ChannelWatch.h"
#include "link/ChannelFeed.h"
#include "link/ClientSocket.h"
#include "link/FrameDecoder.h"
#include "link/LinkController.h"
#include "outputs/AlarmHolds.h"
#include "outputs/OutputController.h"
#include "outputs/RelayDecision.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include "RelayLinePeer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

#include <ostream>
#include <vector>

using namespace vora;

namespace {

constexpr auto Alarm = RelaySource::Alarm;
constexpr auto Override = RelaySource::Override;
constexpr auto Schedule = RelaySource::Schedule;

// Relay 2 on at eight, off at eight in the evening, every day.
const RelaySchedule kDaily{"08:00:00", "20:00:00", "", "", true};

const QString kLowBattery = QStringLiteral("Battery below 11.8 V");
const QString kHotSink = QStringLiteral("Heat sink above 60 °C");

enum class Act { Tick, HoldOff, HoldOn, ClearHolds, OverrideOn, OverrideOff, ClearOverride };

// One moment on 14 March 2026 (or the day after): what happens to relay 2, then the four states
// and relay 2's decision.
struct Step {
    QTime at;
    Act act;
    const char* states;
    RelaySource source;
    const char* reason;
    bool nextDay = false;
};

struct PrecedenceCase {
    const char* what;
    int storedMinutes; // "Override minutes" as stored; 0: not stored
    std::vector<Step> steps;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) {
    *os << c.what;
}

struct OverrideFixture {
    test::TestEnv env;
    OutputController outputs;

    OverrideFixture() {
        // The test drives the handlers and the clock.
        for (QTimer* t : {outputs.evaluationTimer(), outputs.commandTimer(), outputs.clockTimer()})
            t->stop();
    }
    void at(QTime t, bool nextDay = false) { env.clock.set(QDateTime(QDate(2026, 3, nextDay ? 15 : 14), t)); }
    void holdRelay2(std::optional<RelayHold> hold) {
        std::array<std::optional<RelayHold>, kRelayCount> holds{};
        holds[1] = std::move(hold);
        outputs.setAlarmHolds(holds);
    }
    void act(Act a) {
        const QDateTime now = env.clock.now();
        switch (a) {
        case Act::Tick:
            outputs.Timer3Timer();
            break;
        case Act::HoldOff:
            holdRelay2(RelayHold{false, kLowBattery});
            break;
        case Act::HoldOn:
            holdRelay2(RelayHold{true, kHotSink});
            break;
        case Act::ClearHolds:
            holdRelay2(std::nullopt);
            break;
        case Act::OverrideOn:
        case Act::OverrideOff:
            EXPECT_TRUE(outputs.setManualOverride(2, a == Act::OverrideOn, QStringLiteral("desktop"), now));
            break;
        case Act::ClearOverride:
            outputs.clearManualOverride(2);
            break;
        }
    }
};

class ControllerPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(ControllerPrecedence, StatesAndReasonsFollowTheOneRule) {
    const PrecedenceCase& c = GetParam();
    OverrideFixture f;
    if (c.storedMinutes > 0) {
        ASSERT_TRUE(writeOverrideMinutes(c.storedMinutes));
    }
    f.outputs.setSchedule(1, kDaily);
    // Every case starts in the morning with the schedule's on edge seen.
    f.at(QTime(8, 0, 0));
    f.outputs.Timer3Timer();
    ASSERT_EQ(f.outputs.relayStates(), "0100");
    QSignalSpy lines(&f.outputs, &OutputController::relayStatesChanged);
    for (const Step& s : c.steps) {
        SCOPED_TRACE(s.at.toString().toStdString());
        f.at(s.at, s.nextDay);
        RelayStates before = f.outputs.states();
        lines.clear();
        f.act(s.act);
        EXPECT_EQ(f.outputs.relayStates(), s.states);
        EXPECT_EQ(f.outputs.commandLine(), QByteArray("CMD") + s.states + '\r');
        const RelayDecision d = f.outputs.decision(2);
        EXPECT_EQ(d.source, s.source);
        EXPECT_EQ(d.reason, QString::fromUtf8(s.reason));
        EXPECT_EQ(d.on, s.states[1] == '1');
        // The signal tells each change of the resulting states, at once, and only those.
        EXPECT_EQ(lines.count(), before == f.outputs.states() ? 0 : 1);
    }
    // The other relays keep to their (empty) schedules throughout.
    for (int r : {1, 3, 4})
        EXPECT_EQ(f.outputs.decision(r), (RelayDecision{false, Schedule, "schedule"})) << r;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControllerPrecedence,
    ::testing::Values(
        PrecedenceCase{"the schedule alone",
                       0,
                       {{QTime(19, 59, 59), Act::Tick, "0100", Schedule, "schedule"},
                        {QTime(20, 0, 0), Act::Tick, "0000", Schedule, "schedule"}}},
        PrecedenceCase{
            "an override beats the schedule and ends at the next edge",
            0,
            {{QTime(19, 30, 0), Act::OverrideOff, "0000", Override, "manual override until 20:00:00"},
             {QTime(19, 59, 59), Act::Tick, "0000", Override, "manual override until 20:00:00"},
             {QTime(20, 0, 0), Act::Tick, "0000", Schedule, "schedule"},
             // Switched on again after the edge: the next edge is tomorrow's, the hour
             // ends first.
             {QTime(20, 0, 1), Act::OverrideOn, "0100", Override, "manual override until 21:00:01"},
             {QTime(21, 0, 1), Act::Tick, "0000", Schedule, "schedule"}}},
        PrecedenceCase{
            "an override ends after its minutes",
            0,
            {{QTime(12, 0, 0), Act::OverrideOff, "0000", Override, "manual override until 13:00:00"},
             {QTime(12, 59, 59, 500), Act::Tick, "0000", Override, "manual override until 13:00:00"},
             {QTime(13, 0, 0), Act::Tick, "0100", Schedule, "schedule"}}},
        PrecedenceCase{
            "the stored override minutes count",
            5,
            {{QTime(12, 0, 0), Act::OverrideOff, "0000", Override, "manual override until 12:05:00"},
             {QTime(12, 5, 0), Act::Tick, "0100", Schedule, "schedule"}}},
        PrecedenceCase{"an override ending at midnight names its day",
                       0,
                       {{QTime(23, 30, 0), Act::OverrideOn, "0100", Override,
                         "manual override until 15.03.2026 00:30:00"}}},
        PrecedenceCase{
            "a cleared override hands back to the schedule at once",
            0,
            {{QTime(12, 0, 0), Act::OverrideOff, "0000", Override, "manual override until 13:00:00"},
             {QTime(12, 0, 1), Act::ClearOverride, "0100", Schedule, "schedule"}}},
        PrecedenceCase{
            "an alarm beats an override and hands back to it when it clears",
            0,
            {{QTime(12, 0, 0), Act::OverrideOff, "0000", Override, "manual override until 13:00:00"},
             {QTime(12, 10, 0), Act::HoldOn, "0100", Alarm, "held on by alarm: Heat sink above 60 °C"},
             {QTime(12, 20, 0), Act::ClearHolds, "0000", Override, "manual override until 13:00:00"},
             {QTime(13, 0, 0), Act::Tick, "0100", Schedule, "schedule"}}},
        PrecedenceCase{
            "an alarm clearing hands back to what the schedule says by then",
            0,
            {{QTime(19, 0, 0), Act::HoldOff, "0000", Alarm, "held off by alarm: Battery below 11.8 V"},
             {QTime(20, 0, 0), Act::Tick, "0000", Alarm, "held off by alarm: Battery below 11.8 V"},
             // Tomorrow's on edge passes under the hold.
             {QTime(8, 0, 0), Act::Tick, "0000", Alarm, "held off by alarm: Battery below 11.8 V", true},
             {QTime(8, 0, 30), Act::ClearHolds, "0100", Schedule, "schedule", true}}},
        PrecedenceCase{
            "an override that ends under an alarm does not come back",
            0,
            {{QTime(12, 0, 0), Act::OverrideOff, "0000", Override, "manual override until 13:00:00"},
             {QTime(12, 10, 0), Act::HoldOn, "0100", Alarm, "held on by alarm: Heat sink above 60 °C"},
             {QTime(13, 30, 0), Act::Tick, "0100", Alarm, "held on by alarm: Heat sink above 60 °C"},
             {QTime(13, 30, 1), Act::ClearHolds, "0100", Schedule, "schedule"}}},
        PrecedenceCase{
            "an override set under an alarm waits for it to clear",
            0,
            {{QTime(12, 0, 0), Act::HoldOn, "0100", Alarm, "held on by alarm: Heat sink above 60 °C"},
             {QTime(12, 0, 1), Act::OverrideOff, "0100", Alarm, "held on by alarm: Heat sink above 60 °C"},
             {QTime(12, 30, 0), Act::ClearHolds, "0000", Override, "manual override until 13:00:01"}}}));

TEST(ControllerOverride, AcceptedOverridesAreAnnouncedAndTooManyAreRefused) {
    OverrideFixture f;
    f.at(QTime(12, 0, 0));
    QSignalSpy accepted(&f.outputs, &OutputController::overrideAccepted);
    QSignalSpy decisions(&f.outputs, &OutputController::relayDecisionsChanged);
    const QDateTime t0 = f.env.clock.now();

    struct Try {
        int relay;
        bool on;
        qint64 msAfter; // after t0
        bool taken;
        const char* states;
    };
    const Try tries[] = {
        {1, true, 0, true, "1000"},      {1, false, 300, true, "0000"},
        {1, true, 900, false, "0000"},   // a third within a second of the first
        {3, true, 950, true, "0010"},    // another relay has its own count
        {1, true, 1000, true, "1010"},   // the first has left the second
        {1, false, 1299, false, "1010"}, // the second is still within it
        {1, false, 1300, true, "0010"},  {0, true, 5000, false, "0010"}, // no such relay
        {5, true, 5000, false, "0010"},
    };
    int expectedAnnouncements = 0;
    for (const Try& t : tries) {
        SCOPED_TRACE(t.msAfter);
        const QDateTime when = t0.addMSecs(t.msAfter);
        f.env.clock.set(when);
        EXPECT_EQ(f.outputs.setManualOverride(t.relay, t.on, QStringLiteral("desktop"), when), t.taken);
        EXPECT_EQ(f.outputs.relayStates(), t.states);
        if (!t.taken)
            continue;
        ASSERT_EQ(accepted.count(), ++expectedAnnouncements);
        const QList<QVariant> args = accepted.back();
        EXPECT_EQ(args.at(0).toInt(), t.relay);
        EXPECT_EQ(args.at(1).toBool(), t.on);
        EXPECT_EQ(args.at(2).toString(), "desktop");
        EXPECT_EQ(args.at(3).toDateTime(), when);
        EXPECT_EQ(f.outputs.manualOverride(t.relay), (ManualOverride{t.on, when, kDefaultOverrideMinutes}));
    }
    EXPECT_EQ(accepted.count(), expectedAnnouncements);
    EXPECT_GE(decisions.count(), 1);
    EXPECT_EQ(f.outputs.decision(0), RelayDecision{});
    EXPECT_FALSE(f.outputs.manualOverride(5).has_value());
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(ControllerOverride, UnknownRelaysAndTimelessOverridesChangeNothing) {
    OverrideFixture f;
    f.at(QTime(12, 0, 0));
    QSignalSpy decisions(&f.outputs, &OutputController::relayDecisionsChanged);
    for (int relay : {-1, 0, 5, 100})
        f.outputs.clearManualOverride(relay);
    // An override without a time cannot end: refused.
    EXPECT_FALSE(f.outputs.setManualOverride(1, true, QStringLiteral("mqtt"), QDateTime()));
    f.outputs.setAlarmHolds({});
    EXPECT_EQ(decisions.count(), 0);
    EXPECT_EQ(f.outputs.relayStates(), "0000");
}

// The device's view: a real link to a peer on 127.0.0.1 with the controller's own timers running.
// The clock stands still, so the schedule holds relays 1 and 2 on throughout.
struct WireTest : ::testing::Test {
    test::TestEnv env;
    OutputController outputs;
    LinkController link;
    test::RelayLinePeer peer;
    std::size_t sent = 0; // lines handed to the link

    void SetUp() override {
        const QString now = services().regional.timeText(env.clock.now().time());
        outputs.setSchedule(0, {now, "23:59:59", "", "", true});
        outputs.setSchedule(1, {now, "23:59:59", "", "", true});
        outputs.setSender([this](const QByteArray& line) {
            // What the link's send-text does, counting only the lines it wrote.
            if (link.socket().sendText(line))
                ++sent;
        });
        link.setHost(QStringLiteral("127.0.0.1"));
        link.setPort(peer.port());
        link.toggleConnection();
        ASSERT_TRUE(peer.waitForConnection());
        ASSERT_TRUE(test::waitUntil([&] { return link.state() == LinkController::State::Connected; }));
        ASSERT_TRUE(peer.waitForRelay(2, '1').has_value());
    }
    void TearDown() override { EXPECT_TRUE(peer.malformed().isEmpty()) << peer.malformed().toStdString(); }

    // Runs `change`, then returns the first line on the wire with relay `relay` at `state`, and
    // checks it was the very next line the controller sent: the device has it within a second.
    QByteArray nextLineAfter(const std::function<void()>& change, int relay, char state) {
        const std::size_t before = sent;
        change();
        const auto index = peer.waitForRelay(relay, state, before);
        EXPECT_TRUE(index.has_value());
        if (!index)
            return {};
        EXPECT_EQ(*index, before) << "lines sent before the change: " << before;
        return peer.lines()[*index];
    }
};

TEST_F(WireTest, AHoldChangesTheNextLineAndItsClearingBringsTheRelayBack) {
    std::array<std::optional<RelayHold>, kRelayCount> holds{};
    holds[1] = RelayHold{false, kLowBattery};
    EXPECT_EQ(nextLineAfter([&] { outputs.setAlarmHolds(holds); }, 2, '0'), QByteArray("CMD1000\r"));
    EXPECT_EQ(nextLineAfter([&] { outputs.setAlarmHolds({}); }, 2, '1'), QByteArray("CMD1100\r"));
}

TEST_F(WireTest, AnOverrideChangesTheNextLine) {
    const auto off = [&] { EXPECT_TRUE(outputs.setManualOverride(1, false, "mqtt", env.clock.now())); };
    EXPECT_EQ(nextLineAfter(off, 1, '0'), QByteArray("CMD0100\r"));
    EXPECT_EQ(nextLineAfter([&] { outputs.clearManualOverride(1); }, 1, '1'), QByteArray("CMD1100\r"));
}

// The low-voltage disconnect through real bytes both ways, second by second in simulated time:
// the peer sends the battery's frames, an alarm evaluator fed from the link holds relay 2, and
// the relay line the peer reads carries it from the second the alarm rises to the second it clears.
TEST_F(WireTest, TheBatteryFramesOfThePeerDropRelayTwoAndBringItBack) {
    outputs.commandTimer()->stop(); // the test sends the line once per simulated second
    outputs.evaluationTimer()->stop();
    // The programs' own path: frames decoded into the model, watched, the holds followed.
    ChannelModel model;
    model.setUnitIndex(3, 1);
    model.setEnabled(3, true);
    ChannelFeed feed(link, model);
    ChannelWatch watch(model);
    watch.timer()->stop();
    watch.setConnected(true, env.clock.now());
    ASSERT_TRUE(watch.apply({}, test::lowVoltageDisconnect()).isEmpty());
    followAlarmHolds(watch, outputs);
    int frames = 0;
    QObject::connect(&model, &ChannelModel::frameApplied, [&] { ++frames; });
    // Below 11.8 V from second 5 on, back above 12.6 V from second 60 on.
    const auto battery = [](int t) { return t < 5 ? 12.4 : t < 60 ? 11.6 : 12.8; };
    std::vector<int> secondOfLine; // the simulated second each line on the wire was sent in
    for (int t = 0; t < 100; ++t) {
        env.clock.advanceSeconds(1);
        peer.sendFrame(test::frameShowing(3, 1, battery(t)));
        ASSERT_TRUE(test::waitUntil([&] { return frames == t + 1; }));
        const std::size_t before = sent;
        outputs.CmdTimer1Timer();
        if (sent > before)
            secondOfLine.push_back(t);
    }
    ASSERT_TRUE(peer.waitForLines(sent));
    const std::size_t first = peer.lines().size() - secondOfLine.size();
    const auto dropped = peer.waitForRelay(2, '0', first);
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(secondOfLine[*dropped - first], 35); // 30 s below the limit
    const auto back = peer.waitForRelay(2, '1', *dropped);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(secondOfLine[*back - first], 90); // 30 s above the limit plus hysteresis
    EXPECT_EQ(peer.lines()[*dropped], QByteArray("CMD1000\r"));
    EXPECT_EQ(peer.lines().back(), QByteArray("CMD1100\r"));
    EXPECT_EQ(outputs.decision(2).reason, "schedule");
}

} // namespace
