// Energy and alarms driven by a real channel model fed frames, the time set by the test's clock.

#include "channels/ChannelWatch.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

using namespace vora;
using Kind = EnergyCounterId::Kind;

namespace {

constexpr int kAmpere = 0;
constexpr int kVoltage = 1;
constexpr int kTemperature = 2;

// A channel model with channels 1 (V), 2 (A) and 3 (V, "Battery") switched on, and a watch over
// it. Frames carry the clock's time, as the link's decoder stamps them.
struct WatchRig {
    test::TestEnv env;
    ChannelModel model;
    ChannelWatch watch{model};

    WatchRig() {
        watch.timer()->stop(); // the test ticks itself
        for (auto [n, unit] : {std::pair{1, kVoltage}, {2, kAmpere}, {3, kVoltage}}) {
            model.setUnitIndex(n, unit);
            model.setEnabled(n, true);
        }
        model.setName(3, QStringLiteral("Battery"));
    }

    // One frame with the given channels' display values at the clock's time.
    void frame(std::initializer_list<std::pair<int, double>> values) {
        ChannelFrame f;
        f.time = env.clock.now();
        for (auto [n, v] : values) {
            ChannelSample s;
            s.display = v;
            s.text = QString::number(v);
            f.set(n, s);
        }
        model.applyFrame(f);
    }

