/*
 * Checks how recording places samples in time and trims its text log, using the test clock and a
 * RecordingRig of channels. The helpers minutesOfDay and isDailyClearTime are checked against
 * tables of clock readings. The parameterised suite sets a long time format in
 * services().regional, records every channel at one moment, then fires the clear timer on each
 * side of its cut-off. An empty env.ui.shown is how a test sees that no message came up.
 */
#include "RecordingRig.h"
#include "recording/TimeOfDay.h"
#include "support/TestEnv.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// Minutes are hours times 60, plus minutes, plus seconds over 60: 9:05:03 gives 540 + 5 + 0.05 =
// 545.05. The last case shows milliseconds are dropped, since 12:00:00.999 must give exactly 720.
TEST(TimeOfDay, MinutesSinceMidnightFromTheClockReading) {
    struct Case {
        QTime time;
        double minutes;
    } cases[] = {
        {QTime(0, 0, 0), 0},         {QTime(0, 0, 30), 0.5}, {QTime(9, 5, 3), 545.05},
        {QTime(14, 5, 3), 845.05},   {QTime(15, 0, 0), 900}, {QTime(23, 59, 59), 1439 + 59 / 60.0},
        {QTime(12, 0, 0, 999), 720},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(minutesOfDay(c.time), c.minutes, 1e-9) << c.time.toString().toStdString();
}

// The clear window runs from 23:59:51 to midnight. The cases at 55 seconds past other hours and
// minutes show the hour and minute are checked too, and a null QTime never clears.
TEST(TimeOfDay, DailyClearOnlyInTheLastNineSeconds) {
    struct Case {
        QTime time;
        bool clear;
    } cases[] = {
        {QTime(23, 59, 50), false}, {QTime(23, 59, 51), true},  {QTime(23, 59, 59, 999), true},
        {QTime(0, 0, 0), false},    {QTime(11, 59, 55), false}, {QTime(23, 58, 55), false},
        {QTime(22, 59, 55), false}, {QTime(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDailyClearTime(c.time), c.clear) << c.time.toString().toStdString();
}

// Recording and the daily clear in each regional time format: the chart and the clear follow the
// clock, the grid carries the regional text, and no error is reported.
class RegionalTimeFormat : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    void at(int h, int m, int s) { env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(h, m, s))); }

    // Declared before rig, so it is constructed first and destroyed last.
    vora::test::TestEnv env;
    vora::test::RecordingRig rig;
};

TEST_P(RegionalTimeFormat, RecordsAtTheTimeOfDayAndClearsAtTheEndOfIt) {
    services().regional.longTimeFormat = QLatin1StringView(GetParam().first);
    at(14, 5, 3);
    for (Channel& ch : rig.channels) {
        rig.show(ch.number, QStringLiteral("0,0"), 10);
        rig.recorder->CmdTimerTimer(ch.number);
    }
    // Column 1 of row 1 holds the first sample's time, written in the regional format under test.
    EXPECT_EQ(rig.grid().cell(1, 1), QLatin1StringView(GetParam().second));
    EXPECT_TRUE(rig.logs->log().text().contains(QLatin1StringView(GetParam().second)));
    for (Channel& ch : rig.channels) {
        ASSERT_EQ(ch.chart->pointCount(), 1) << ch.number;
        // 14:05:03 is 840 + 5 + 0.05 = 845.05 minutes, whatever format the grid text uses.
        EXPECT_NEAR(ch.chart->points()[0].first, 845.05, 1e-9) << ch.number;
    }
    // One second before the clear window, so the points must survive.
    at(23, 59, 50);
    rig.recorder->ClearTimerTimer();
    for (Channel& ch : rig.channels)
        EXPECT_EQ(ch.chart->pointCount(), 1) << ch.number;
    at(23, 59, 51);
    rig.recorder->ClearTimerTimer();
    for (Channel& ch : rig.channels)
        EXPECT_EQ(ch.chart->pointCount(), 0) << ch.number;
    EXPECT_TRUE(env.ui.shown.empty()) << env.ui.allTexts().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Formats, RegionalTimeFormat,
                         ::testing::Values(std::pair{"HH:mm:ss", "14:05:03"},
                                           std::pair{"H:mm:ss", "14:05:03"},
                                           std::pair{"h:mm:ss AP", "2:05:03 PM"},
                                           std::pair{"AP h:mm:ss", "PM 2:05:03"},
                                           std::pair{"hh:mm:ss AP", "02:05:03 PM"}));

TEST(RegionalTimeFormatMorning, OneDigitHourRecordsWithoutError) {
    vora::test::TestEnv env;
    vora::test::RecordingRig rig;
    services().regional.longTimeFormat = QStringLiteral("h:mm:ss AP");
    env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(9, 5, 3)));
    rig.recorder->CmdTimerTimer(2);
    EXPECT_EQ(rig.grid().cell(1, 1), QStringLiteral("9:05:03 AM"));
    ASSERT_EQ(rig.channel(2).chart->pointCount(), 1);
    EXPECT_NEAR(rig.channel(2).chart->points()[0].first, 545.05, 1e-9);
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST(LogText, KeepsItsNewestTwentyThousandLines) {
    vora::test::TestEnv env;
    vora::test::RecordingRig rig;
    for (int i = 1; i <= 20001; ++i) {
        rig.show(2, QStringLiteral("0,0"), 5, QStringLiteral("Solar = %1").arg(i));
        rig.recorder->CmdTimerTimer(2);
    }
    const QStringList lines = rig.logs->log().text().split(u'\n');
    // The line for sample 1 has been dropped, so the log runs from sample 2 to 20001.
    ASSERT_EQ(lines.size(), 20000);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("->   Solar = 2"))) << lines.front().toStdString();
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("->   Solar = 20001"))) << lines.back().toStdString();
    // The table keeps every sample.
    EXPECT_EQ(rig.recorder->rowCounter(2), 20001);
    EXPECT_EQ(rig.grid().cell(3, 20001), QStringLiteral("0,0"));
}

} // namespace
