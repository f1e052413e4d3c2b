/*
 * Checks the once-a-second schedule rule and the relay line built from its result. `evaluateRelay`
 * takes one relay's rule, the clock's time and date texts and the relay's present state ('0' or
 * '1') and gives its new state. `evaluateRelays` applies that rule to each relay in order, and
 * `relayCommandLine` turns the states into the line sent to the device. Matching compares texts
 * exactly, with no trimming, case folding or parsing of times and dates. An empty date text
 * matches any day, and when the on and off rules both match the same second, off wins.
 */
#include "outputs/ScheduleEvaluation.h"
#include "outputs/RelayCommand.h"

#include <gtest/gtest.h>

using namespace vora;

namespace {

// `before` is the relay's state going into the second and `after` the expected result.
struct EvalCase {
    const char* what;
    // Schedule fields in order: on time, off time, on date, off date, enabled.
    RelaySchedule relay;
    QString time;
    QString date;
    char before;
    char after;
};

void PrintTo(const EvalCase& c, std::ostream* os) {
    *os << c.what;
}

// The date text used as "now" by most cases.
const QString kToday = QStringLiteral("14.03.2026");

class RelayEvaluation : public ::testing::TestWithParam<EvalCase> {};

TEST_P(RelayEvaluation, GivesTheNewState) {
    const EvalCase& c = GetParam();
    EXPECT_EQ(evaluateRelay(c.relay, c.time, c.date, c.before), c.after) << c.what;
}

// Take the rule with on at 08:00:00 and off at 18:00:00. At 07:59:59 neither rule matches, so the
// state is kept, and at 00:00:01 a '1' from yesterday stays '1'. An unticked enable keeps whatever
// state there is at either second. "1.1.2000" never equals the clock's "01.01.2000", so that rule
// can never fire.
INSTANTIATE_TEST_SUITE_P(
    Cases, RelayEvaluation,
    ::testing::Values(
        EvalCase{"on second with empty date turns on",
                 {"08:00:00", "18:00:00", "", "", true},
                 "08:00:00",
                 kToday,
                 '0',
                 '1'},
        EvalCase{"empty date matches any other day too",
                 {"08:00:00", "18:00:00", "", "", true},
                 "08:00:00",
                 "15.08.2031",
                 '0',
                 '1'},
        EvalCase{"the second before does nothing",
                 {"08:00:00", "18:00:00", "", "", true},
                 "07:59:59",
                 kToday,
                 '0',
                 '0'},
        EvalCase{"single-digit hour never matches a two-digit format",
                 {"8:00:00", "18:00:00", "", "", true},
                 "08:00:00",
                 kToday,
                 '0',
                 '0'},
        EvalCase{"no trimming of blanks", {" 08:00:00", "", "", "", true}, "08:00:00", kToday, '0', '0'},
        EvalCase{"trailing blank", {"08:00:00 ", "", "", "", true}, "08:00:00", kToday, '0', '0'},
        EvalCase{
            "comparison is case-sensitive", {"8:00:00 am", "", "", "", true}, "8:00:00 AM", kToday, '0', '0'},
        EvalCase{"empty time text is not a wildcard", {"", "", "", "", true}, "08:00:00", kToday, '0', '0'},
        EvalCase{"design date never matches",
                 {"08:00:00", "", "1.1.2000", "", true},
                 "08:00:00",
                 kToday,
                 '0',
                 '0'},
        EvalCase{"design date does not match its two-digit spelling either",
                 {"08:00:00", "", "1.1.2000", "", true},
                 "08:00:00",
                 "01.01.2000",
                 '0',
                 '0'},
        EvalCase{"today's exact date text matches",
                 {"08:00:00", "", kToday, "", true},
                 "08:00:00",
                 kToday,
                 '0',
                 '1'},
        EvalCase{
            "another date does not", {"08:00:00", "", "13.03.2026", "", true}, "08:00:00", kToday, '0', '0'},
        EvalCase{"equal on and off texts leave off",
                 {"08:00:00", "08:00:00", "", "", true},
                 "08:00:00",
                 kToday,
                 '0',
                 '0'},
        EvalCase{"equal on and off texts switch an on relay off",
                 {"08:00:00", "08:00:00", "", "", true},
                 "08:00:00",
                 kToday,
                 '1',
                 '0'},
        EvalCase{"off wins when only its date differs from the on date",
                 {"08:00:00", "08:00:00", kToday, "", true},
                 "08:00:00",
                 kToday,
                 '1',
                 '0'},
        EvalCase{"on rule with wrong date, off rule empty date",
                 {"08:00:00", "08:00:00", "1.1.2000", "", true},
                 "08:00:00",
                 kToday,
                 '1',
                 '0'},
        EvalCase{
            "off second turns off", {"08:00:00", "18:00:00", "", "", true}, "18:00:00", kToday, '1', '0'},
        EvalCase{"off rule with another date keeps on",
                 {"08:00:00", "18:00:00", "", "13.03.2026", true},
                 "18:00:00",
                 kToday,
                 '1',
                 '1'},
        EvalCase{"on again while on stays on",
                 {"08:00:00", "18:00:00", "", "", true},
                 "08:00:00",
                 kToday,
                 '1',
                 '1'},
        EvalCase{"unticked enable keeps off at the on second",
                 {"08:00:00", "18:00:00", "", "", false},
                 "08:00:00",
                 kToday,
                 '0',
                 '0'},
        EvalCase{"unticked enable keeps on at the off second",
                 {"08:00:00", "18:00:00", "", "", false},
                 "18:00:00",
                 kToday,
                 '1',
                 '1'},
        EvalCase{"a state from yesterday is kept until its off rule",
                 {"08:00:00", "18:00:00", "", "", true},
                 "00:00:01",
                 kToday,
                 '1',
                 '1'}));

TEST(RelayEvaluation, RelaysAreIndependentAndKeepTheirOrder) {
    // At 08:00:00, relay 1's on rule fires and relay 2's off rule fires. Relay 3 is disabled and
    // keeps '0', and relay 4 has no rule at that second and keeps '1'.
    RelaySchedules relays{{
        {"08:00:00", "09:00:00", "", "", true},  // on now
        {"07:00:00", "08:00:00", "", "", true},  // off now
        {"08:00:00", "09:00:00", "", "", false}, // not enabled
        {"10:00:00", "11:00:00", "", "", true},  // no rule now
    }};
    const RelayStates before{'0', '1', '0', '1'};
    // The result holds one state per relay, in the same positions as the input.
    EXPECT_EQ(evaluateRelays(relays, "08:00:00", "14.03.2026", before), (RelayStates{'1', '0', '0', '1'}));
}

TEST(RelayCommand, IsEightAsciiBytesEndingInCarriageReturn) {
    struct Case {
        RelayStates states;
        QByteArray bytes;
    };
    // Each line is "CMD", one character per relay and a carriage return. Every expected line is
    // compared byte for byte, whether it is written as escapes or as text.
    const Case cases[] = {
        {{'0', '0', '0', '0'}, QByteArray("\x43\x4D\x44\x30\x30\x30\x30\x0D", 8)},
        {{'1', '0', '0', '0'}, QByteArray("CMD1000\r", 8)},
        {{'0', '1', '0', '1'}, QByteArray("CMD0101\r", 8)},
        {{'1', '1', '1', '1'}, QByteArray("CMD1111\r", 8)},
    };
    for (const Case& c : cases) {
        const QByteArray line = relayCommandLine(c.states);
        // Checking the length on its own makes a missing or extra byte fail with a clear count.
        // The newline check fails if a line feed is ever added.
        EXPECT_EQ(line.size(), 8);
        EXPECT_EQ(line, c.bytes);
        EXPECT_FALSE(line.contains('\n'));
    }
}

} // namespace
