/*
 * Checks how a relay's state, and the reason shown for it, are chosen from an alarm hold, a timed
 * manual override and the schedule, in that order of precedence. Also checks the search for a
 * schedule's next switching time and the reading and writing of the stored override length. An
 * override lasts its minutes or until the next schedule edge, whichever comes first. All times
 * fall on one fixed date with a test regional format, so reasons show times as HH:mm:ss and, past
 * midnight, dates as dd.MM.yyyy.
 */
#include "outputs/RelayDecision.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace vora;

namespace {

const RegionalFormat kRegional = RegionalFormat::testProfile();

// Local time on the fixed test day; seconds default to 0.
QDateTime on14th(int h, int m, int s = 0) {
    return QDateTime(QDate(2026, 3, 14), QTime(h, m, s));
}

// On at eight, off at eight in the evening, every day.
const RelaySchedule kDaily{"08:00:00", "20:00:00", "", "", true};
// The first field is the state the alarm holds the relay in, so this one holds it off.
const RelayHold kLowBattery{false, QStringLiteral("Battery below 11.8 V")};

// Without a length, an override lasts 60 minutes from `setAt`.
ManualOverride manual(bool on, const QDateTime& setAt, int minutes = 60) {
    return ManualOverride{on, setAt, minutes};
}

struct PrecedenceCase {
    const char* what;
    std::optional<RelayHold> alarm;
    std::optional<ManualOverride> manual;
    RelaySchedule schedule;
    char scheduleState;
    // `scheduleState` is what the schedule alone gives at `now` (kRelayOn or kRelayOff).
    QDateTime now;
    bool on;
    RelaySource source;
    const char* reason;
};

void PrintTo(const PrecedenceCase& c, std::ostream* os) {
    *os << c.what;
}

class RelayPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(RelayPrecedence, DecidesStateAndReason) {
    const PrecedenceCase& c = GetParam();
    // The whole decision is compared, reason text included, so any change of wording fails here.
    const RelayDecision d = decideRelay(c.alarm, c.manual, c.schedule, c.scheduleState, c.now, kRegional);
    EXPECT_EQ(d, (RelayDecision{c.on, c.source, QString::fromUtf8(c.reason)}))
        << c.what << ": got " << d.reason.toStdString();
}

constexpr auto Alarm = RelaySource::Alarm;
constexpr auto Override = RelaySource::Override;
constexpr auto Schedule = RelaySource::Schedule;

// An override set at 11:00 runs until 12:00:00, so at 12:00 the schedule is back. One set at 19:30
// would run to 20:30, but the off edge at 20:00 comes first, so it ends exactly then. With the
// relay disabled, with an off date of another day, or with an off time "20:00" that never equals
// HH:mm:ss clock text, no edge falls at 20:00 and the override runs to 20:30. An override set at
// 23:30 for 120 minutes ends the next day, so its reason shows the date.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayPrecedence,
    ::testing::Values(
        PrecedenceCase{
            "the schedule alone", {}, {}, kDaily, kRelayOn, on14th(12, 0), true, Schedule, "schedule"},
        PrecedenceCase{
            "the schedule's off", {}, {}, kDaily, kRelayOff, on14th(21, 0), false, Schedule, "schedule"},
        PrecedenceCase{"an override beats the schedule",
                       {},
                       manual(false, on14th(11, 0)),
                       kDaily,
                       kRelayOn,
                       on14th(11, 30),
                       false,
                       Override,
                       "manual override until 12:00:00"},
        PrecedenceCase{"an alarm beats an override", kLowBattery, manual(true, on14th(11, 0)), kDaily,
                       kRelayOn, on14th(11, 30), false, Alarm, "held off by alarm: Battery below 11.8 V"},
        PrecedenceCase{"an alarm may hold a relay on",
                       RelayHold{true, QStringLiteral("Heat sink above 60 °C")},
                       {},
                       kDaily,
                       kRelayOff,
                       on14th(22, 0),
                       true,
                       Alarm,
                       "held on by alarm: Heat sink above 60 °C"},
        PrecedenceCase{"an override ends after its minutes",
                       {},
                       manual(false, on14th(11, 0)),
                       kDaily,
                       kRelayOn,
                       on14th(12, 0),
                       true,
                       Schedule,
                       "schedule"},
        PrecedenceCase{"an override lasts to the next edge when that comes first",
                       {},
                       manual(true, on14th(19, 30)),
                       kDaily,
                       kRelayOn,
                       on14th(19, 59, 59),
                       true,
                       Override,
                       "manual override until 20:00:00"},
        PrecedenceCase{"an override ends at the next edge",
                       {},
                       manual(true, on14th(19, 30)),
                       kDaily,
                       kRelayOff,
                       on14th(20, 0),
                       false,
                       Schedule,
                       "schedule"},
        PrecedenceCase{"an edge of a disabled relay does not end an override",
                       {},
                       manual(true, on14th(19, 30)),
                       RelaySchedule{"08:00:00", "20:00:00", "", "", false},
                       kRelayOff,
                       on14th(20, 15),
                       true,
                       Override,
                       "manual override until 20:30:00"},
        PrecedenceCase{"an edge on another date does not end an override",
                       {},
                       manual(true, on14th(19, 30)),
                       RelaySchedule{"08:00:00", "20:00:00", "", "15.03.2026", true},
                       kRelayOff,
                       on14th(20, 15),
                       true,
                       Override,
                       "manual override until 20:30:00"},
        PrecedenceCase{"an override past midnight shows its date",
                       {},
                       manual(true, on14th(23, 30), 120),
                       kDaily,
                       kRelayOff,
                       on14th(23, 45),
                       true,
                       Override,
                       "manual override until 15.03.2026 01:30:00"},
        PrecedenceCase{"a time the clock never shows is no edge",
                       {},
                       manual(true, on14th(19, 30)),
                       RelaySchedule{"8:00", "20:00", "", "", true},
                       kRelayOff,
                       on14th(20, 15),
                       true,
                       Override,
                       "manual override until 20:30:00"}));

