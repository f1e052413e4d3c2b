/*
 * Checks how readAlarmSettings and writeAlarmSettings map AlarmSettings to text entries under
 * keys::Alarms in TestEnv's store. Entry names count channels from 1, so channels[2] is stored as
 * "Channel3" and channels[8] as "Channel9". Values equal to their default are not written and
 * absent entries read as defaults, so an all-default write leaves the key absent. Reading accepts
 * a comma decimal, surrounding spaces and any case. Each malformed entry is ignored on its own and
 * described in the problems list rather than shown.
 */
#include "channels/AlarmSettings.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vora;

namespace {

// Adds to lowVoltageDisconnect a disabled channel 9 with both thresholds and relay 4 on, plus a
// no-frame limit of 15 s, so the round trip covers a disabled alarm that keeps its definition.
AlarmSettings sample() {
    AlarmSettings s = test::lowVoltageDisconnect();
    ChannelAlarm& heat = s.channels[8];
    heat.enabled = false; // defined but switched off: kept as defined
    heat.low = -12.5;
    heat.high = 0.1;
    heat.action = AlarmAction{4, true};
    s.noFrameSeconds = 15;
    return s;
}

TEST(AlarmSettings, AbsentValuesReadAsDefaultsWithoutCreatingTheKey) {
    test::TestEnv env;
    QStringList problems;
    EXPECT_EQ(readAlarmSettings(&problems), AlarmSettings{});
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_FALSE(env.store().keyExists(keys::Alarms));
    // Writing the defaults leaves the store as it was.
    EXPECT_TRUE(writeAlarmSettings(AlarmSettings{}));
    EXPECT_FALSE(env.store().keyExists(keys::Alarms));
}

TEST(AlarmSettings, RoundTripThroughTheStore) {
    test::TestEnv env;
    ASSERT_TRUE(writeAlarmSettings(sample()));
    QStringList problems;
    EXPECT_EQ(readAlarmSettings(&problems), sample());
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    // The texts a person reads and edits with the settings tool.
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 low"), "11.8");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 hysteresis"), "0.8");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 delay"), "30");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 enabled"), "yes");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 high"), "");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 action relay"), "2");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel3 action state"), "off");
    EXPECT_EQ(env.stored(keys::Alarms, "Channel9 action state"), "on");
    EXPECT_EQ(env.stored(keys::Alarms, "No frame seconds"), "15");
    // Channel1 keeps its defaults, so none of its entries exists.
    EXPECT_FALSE(env.has(keys::Alarms, "Channel1 low"));

    // Taking a channel back to its default removes its values.
    AlarmSettings fewer = sample();
    fewer.channels[8] = ChannelAlarm{};
    fewer.noFrameSeconds = 0;
    // Writing over stored settings removes the entries that went back to default rather than
    // blanking them.
    ASSERT_TRUE(writeAlarmSettings(fewer));
    EXPECT_EQ(readAlarmSettings(nullptr), fewer);
    EXPECT_FALSE(env.has(keys::Alarms, "Channel9 low"));
    EXPECT_FALSE(env.has(keys::Alarms, "No frame seconds"));
}

