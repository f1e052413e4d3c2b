/*
 * Tests how energy settings are read from and written to the settings store, and how their channel
 * choices are checked against channel unit names. Writing stores only values that differ from the
 * defaults, one key per field, and removes values that are taken back to their default. Reading
 * turns absent keys into defaults, and it reports each malformed value as one problem line while
 * ignoring that value. The check functions return an empty string for a valid choice, and
 * otherwise a sentence naming the channel and its unit.
 */
#include "channels/EnergySettings.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vora;

namespace {

// The arrays are 0-based and the keys 1-based, so power[2] is stored as 'Power3 ...' and charge[3]
// as 'Charge4 ...'.
EnergySettings sample() {
    EnergySettings s;
    s.power[0] = {1, 4, QStringLiteral("Panels")};
    // An empty name stores no name key, and the display name then falls back to 'Power3'.
    s.power[2] = {2, 3, QString()};
    s.charge[3] = {true, true};
    // signed false is the default, so 'Charge3 signed' is not written.
    s.charge[2] = {true, false};
    s.maxGapSeconds = 30;
    return s;
}

// Channel 5 is made 'Temperature' on top of the shared units; the cases below expect channels 1
// and 2 to show 'Voltage', channels 3 and 4 'Ampere', and channel 9 'Volt'.
ChannelUnitNames units() {
    ChannelUnitNames u = test::voltageAndAmpereUnits();
    u[4] = QStringLiteral("Temperature");
    return u;
}

TEST(EnergySettings, AbsentValuesReadAsDefaultsWithoutCreatingTheKey) {
    test::TestEnv env;
    QStringList problems;
    EXPECT_EQ(readEnergySettings(&problems), EnergySettings{});
    EXPECT_TRUE(problems.isEmpty());
    // Reading never creates the key, and writing nothing but defaults leaves it absent as well.
    EXPECT_FALSE(env.store().keyExists(keys::Energy));
    EXPECT_TRUE(writeEnergySettings(EnergySettings{}));
    EXPECT_FALSE(env.store().keyExists(keys::Energy));
    EXPECT_EQ(EnergySettings{}.maxGapSeconds, 10);
}

TEST(EnergySettings, RoundTripThroughTheStoreInOneCommit) {
    test::TestEnv env;
    ASSERT_TRUE(writeEnergySettings(sample()));
    QStringList problems;
    EXPECT_EQ(readEnergySettings(&problems), sample());
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(env.stored(keys::Energy, "Power1 voltage"), "1");
    EXPECT_EQ(env.stored(keys::Energy, "Power1 current"), "4");
    EXPECT_EQ(env.stored(keys::Energy, "Power1 name"), "Panels");
    EXPECT_EQ(env.stored(keys::Energy, "Power3 voltage"), "2");
    EXPECT_EQ(env.stored(keys::Energy, "Charge4 count"), "yes");
    EXPECT_EQ(env.stored(keys::Energy, "Charge4 signed"), "yes");
    EXPECT_EQ(env.stored(keys::Energy, "Charge3 count"), "yes");
    EXPECT_FALSE(env.has(keys::Energy, "Charge3 signed"));
    EXPECT_EQ(env.stored(keys::Energy, "Max gap"), "30");
    EXPECT_FALSE(env.has(keys::Energy, "Power3 name"));
    EXPECT_EQ(powerDisplayName(sample(), 1), "Panels");
    EXPECT_EQ(powerDisplayName(sample(), 3), "Power3");

    // Taking definitions back to their defaults removes their values.
    EnergySettings fewer = sample();
    // Resetting a pair and the gap to their defaults must delete the stored values rather than
    // write default text.
    fewer.power[0] = {};
    fewer.maxGapSeconds = 10;
    ASSERT_TRUE(writeEnergySettings(fewer));
    EXPECT_FALSE(env.has(keys::Energy, "Power1 voltage"));
    EXPECT_FALSE(env.has(keys::Energy, "Power1 name"));
    EXPECT_FALSE(env.has(keys::Energy, "Max gap"));
    EXPECT_EQ(readEnergySettings(nullptr), fewer);
}

TEST(EnergySettings, MalformedValuesAreReportedAndIgnored) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    // Each row stores one bad value; the read must return defaults and exactly one problem, worded
    // as the sentence built below.
    const Case cases[] = {
        {"Power1 voltage", "x", "must be a channel number from 1 to 9"},
        {"Power2 current", "0", "must be a channel number from 1 to 9"},
        {"Power4 voltage", "10", "must be a channel number from 1 to 9"},
        {"Charge2 count", "maybe", "must be 'yes' or 'no'"},
        {"Charge9 signed", "1", "must be 'yes' or 'no'"},
        {"Max gap", "0", "must be whole seconds from 1 to 3600"},
        {"Max gap", "2.5", "must be whole seconds from 1 to 3600"},
        {"Max gap", "3601", "must be whole seconds from 1 to 3600"},
    };
    for (const Case& c : cases) {
        test::TestEnv env;
        ASSERT_TRUE(env.store().setText(keys::Energy, c.name, c.text));
        QStringList problems;
        EXPECT_EQ(readEnergySettings(&problems), EnergySettings{}) << c.name << " = " << c.text;
        ASSERT_EQ(problems.size(), 1) << c.name;
        EXPECT_EQ(problems[0].toStdString(), QStringLiteral("Energy setting '%1' = '%2' is ignored: %3.")
                                                 .arg(c.name, c.text, c.reason)
                                                 .toStdString());
    }
    test::TestEnv env;
    // A value stored as an integer is reported as not being text and is ignored, which leaves
    // current at 0.
    ASSERT_TRUE(env.store().setInteger(keys::Energy, "Power1 current", 4));
    // Surrounding spaces are trimmed, and key names and 'yes' match regardless of case, so
    // 'charge5 COUNT' = 'Yes' switches on charge[4].
    ASSERT_TRUE(env.store().setText(keys::Energy, "Power1 voltage", " 2 "));
    ASSERT_TRUE(env.store().setText(keys::Energy, "charge5 COUNT", "Yes"));
    QStringList problems;
    const EnergySettings s = readEnergySettings(&problems);
    EXPECT_EQ(s.power[0].voltage, 2);
    EXPECT_EQ(s.power[0].current, 0);
    EXPECT_TRUE(s.charge[4].count);
    EXPECT_EQ(problems, QStringList{"Energy setting 'Power1 current' is ignored: it is not stored as text."});
}