struct EdgeCase {
    const char* what;
    RelaySchedule schedule;
    QDateTime after;
    // An empty `edge` means the schedule never switches after `after`.
    std::optional<QDateTime> edge;
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.what;
}

class ScheduleEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(ScheduleEdge, IsTheNextSwitchingTime) {
    const EdgeCase& c = GetParam();
    EXPECT_EQ(nextScheduleEdge(c.schedule, c.after, kRegional), c.edge) << c.what;
}

// The search starts strictly after `after`, so at 20:00 exactly the next edge is tomorrow's 08:00.
// A dated on rule gives its own day. A date already past, a disabled relay or empty texts give no
// edge.
INSTANTIATE_TEST_SUITE_P(
    Table, ScheduleEdge,
    ::testing::Values(
        EdgeCase{"the off time later today", kDaily, on14th(12, 0), on14th(20, 0)},
        EdgeCase{"tomorrow's on time after the last edge of today", kDaily, on14th(20, 0),
                 QDateTime(QDate(2026, 3, 15), QTime(8, 0))},
        EdgeCase{"a dated rule on its day",
                 {"08:00:00", "", "20.03.2026", "", true},
                 on14th(12, 0),
                 QDateTime(QDate(2026, 3, 20), QTime(8, 0))},
        EdgeCase{"a dated rule in the past", {"08:00:00", "", "13.03.2026", "", true}, on14th(7, 0), {}},
        EdgeCase{"a disabled relay", RelaySchedule{"08:00:00", "20:00:00", "", "", false}, on14th(12, 0), {}},
        EdgeCase{"empty texts", RelaySchedule{"", "", "", "", true}, on14th(12, 0), {}}));

TEST(OverrideMinutes, AbsentIsTheDefaultAndBadTextIsNamed) {
    test::TestEnv env;
    QStringList problems;
    // An absent key gives the default, reports no problem and does not create the key.
    EXPECT_EQ(readOverrideMinutes(&problems), kDefaultOverrideMinutes);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_FALSE(env.store().keyExists(keys::Outputs));

    // The length is stored as text, so "15" reads back as 15.
    ASSERT_TRUE(writeOverrideMinutes(15));
    EXPECT_EQ(env.stored(keys::Outputs, "Override minutes"), "15");
    EXPECT_EQ(readOverrideMinutes(&problems), 15);

    // Zero, a word, a fraction and a number above 10080 are all outside whole minutes from 1 to
    // 10080. Each one gives the default and one problem naming the stored text.
    for (const char* bad : {"0", "soon", "1.5", "99999"}) {
        env.store().setText(keys::Outputs, "Override minutes", bad);
        problems.clear();
        EXPECT_EQ(readOverrideMinutes(&problems), kDefaultOverrideMinutes) << bad;
        EXPECT_EQ(problems,
                  QStringList{QStringLiteral("Output setting 'Override minutes' = '%1' is ignored: must be "
                                             "a whole number of minutes from 1 to 10080.")
                                  .arg(bad)});
    }
    // An integer value is refused for its type, with its own message, even though 5 would be in
    // range.
    env.store().setInteger(keys::Outputs, "Override minutes", 5);
    problems.clear();
    EXPECT_EQ(readOverrideMinutes(&problems), kDefaultOverrideMinutes);
    EXPECT_EQ(problems,
              QStringList{"Output setting 'Override minutes' is ignored: it is not stored as text."});
}

} // namespace