// " 11,8 " is trimmed and read with a comma. "None" leaves the channel without an action even
// though a state of "ON" is stored, and an empty high means no threshold and raises no problem.
TEST(AlarmSettings, CommaAndSpacesAndCaseAreAccepted) {
    test::TestEnv env;
    env.store().setText(keys::Alarms, "Channel1 low", " 11,8 ");
    env.store().setText(keys::Alarms, "Channel1 enabled", "Yes");
    env.store().setText(keys::Alarms, "Channel1 action relay", "None");
    env.store().setText(keys::Alarms, "Channel1 action state", "ON");
    env.store().setText(keys::Alarms, "Channel2 high", "");
    QStringList problems;
    const AlarmSettings s = readAlarmSettings(&problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(s.channels[0].low, 11.8);
    EXPECT_TRUE(s.channels[0].enabled);
    EXPECT_FALSE(s.channels[0].action);
    EXPECT_FALSE(s.channels[1].high);
}

// name is the entry under keys::Alarms, text is what is stored there (or nullptr for the integer
// 7), and problem is the exact message expected.
struct MalformedCase {
    const char* name;
    const char* text; // nullptr: stored as an integer
    const char* problem;
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name << " = " << (c.text ? c.text : "(integer)");
}

class MalformedAlarmValue : public ::testing::TestWithParam<MalformedCase> {};

// Each bad value is named with its reason and ignored; the channel's good values still count.
TEST_P(MalformedAlarmValue, IsReportedAndIgnored) {
    const MalformedCase& c = GetParam();
    test::TestEnv env;
    // Sets up a valid baseline for Channel3 and the no-frame limit; the case then overwrites one
    // entry with bad text or an integer.
    env.store().setText(keys::Alarms, "Channel3 enabled", "yes");
    env.store().setText(keys::Alarms, "Channel3 low", "11.8");
    env.store().setText(keys::Alarms, "Channel3 high", "14.4");
    env.store().setText(keys::Alarms, "Channel3 action relay", "2");
    env.store().setText(keys::Alarms, "No frame seconds", "20");
    if (c.text)
        env.store().setText(keys::Alarms, c.name, c.text);
    else
        env.store().setInteger(keys::Alarms, c.name, 7);

    QStringList problems;
    const AlarmSettings s = readAlarmSettings(&problems);
    EXPECT_EQ(problems, QStringList{QString::fromUtf8(c.problem)});
    EXPECT_TRUE(env.ui.shown.empty()); // reported to the caller, not shown by the core

    // What was ignored reads as its default; the rest as stored.
    const ChannelAlarm& a = s.channels[2];
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(a.enabled, name != "Channel3 enabled");
    EXPECT_EQ(a.low, name == "Channel3 low" ? std::nullopt : std::optional<double>(11.8));
    EXPECT_EQ(a.high, name == "Channel3 high" ? std::nullopt : std::optional<double>(14.4));
    EXPECT_EQ(a.hysteresis, 0);
    EXPECT_EQ(a.delaySeconds, 0);
    EXPECT_EQ(a.action.has_value(), name != "Channel3 action relay");
    if (a.action) {
        EXPECT_EQ(*a.action, (AlarmAction{2, false}));
    }
    EXPECT_EQ(s.noFrameSeconds, name == "No frame seconds" ? 0 : 20);
}

// "nan" and mixed separators such as "1,5.0" are rejected as numbers. A high of 11 is rejected
// because it is not above the low of 11.8, which the message quotes. Delays must be whole seconds,
// and both the delay and the no-frame limit must lie within 0 to 86400.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedAlarmValue,
    ::testing::Values(
        MalformedCase{"Channel3 low", "abc",
                      "Alarm setting 'Channel3 low' = 'abc' is ignored: not a number."},
        MalformedCase{"Channel3 low", "nan",
                      "Alarm setting 'Channel3 low' = 'nan' is ignored: not a number."},
        MalformedCase{"Channel3 low", "1.2.3",
                      "Alarm setting 'Channel3 low' = '1.2.3' is ignored: not a number."},
        MalformedCase{"Channel3 low", "1,5.0",
                      "Alarm setting 'Channel3 low' = '1,5.0' is ignored: not a number."},
        MalformedCase{"Channel3 low", nullptr,
                      "Alarm setting 'Channel3 low' is ignored: it is not stored as text."},
        MalformedCase{
            "Channel3 high", "11",
            "Alarm setting 'Channel3 high' = '11' is ignored: must be above 'Channel3 low' (11.8)."},
        MalformedCase{"Channel3 hysteresis", "-0.5",
                      "Alarm setting 'Channel3 hysteresis' = '-0.5' is ignored: must not be negative."},
        MalformedCase{"Channel3 delay", "2.5",
                      "Alarm setting 'Channel3 delay' = '2.5' is ignored: not a whole number of seconds."},
        MalformedCase{"Channel3 delay", "90000",
                      "Alarm setting 'Channel3 delay' = '90000' is ignored: must be 0 to 86400 seconds."},
        MalformedCase{"Channel3 enabled", "maybe",
                      "Alarm setting 'Channel3 enabled' = 'maybe' is ignored: must be 'yes' or 'no'."},
        MalformedCase{
            "Channel3 action relay", "5",
            "Alarm setting 'Channel3 action relay' = '5' is ignored: must be a relay number 1 to 4 or "
            "'none'."},
        MalformedCase{"Channel3 action state", "halfway",
                      "Alarm setting 'Channel3 action state' = 'halfway' is ignored: must be 'on' or 'off'."},
        MalformedCase{"No frame seconds", "-3",
                      "Alarm setting 'No frame seconds' = '-3' is ignored: must be 0 to 86400 seconds."}));

} // namespace