TEST(EnergySettings, SaysWhyAPairDoesNotQualify) {
    struct Case {
        int voltage, current;
        const char* problem;
    };
    // An empty string means the pair qualifies.
    const Case cases[] = {
        {1, 4, ""},
        {2, 3, ""},
        {0, 4, "the voltage channel must be a channel number from 1 to 9"},
        {1, 10, "the current channel must be a channel number from 1 to 9"},
        {3, 3, "channel 3 cannot be both the voltage and the current channel"},
        {3, 4, "the voltage channel 3 shows 'Ampere', not 'Voltage'"},
        {5, 4, "the voltage channel 5 shows 'Temperature', not 'Voltage'"},
        {1, 2, "the current channel 2 shows 'Voltage', not 'Ampere'"},
        {1, 9, "the current channel 9 shows 'Volt', not 'Ampere'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(powerPairProblem(c.voltage, c.current, units()).toStdString(), c.problem)
            << c.voltage << " x " << c.current;
    EXPECT_EQ(chargeChannelProblem(4, units()), "");
    EXPECT_EQ(chargeChannelProblem(1, units()), "channel 1 shows 'Voltage', not 'Ampere'");

    EnergySettings s = sample();
    // Voltage and current are swapped, so the voltage side lands on an Ampere channel, and the
    // message opens with the pair's name.
    s.power[1] = {4, 1, QStringLiteral("Backwards")};
    s.charge[0].count = true;
    s.charge[5] = {false, true}; // switched off: not a problem
    // Only the two failing definitions are reported, each as a full sentence ending with a period;
    // the valid pairs and charges add nothing.
    EXPECT_EQ(energySettingsProblems(s, units()),
              (QStringList{"Backwards is not counted: the voltage channel 4 shows 'Ampere', not 'Voltage'.",
                           "Charge of channel 1 is not counted: channel 1 shows 'Voltage', not 'Ampere'."}));
}

} // namespace