    // A frame a second for `seconds` seconds, each second ending with the timer's work.
    void run(int seconds, std::initializer_list<std::pair<int, double>> values) {
        for (int i = 0; i < seconds; ++i) {
            frame(values);
            env.clock.advanceSeconds(1);
            watch.tick();
        }
    }
};

EnergySettings panelsPower() {
    EnergySettings s;
    s.power[0] = {1, 2, QStringLiteral("Panels")};
    s.charge[1] = {true, true};
    return s;
}

double handedWattHours(const QSignalSpy& spy, EnergyCounterId id) {
    double sum = 0;
    for (const QList<QVariant>& call : spy)
        for (const EnergyIncrement& i : call[0].value<std::vector<EnergyIncrement>>())
            if (i.counter == id)
                sum += i.amount;
    return sum;
}

TEST(ChannelWatch, AlarmRisesAndClearsThroughTheSignals) {
    WatchRig rig;
    rig.watch.apply({}, test::lowVoltageDisconnect());
    QSignalSpy events(&rig.watch, &ChannelWatch::alarmEvent);
    QSignalSpy changed(&rig.watch, &ChannelWatch::alarmsChanged);
    const QDateTime start = rig.env.clock.now();

    rig.run(10, {{3, 12.4}});
    rig.run(35, {{3, 11.5}}); // below 11.8 V from second 10: rises at second 40
    ASSERT_EQ(events.size(), 1);
    const auto rise = events[0][0].value<AlarmEvent>();
    EXPECT_TRUE(rise.rise);
    EXPECT_EQ(rise.channel, 3);
    EXPECT_EQ(rise.kind, AlarmKind::Low);
    EXPECT_EQ(rise.time, start.addSecs(40));
    EXPECT_DOUBLE_EQ(rise.threshold, 11.8);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(rig.watch.alarmActive(3));
    ASSERT_EQ(rig.watch.activeAlarms().size(), 1u);
    // Relay 2 held off, in the regional decimal separator, with the channel's name and unit.
    const auto holds = rig.watch.relayHolds();
    ASSERT_TRUE(holds[1].has_value());
    EXPECT_FALSE(holds[1]->on);
    EXPECT_EQ(holds[1]->cause, "Battery below 11,8 V");
    EXPECT_FALSE(holds[0].has_value());

    rig.run(40, {{3, 12.7}}); // above 12.6 V from second 45: clears at second 75
    ASSERT_EQ(events.size(), 2);
    const auto clear = events[1][0].value<AlarmEvent>();
    EXPECT_FALSE(clear.rise);
    EXPECT_EQ(clear.time, start.addSecs(75));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(rig.watch.alarmActive(3));
    EXPECT_FALSE(rig.watch.relayHolds()[1].has_value());
}

TEST(ChannelWatch, ChannelSwitchedOffOrRedefinedEndsItsAlarm) {
    // A rise, then the end each way; the clear carries the value of the rise.
    const std::pair<const char*, std::function<void(WatchRig&)>> endings[] = {
        {"switched off", [](WatchRig& r) { r.model.setEnabled(3, false); }},
        {"definition changed", [](WatchRig& r) { r.watch.apply({}, AlarmSettings{}); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        WatchRig rig;
        AlarmSettings s = test::lowVoltageDisconnect();
        s.channels[2].delaySeconds = 0;
        rig.watch.apply({}, s);
        rig.run(1, {{3, 11.0}});
        ASSERT_TRUE(rig.watch.alarmActive(3));
        QSignalSpy events(&rig.watch, &ChannelWatch::alarmEvent);
        QSignalSpy changed(&rig.watch, &ChannelWatch::alarmsChanged);
        end(rig);
        ASSERT_EQ(events.size(), 1);
        EXPECT_FALSE(events[0][0].value<AlarmEvent>().rise);
        EXPECT_DOUBLE_EQ(events[0][0].value<AlarmEvent>().value, 11.0);
        EXPECT_EQ(changed.size(), 1);
        EXPECT_TRUE(rig.watch.activeAlarms().empty());
    }
}

TEST(ChannelWatch, NoFrameAlarmWatchesOnlyWhileConnected) {
    WatchRig rig;
    AlarmSettings s;
    s.noFrameSeconds = 5;
    rig.watch.apply({}, s);
    QSignalSpy events(&rig.watch, &ChannelWatch::alarmEvent);

    // Closed: silence is no alarm.
    rig.env.clock.advanceSeconds(60);
    rig.watch.tick();
    EXPECT_TRUE(events.isEmpty());

    rig.watch.setConnected(true, rig.env.clock.now());
    rig.run(3, {{1, 12}}); // the last frame one second ago
    rig.env.clock.advanceSeconds(3);
    rig.watch.tick();
    EXPECT_TRUE(events.isEmpty()); // 4 s since the last frame
    rig.env.clock.advanceSeconds(1);
    rig.watch.tick();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0][0].value<AlarmEvent>().kind, AlarmKind::NoFrame);
    EXPECT_TRUE(events[0][0].value<AlarmEvent>().rise);

    rig.frame({{1, 12}}); // a frame ends it
    ASSERT_EQ(events.size(), 2);
    EXPECT_FALSE(events[1][0].value<AlarmEvent>().rise);

    // Closing the link ends a "no frame" alarm too.
    rig.env.clock.advanceSeconds(10);
    rig.watch.tick();
    ASSERT_EQ(events.size(), 3);
    rig.watch.setConnected(false, rig.env.clock.now());
    ASSERT_EQ(events.size(), 4);
    EXPECT_FALSE(events[3][0].value<AlarmEvent>().rise);
}

TEST(ChannelWatch, EnergyIsHandedOverEachSecondAndNeverAcrossAClosedLink) {
    WatchRig rig;
    EXPECT_TRUE(rig.watch.apply(panelsPower(), {}).isEmpty());
    rig.watch.setConnected(true, rig.env.clock.now());
    QSignalSpy counted(&rig.watch, &ChannelWatch::energyCounted);
    QSignalSpy power(&rig.watch, &ChannelWatch::powerChanged);

    // 12 V x 5 A = 60 W for 10 s: nine intervals, 0.15 Wh, handed over second by second.
    rig.run(10, {{1, 12}, {2, 5}});
    ASSERT_TRUE(rig.watch.powerWatts(1).has_value());
    EXPECT_DOUBLE_EQ(*rig.watch.powerWatts(1), 60);
    EXPECT_EQ(counted.size(), 9); // the first second has no interval yet
    EXPECT_NEAR(handedWattHours(counted, {Kind::Energy, 1}), 60.0 * 9 / 3600, 1e-12);
    EXPECT_NEAR(handedWattHours(counted, {Kind::Charge, 2}), 5.0 * 9 / 3600, 1e-12);
    EXPECT_NEAR(rig.watch.todayTotals({Kind::Energy, 1}).in, 0.15, 1e-12);
    EXPECT_NEAR(rig.watch.lifetimeTotals({Kind::Energy, 1}).in, 0.15, 1e-12);
    EXPECT_EQ(power.size(), 10);

    // Many frames within one second still tell the power once.
    power.clear();
    for (int i = 0; i < 20; ++i) {
        rig.env.clock.advanceMs(40);
        rig.frame({{1, 12}, {2, 5}});
    }
    rig.watch.tick();
    EXPECT_EQ(power.size(), 1);
    // A second without frames hands nothing over and tells nothing.
    counted.clear();
    power.clear();
    rig.watch.tick();
    EXPECT_TRUE(counted.isEmpty());
    EXPECT_TRUE(power.isEmpty());

    // The link closes for two seconds (within the gap allowed): nothing is counted across.
    const double before = rig.watch.lifetimeTotals({Kind::Energy, 1}).in;
    rig.watch.setConnected(false, rig.env.clock.now());
    EXPECT_FALSE(rig.watch.powerWatts(1).has_value());
    rig.env.clock.advanceSeconds(2);
    rig.watch.setConnected(true, rig.env.clock.now());
    rig.run(1, {{1, 12}, {2, 5}});
    EXPECT_DOUBLE_EQ(rig.watch.lifetimeTotals({Kind::Energy, 1}).in, before);
}

TEST(ChannelWatch, EnergyReachesAReceiverThroughAQueuedConnection) {
    WatchRig rig;
    rig.watch.apply(panelsPower(), {});
    std::vector<EnergyIncrement> received;
    QObject receiver;
    QObject::connect(
        &rig.watch, &ChannelWatch::energyCounted, &receiver,
        [&](const std::vector<EnergyIncrement>& increments, const std::vector<EnergyGap>&) {
            received.insert(received.end(), increments.begin(), increments.end());
        },
        Qt::QueuedConnection);
    rig.run(3, {{1, 12}, {2, 5}});
    ASSERT_TRUE(test::waitUntil([&] { return received.size() >= 2; }));
    EXPECT_EQ(received.front().counter, (EnergyCounterId{Kind::Energy, 1}));
}

TEST(ChannelWatch, ReloadTakesTheStoredDefinitionsAndKeepsLifetimeTotals) {
    WatchRig rig;
    ASSERT_TRUE(writeEnergySettings(panelsPower()));
    ASSERT_TRUE(writeAlarmSettings(test::lowVoltageDisconnect()));
    EXPECT_TRUE(rig.watch.reload().isEmpty());
    EXPECT_EQ(rig.watch.energySettings(), panelsPower());
    EXPECT_EQ(rig.watch.alarmSettings(), test::lowVoltageDisconnect());
    rig.watch.restore({Kind::Energy, 1}, rig.env.clock.now().date(), {100, 0}, {5000, 0});
    rig.run(11, {{1, 12}, {2, 5}});
    // The same definitions again (another program changed something else): counting goes on
    // across the reload.
    EXPECT_TRUE(rig.watch.reload().isEmpty());
    rig.run(1, {{1, 12}, {2, 5}});
    const double lifetime = rig.watch.lifetimeTotals({Kind::Energy, 1}).in;
    EXPECT_NEAR(lifetime, 5000.0 + 60.0 * 11 / 3600, 1e-9);
    EXPECT_NEAR(rig.watch.todayTotals({Kind::Energy, 1}).in, 100.0 + 60.0 * 11 / 3600, 1e-9);

    // A second power channel that cannot count (channel 3 is a voltage) and one malformed value.
    EnergySettings more = panelsPower();
    more.power[1] = {1, 3, QStringLiteral("Load")};
    ASSERT_TRUE(writeEnergySettings(more));
    rig.env.store().setText(keys::Alarms, alarmNames::delay(3), QStringLiteral("soon"));
    const QStringList problems = rig.watch.reload();
    ASSERT_EQ(problems.size(), 2) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.join('\n').contains("Load is not counted: the current channel 3 shows 'Voltage'"))
        << problems.join('\n').toStdString();
    EXPECT_TRUE(problems.join('\n').contains("soon")) << problems.join('\n').toStdString();
    EXPECT_DOUBLE_EQ(rig.watch.lifetimeTotals({Kind::Energy, 1}).in, lifetime);
    EXPECT_FALSE(rig.watch.tracker().counts({Kind::Energy, 2}));

    // The channel's unit changes to Ampere: the pair qualifies without a reload.
    rig.model.setUnitIndex(3, kAmpere);
    EXPECT_TRUE(rig.watch.tracker().counts({Kind::Energy, 2}));
    rig.model.setUnitIndex(1, kTemperature);
    EXPECT_FALSE(rig.watch.tracker().counts({Kind::Energy, 1}));
}

TEST(ChannelWatch, TheTimerTicksEverySecond) {
    WatchRig rig;
    AlarmSettings s;
    s.noFrameSeconds = 1;
    rig.watch.apply({}, s);
    rig.watch.setConnected(true, rig.env.clock.now());
    rig.env.clock.advanceSeconds(5);
    QSignalSpy events(&rig.watch, &ChannelWatch::alarmEvent);
    EXPECT_EQ(rig.watch.timer()->interval(), 1000);
    rig.watch.timer()->start();
    EXPECT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }));
}

} // namespace
