/*
 * Tests how ScheduleForecast judges typed schedule texts against what the clock and date labels of
 * a regional profile display. checkTime and checkDate return a canMatch flag and a problem text,
 * and an empty problem means the text can match. nextSwitch turns one relay schedule, its current
 * state character and a moment into the line that names the relay's next change. Each test is a
 * table of inputs with their exact expected texts. Every case builds a fresh forecast from the
 * test profile, so no state passes from one case to the next.
 */
#include "outputs/ScheduleForecast.h"

#include <gtest/gtest.h>

using namespace vora;

namespace {

// The fixed "today" keeps the date checks independent of the real date: 13.03.2026 is one day
// earlier and so counts as passed, while 14.03.2026 and later dates can still match.
const QDate kToday(2026, 3, 14);

// The labels in the test profile: dd.MM.yyyy and HH:mm:ss.
ScheduleForecast profile() {
    // A new forecast is built on each call, so a case cannot depend on a check made before it.
    return ScheduleForecast(RegionalFormat::testProfile());
}

// A time that parses but is not written the way the clock writes it gets a hint with the exact
// text the clock would show. For example, "7:30" is 07:30 and the clock shows "07:30:00". A text
// that is no time at all, such as "24:00:00", "soon" or an empty string, gets the generic example
// instead.
TEST(ScheduleForecast, TimesThatCanNeverMatchGetAHint) {
    struct Case {
        const char* typed;
        const char* problem; // empty: can match
    } cases[] = {
        {"07:30:00", ""},
        {"23:59:59", ""},
        {"7:30", "Never matches: the clock shows this time as \"07:30:00\"."},
        {"7:30:00", "Never matches: the clock shows this time as \"07:30:00\"."},
        {"07:30", "Never matches: the clock shows this time as \"07:30:00\"."},
        {" 07:30:00", "Never matches: the clock shows this time as \"07:30:00\"."},
        {"7.30", "Never matches: the clock shows this time as \"07:30:00\"."},
        {"24:00:00", "Never matches: the clock shows times like \"07:30:00\"."},
        {"", "Never matches: the clock shows times like \"07:30:00\"."},
        {"soon", "Never matches: the clock shows times like \"07:30:00\"."},
    };
    for (const Case& c : cases) {
        const auto check = profile().checkTime(QString::fromUtf8(c.typed));
        // The expected flag comes from the table: an empty problem string, where *c.problem is 0,
        // means the time must be able to match.
        EXPECT_EQ(check.canMatch, *c.problem == 0) << c.typed;
        EXPECT_EQ(check.problem, QString::fromUtf8(c.problem)) << c.typed;
    }
}

// An empty date matches every day. A real date in another layout gets the exact label text. A
// correct date earlier than kToday is reported as passed. A text that is no date, such as
// "31.02.2026" or an ISO date, gets the generic hint, which also says to leave the field empty for
// every day.
TEST(ScheduleForecast, DatesThatCanNeverMatchGetAHint) {
    struct Case {
        const char* typed;
        const char* problem;
    } cases[] = {
        {"", ""},
        {"14.03.2026", ""},
        {"01.01.2027", ""},
        {"14/03/2026", "Never matches: the date label shows this date as \"14.03.2026\"."},
        {"14.3.2026", "Never matches: the date label shows this date as \"14.03.2026\"."},
        {"1.1.2000", "Never matches: the date label shows this date as \"01.01.2000\"."},
        {"14-3-26", "Never matches: the date label shows this date as \"14.03.2026\"."},
        {"13.03.2026", "Never matches: that day has passed."},
        {"2026-03-14",
         "Never matches: the date label shows dates like \"14.03.2026\"; leave it empty for every day."},
        {"31.02.2026",
         "Never matches: the date label shows dates like \"14.03.2026\"; leave it empty for every day."},
    };
    for (const Case& c : cases) {
        const auto check = profile().checkDate(QString::fromUtf8(c.typed), kToday);
        EXPECT_EQ(check.canMatch, *c.problem == 0) << c.typed;
        EXPECT_EQ(check.problem, QString::fromUtf8(c.problem)) << c.typed;
    }
}

// With M/d/yyyy and h:mm:ss AP, the forecast expects exactly those label texts. "07:30:00" and
// "03/14/2026" are rejected because the labels print no leading zero, and 19:05 is shown as
// "7:05:00 PM".
TEST(ScheduleForecast, OtherRegionalFormatsAreWhatTheLabelsShow) {
    RegionalFormat us;
    us.shortDateFormat = QStringLiteral("M/d/yyyy");
    us.longTimeFormat = QStringLiteral("h:mm:ss AP");
    const ScheduleForecast f(us);
    EXPECT_TRUE(f.checkTime(QStringLiteral("7:30:00 AM")).canMatch);
    EXPECT_EQ(f.checkTime(QStringLiteral("07:30:00")).problem,
              QStringLiteral("Never matches: the clock shows this time as \"7:30:00 AM\"."));
    EXPECT_TRUE(f.checkDate(QStringLiteral("3/14/2026"), kToday).canMatch);
    EXPECT_EQ(f.checkDate(QStringLiteral("03/14/2026"), kToday).problem,
              QStringLiteral("Never matches: the date label shows this date as \"3/14/2026\"."));
    EXPECT_EQ(f.timeText(QTime(19, 5, 0)), QStringLiteral("7:05:00 PM"));
    EXPECT_EQ(f.dateText(QDate(2026, 12, 1)), QStringLiteral("12/1/2026"));
}

// The next switch line, from 12:00:00 on 14.03.2026.
TEST(ScheduleForecast, NextSwitchTable) {
    struct Case {
        const char* what;
        // Judging by the expected lines, the initializers give the on time, off time, on date, off
        // date and the enabled flag, in that order.
        RelaySchedule relay;
        // '1' means the relay is on now, so its next change is the off rule; '0' means it is off,
        // so the on rule comes next.
        char state;
        const char* expected;
    } cases[] = {
        {"every day, later today", {"18:00:00", "20:00:00", "", "", true}, '0', "on at 18:00:00 today"},
        {"every day, the time passed today",
         {"07:30:00", "20:00:00", "", "", true},
         '0',
         "on at 07:30:00 tomorrow"},
        {"on already: the off time comes first",
         {"07:30:00", "20:00:00", "", "", true},
         '1',
         "off at 20:00:00 today"},
        {"on a later day",
         {"07:30:00", "20:00:00", "16.03.2026", "", true},
         '0',
         "on at 07:30:00 on 16.03.2026"},
        {"today's date", {"12:00:01", "20:00:00", "14.03.2026", "", true}, '0', "on at 12:00:01 today"},
        {"this very second is past", {"12:00:00", "20:00:00", "", "", true}, '0', "on at 12:00:00 tomorrow"},
        {"not enabled", {"18:00:00", "20:00:00", "", "", false}, '0', "never: the output is not enabled"},
        {"time typed as 7:30",
         {"7:30", "20:00:00", "", "", true},
         '0',
         "never: the time format is not the one the clock shows"},
        {"date in another format",
         {"07:30:00", "20:00:00", "16/03/2026", "", true},
         '0',
         "never: the date format is not the one the date label shows"},
        {"the design date",
         {"00:00:00", "00:00:00", "1.1.2000", "1.1.2000", true},
         '0',
         "never: the date format is not the one the date label shows"},
        {"a day that has passed",
         {"07:30:00", "20:00:00", "13.03.2026", "", true},
         '0',
         "never: the date has passed"},
        {"today, but earlier",
         {"07:30:00", "20:00:00", "14.03.2026", "", true},
         '0',
         "never: the on time has passed"},
        {"equal on and off: off wins",
         {"18:00:00", "18:00:00", "", "", true},
         '0',
         "never: the off rule matches at the same moment"},
        {"equal on and off, on now", {"18:00:00", "18:00:00", "", "", true}, '1', "off at 18:00:00 today"},
        {"the off rule is broken, on now",
         {"07:30:00", "8pm", "", "", true},
         '1',
         "never: the time format is not the one the clock shows"},
        {"broken on rule does not hide the off rule",
         {"7:30", "20:00:00", "", "", true},
         '1',
         "off at 20:00:00 today"},
    };
    // "Now" is 400 ms past noon, so an on time of 12:00:00 has already passed and moves to
    // tomorrow, while 12:00:01 is still ahead today.
    const QDateTime now(kToday, QTime(12, 0, 0, 400));
    for (const Case& c : cases)
        EXPECT_EQ(profile().nextSwitch(c.relay, c.state, now), QString::fromUtf8(c.expected)) << c.what;
}

} // namespace
