/*
 * Restores a window from a seeded store that holds bad or empty values, and checks what the window
 * keeps. A rate that cannot be converted gives one error report and leaves the recording timer
 * running at its one-second default. Empty limits for Meter1 leave the meter's and the chart's own
 * bounds in place, unless the other limit would invert the chart's axis.
 */
#include "MainWindowFixture.h"

#include "settings/SettingNames.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"

#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

// A stored rate that fails to convert leaves a ticked channel recording at the timer default of
// one second rather than never.
TEST(RecordingRestore, UnconvertibleRateLeavesTheOneSecondDefault) {
    test::MainWindowFixture f;
    f.seedDefaults();
    f.set(keys::TimeRates, "Meter3 rate", "abc");
    f.set(keys::EnableMeasurement, "Measure 3", "true");
    f.create();
    // Exactly one error report, carrying this text.
    EXPECT_EQ(f.env.ui.texts(Kind::ErrorReport), QStringList{"'abc' is not a valid integer value."});
    QTimer* timer = f.timer("CmdTimer4");
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());
    // A timer whose rate was not changed keeps its 5000 ms, so only the bad entry falls back to
    // the default.
    EXPECT_EQ(f.timer("CmdTimer5")->interval(), 5000);
}

TEST(RecordingRestore, AnEmptyStoredLimitLeavesMeterAndChartAsBuilt) {
    struct Case {
        const char* min;
        const char* max;
        int meterMin, meterMax;
        double chartMin, chartMax;
    } cases[] = {
        {"0", "", 0, 150, 0, 100},       // Meter1 keeps its 150, the chart its 100
        {"", "", 0, 150, 0, 100},        //
        {"", "80", 0, 80, 0, 80},        //
        {"120", "", 120, 150, 120, 150}, // the chart's own 100 would invert the axis
        {"-20", "", -20, 150, -20, 100},
    };
    // Each case gets a fresh fixture, so no store or window is shared between cases.
    for (const Case& c : cases) {
        test::MainWindowFixture f;
        f.seedDefaults();
        f.set(keys::MinMax, "Meter1 min", c.min);
        f.set(keys::MinMax, "Meter1 max", c.max);
        f.create();
        // An empty limit produces no error report, unlike the unconvertible rate above.
        EXPECT_TRUE(f.env.ui.texts(Kind::ErrorReport).isEmpty()) << c.min << "/" << c.max;
        auto* meter = f.find<AnalogMeter>("Meter1");
        auto* chart = f.find<ChannelChart>("Chart1");
        EXPECT_EQ(meter->minimum(), c.meterMin) << c.min << "/" << c.max;
        EXPECT_EQ(meter->maximum(), c.meterMax) << c.min << "/" << c.max;
        EXPECT_EQ(chart->leftMinimum(), c.chartMin) << c.min << "/" << c.max;
        EXPECT_EQ(chart->leftMaximum(), c.chartMax) << c.min << "/" << c.max;
    }
}
