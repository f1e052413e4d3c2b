// The classic low-voltage disconnect, second by second in simulated time: the battery (channel 3)
// below 11.8 V for 30 s drops relay 2; it comes back once the battery has been above 12.6 V for
// 30 s, then a manual override and the schedule take their turns.

#include "channels/AlarmEvaluator.h"
#include "outputs/OutputCount.h"
#include "outputs/RelayCommand.h"
#include "outputs/RelayDecision.h"
#include "platform/Services.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <map>

using namespace vora;

namespace {

// The battery voltage at second t of the scenario.
double battery(int t) {
    if (t < 10)
        return 12.4;
    if (t >= 80 && t < 85)
        return 12.7; // a short recovery, shorter than the delay
    if (t < 100)
        return 11.6;
    if (t < 130)
        return 12.5; // above the threshold but not past the hysteresis
    return 12.8;
}

TEST(LowVoltageDisconnect, RelayTwoDropsAndComesBack) {
    test::TestEnv env;
    const QDateTime start = env.clock.now();
    AlarmEvaluator alarms(test::lowVoltageDisconnect());
    alarms.setChannelLabel(3, QStringLiteral("Battery"), QStringLiteral("V"));
    std::vector<AlarmEvent> events;
    alarms.onEvent([&](const AlarmEvent& e) { events.push_back(e); });

    // The schedule has relays 1 and 2 on all day.
    RelaySchedules schedules{};
    schedules[0] = schedules[1] = RelaySchedule{"08:00:00", "20:00:00", "", "", true};
    const RelayStates scheduled{kRelayOn, kRelayOn, kRelayOff, kRelayOff};
    std::array<std::optional<ManualOverride>, kRelayCount> overrides;

    std::map<int, QByteArray> lineChanges; // second -> the relay line sent from then on
    std::map<int, QString> reasons;        // second -> relay 2's reason
    QByteArray lastLine;
    for (int t = 0; t <= 240; ++t) {
        const QDateTime now = env.clock.now();
        alarms.addSample(3, now, battery(t));
        if (t == 150) // someone switches relay 2 off by hand for one minute
            overrides[1] = ManualOverride{false, now, 1};
        const auto holds = alarms.relayHolds();
        RelayStates sent{};
        for (int r = 0; r < kRelayCount; ++r) {
            const RelayDecision d =
                decideRelay(holds[r], overrides[r], schedules[r], scheduled[r], now, services().regional);
            sent[r] = d.on ? kRelayOn : kRelayOff;
            if (r == 1)
                reasons[t] = d.reason;
        }
        const QByteArray line = relayCommandLine(sent);
        if (line != lastLine)
            lineChanges[t] = line;
        lastLine = line;
        env.clock.advanceSeconds(1);
    }

    const std::map<int, QByteArray> expected{{0, "CMD1100\r"}, {40, "CMD1000\r"}, {210, "CMD1100\r"}};
    EXPECT_EQ(lineChanges, expected);
    EXPECT_EQ(reasons[39], "schedule");
    EXPECT_EQ(reasons[40], "held off by alarm: Battery below 11.8 V");
    EXPECT_EQ(reasons[159], "held off by alarm: Battery below 11.8 V");
    EXPECT_EQ(reasons[160], "manual override until 12:03:30");
    EXPECT_EQ(reasons[210], "schedule");

    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (AlarmEvent{start.addSecs(40), 3, AlarmKind::Low, true, 11.6, 11.8}));
    EXPECT_EQ(events[1].time, start.addSecs(160));
    EXPECT_FALSE(events[1].rise);
    EXPECT_EQ(events[1].value, 12.8);
    EXPECT_NEAR(events[1].threshold, 12.6, 1e-9);
}

} // namespace
