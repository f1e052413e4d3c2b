/*
 * Tests check that resumedRelayStates rebuilds each relay's on/off state for a given moment from
 * the most recent on or off edge of its schedule within the last day, and that OutputController
 * applies that result. The table cases vary relay 1 alone, with the other three relays fixed. The
 * controller test stops its timers so that only resumeSchedule changes states, then checks the
 * states, the command line and the change signal.
 */
#include "outputs/ScheduleResume.h"
#include "outputs/OutputController.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>

using namespace vora;

namespace {

// Every case falls on 14 to 16 March, so a dated schedule can be today, yesterday or out of range.
QDateTime at(int day, int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s));
}

// With a 12-hour long time format, schedule times are only read when written with AM/PM, as the
// last two cases show.
RegionalFormat twelveHour() {
    RegionalFormat f;
    f.longTimeFormat = QStringLiteral("hh:mm:ss AP");
    return f;
}

} // namespace

// Relay 1 alone, against the test profile (dd.MM.yyyy, HH:mm:ss) unless a case says otherwise.
TEST(ScheduleResume, EachRelayTakesItsMostRecentEdgeOfTheLastDay) {
    // Relay 1 starts in `before` and must end in `after`; a case's format defaults to the test
    // profile.
    struct Case {
        const char* label;
        RelaySchedule schedule;
        QDateTime now;
        char before;
        char after;
        RegionalFormat regional = RegionalFormat::testProfile();
    } cases[] = {
        {"on since 08:00", {"08:00:00", "20:00:00", "", "", true}, at(14, 10, 0), '0', '1'},
        {"off since 20:00", {"08:00:00", "20:00:00", "", "", true}, at(14, 21, 0), '1', '0'},
        {"off since yesterday's 20:00", {"08:00:00", "20:00:00", "", "", true}, at(14, 7, 59, 59), '1', '0'},
        {"the on second itself", {"08:00:00", "20:00:00", "", "", true}, at(14, 8, 0), '0', '1'},
        {"a night schedule across midnight", {"20:00:00", "06:00:00", "", "", true}, at(14, 2, 0), '0', '1'},
        {"equal on and off texts leave it off",
         {"09:00:00", "09:00:00", "", "", true},
         at(14, 10, 0),
         '1',
         '0'},
        {"dated on today",
         {"08:00:00", "20:00:00", "14.03.2026", "16.03.2026", true},
         at(14, 10, 0),
         '0',
         '1'},
        {"dated on yesterday, 23 h ago",
         {"08:00:00", "20:00:00", "14.03.2026", "16.03.2026", true},
         at(15, 7, 0),
         '0',
         '1'},
        {"dated on yesterday, 26 h ago: no edge",
         {"08:00:00", "20:00:00", "14.03.2026", "16.03.2026", true},
         at(15, 10, 0),
         '0',
         '0'},
        {"dated off", {"08:00:00", "20:00:00", "14.03.2026", "16.03.2026", true}, at(16, 21, 0), '1', '0'},
        {"dated on another year: no edge", {"08:00:00", "", "14.03.2025", "", true}, at(14, 10, 0), '0', '0'},
        {"a date in another format: no edge",
         {"08:00:00", "", "14.03.26", "", true},
         at(14, 10, 0),
         '0',
         '0'},
        {"a time without seconds: no edge", {"8:00", "20:00", "", "", true}, at(14, 10, 0), '0', '0'},
        {"empty times: no edge", {"", "", "", "", true}, at(14, 10, 0), '0', '0'},
        {"no edge keeps an on state", {"", "", "", "", true}, at(14, 10, 0), '1', '1'},
        {"not enabled", {"08:00:00", "20:00:00", "", "", false}, at(14, 10, 0), '0', '0'},
        {"the clock's own format",
         {"08:00:00 PM", "06:00:00 AM", "", "", true},
         at(14, 21, 0),
         '0',
         '1',
         twelveHour()},
        {"another format's text", {"20:00:00", "", "", "", true}, at(14, 21, 0), '0', '0', twelveHour()},
    };
    // For example, with a dated on of 14.03.2026 08:00, at 15 March 07:00 the edge is 23 h old and
    // turns the relay on, while at 10:00 it is 26 h old, so there is no edge and the '0' is kept.
    for (const Case& c : cases) {
        RelaySchedules schedules{};
        schedules[0] = c.schedule;
        // The other three relays keep value-initialized schedules and must stay '0'.
        const RelayStates before{c.before, '0', '0', '0'};
        const RelayStates after = resumedRelayStates(schedules, c.now, c.regional, before);
        EXPECT_EQ(after, (RelayStates{c.after, '0', '0', '0'})) << c.label;
    }
}

// At 10:00:00, relay 2's on edge at 10:00:01 is a second ahead, so its latest on is yesterday's,
// and today's 08:00 off is nearer; relay 4 is decided the same way by its 09:00 off.
TEST(ScheduleResume, RelaysAreJudgedEachOnItsOwn) {
    RelaySchedules schedules{};
    schedules[0] = {"09:59:59", "", "", "", true};         // a second ago
    schedules[1] = {"10:00:01", "08:00:00", "", "", true}; // off 2 h ago; its on comes in a second
    schedules[2] = {"", "", "", "", true};                 // never
    schedules[3] = {"10:00:01", "09:00:00", "", "", true}; // on yesterday 10:00:01, off today 09:00
    const RelayStates before{'0', '1', '1', '1'};
    EXPECT_EQ(resumedRelayStates(schedules, at(14, 10, 0), RegionalFormat::testProfile(), before),
              (RelayStates{'1', '0', '1', '0'}));
    // Without its off time, relay 4's latest edge is yesterday's 10:00:01 on, 23:59:59 old, still
    // inside the day.
    schedules[3] = {"10:00:01", "", "", "", true};
    EXPECT_EQ(resumedRelayStates(schedules, at(14, 10, 0), RegionalFormat::testProfile(),
                                 RelayStates{'0', '0', '0', '0'}),
              (RelayStates{'1', '0', '0', '1'}));
}

TEST(ScheduleResume, TheControllerAppliesItToItsStatesAndCommandLine) {
    test::TestEnv env;
    OutputController outputs;
    // With the evaluation, command and clock timers stopped, nothing but resumeSchedule can change
    // the states during the test.
    for (QTimer* t : {outputs.evaluationTimer(), outputs.commandTimer(), outputs.clockTimer()})
        t->stop();
    QSignalSpy changes(&outputs, &OutputController::relayStatesChanged);
    outputs.setSchedule(0, {"08:00:00", "20:00:00", "", "", true});
    outputs.setSchedule(2, {"11:00:00", "", "", "", true});
    // At 10:00, relay 1 is inside 08:00–20:00 and relay 3's 11:00 on edge is 23 h old, which gives
    // "1010".
    env.clock.set(at(14, 10, 0));
    outputs.resumeSchedule();
    EXPECT_EQ(outputs.relayStates(), "1010");
    EXPECT_EQ(outputs.commandLine(), QByteArray("CMD1010\r"));
    ASSERT_EQ(changes.count(), 1);
    // Nothing to change: no signal.
    outputs.resumeSchedule();
    EXPECT_EQ(changes.count(), 1);
    // Resuming showed nothing through the test environment's UI.
    EXPECT_TRUE(env.ui.shown.empty());
}
