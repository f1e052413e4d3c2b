/*
 * Drives the recorder through the full recording rig and through a bare model, calling the
 * per-channel record handler and the daily clear handler directly under a scripted clock. Each
 * record call writes the date, the time and the channel's reading into that channel's next table
 * row, may add a log line and adds a chart point. The clear handler empties the chart points near
 * midnight and leaves the table alone. The last test checks timers, header names and chart points
 * with no widgets at all.
 */
#include "RecordingRig.h"
#include "channels/ChannelCount.h"
#include "platform/VoraError.h"
#include "support/TestEnv.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vora;

namespace {

class RecorderTest : public ::testing::Test {
protected:
    // Moves the scripted clock to h:m:s of the fixed test day; tests that never call it see
    // 12:00:00, as the first test expects.
    void at(int h, int m, int s) { env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(h, m, s))); }
    // Empty lines are skipped so that a trailing newline does not count as a log line; tests
    // compare these lists before and after one record call.
    QStringList logLines() const { return rig.logs->log().text().split(u'\n', Qt::SkipEmptyParts); }

    // Declared before rig, so it is built first and destroyed last, which keeps the environment
    // alive around the rig as the rig needs.
    vora::test::TestEnv env;
    vora::test::RecordingRig rig;
};

TEST_F(RecorderTest, FirstSampleLandsInRowOne) {
    rig.show(4, QStringLiteral("230,1"));
    // Channel 4's reading goes to column 5 (channel number plus one), after the date in column 0
    // and the time in column 1; row 0 keeps the headers.
    rig.recorder->CmdTimerTimer(4);
    EXPECT_EQ(rig.grid().cell(0, 1), QStringLiteral("14.03.2026"));
    EXPECT_EQ(rig.grid().cell(1, 1), QStringLiteral("12:00:00"));
    EXPECT_EQ(rig.grid().cell(5, 1), QStringLiteral("230,1"));
    EXPECT_EQ(rig.recorder->rowCounter(4), 1);
    EXPECT_EQ(rig.grid().cell(0, 0), QStringLiteral("Date"));
}

TEST_F(RecorderTest, FiveAndTenSecondChannelsShareRows) {
    // Channel 1 every 5 s, channel 2 every 10 s, started together; channel 2 ticks second.
    for (int t = 5; t <= 20; t += 5) {
        at(12, 0, t);
        rig.recorder->CmdTimerTimer(1);
        if (t % 10 == 0)
            rig.recorder->CmdTimerTimer(2);
    }
    EXPECT_EQ(rig.recorder->rowCounter(1), 4);
    EXPECT_EQ(rig.recorder->rowCounter(2), 2);
    // Each channel keeps its own row counter but writes date and time into its row, so the later
    // writer wins: at 5 s channel 1 fills row 1 with 12:00:05; at 10 s channel 1 takes row 2 and
    // channel 2 takes row 1, overwriting its time with 12:00:10; at 20 s channel 2's second sample
    // lands in row 2.
    const char* times[] = {"12:00:10", "12:00:20", "12:00:15", "12:00:20"}; // rows 1..4
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(rig.grid().cell(1, r), QLatin1StringView(times[r - 1])) << r;
        EXPECT_EQ(rig.grid().cell(2, r), QStringLiteral("0,0"));
        // Channel 2's column 3 is filled only in the two rows its counter reached.
        EXPECT_EQ(rig.grid().cell(3, r).isEmpty(), r > 2);
    }
    EXPECT_TRUE(rig.grid().cell(2, 5).isEmpty());
}

TEST_F(RecorderTest, LogLineOnlyWhileTheMeterStandsAboveZero) {
    // position is the meter's position, minimum the low end of the channel's range, and line
    // whether a log line is expected.
    struct Case {
        int channel;
        int minimum;
        int position;
        bool line;
    } cases[] = {
        {1, 0, 50, true}, {1, 0, 0, false}, // channel 1 under the same rule as the others
        {2, 0, 1, true},  {2, 0, 0, false}, {9, -10, -3, false}, {9, -10, 4, true},
    };
    // The rule is position above zero, not above the minimum: channel 9 at -3 with a minimum of
    // -10 writes no line.
    for (const Case& c : cases) {
        rig.model.setRange(c.channel, c.minimum, 100);
        rig.show(c.channel, QStringLiteral("0,0"), c.position, QStringLiteral("Solar = 12,5"));
        const QStringList before = logLines();
        rig.recorder->CmdTimerTimer(c.channel);
        const QStringList after = logLines();
        if (c.line) {
            ASSERT_EQ(after.size(), before.size() + 1) << c.channel << " at " << c.position;
            // The logged text is the value line passed to show, not the reading written to the
            // table.
            EXPECT_EQ(after.back(), QStringLiteral("14.03.2026 12:00:00  ->   Solar = 12,5"));
        } else {
            EXPECT_EQ(after, before) << c.channel << " at " << c.position;
        }
        // The table row is written whether or not a log line is.
        EXPECT_EQ(rig.grid().cell(c.channel + 1, rig.recorder->rowCounter(c.channel)), QStringLiteral("0,0"));
    }
}

TEST_F(RecorderTest, ChartPointsAtTheMinuteOfTheDay) {
    Channel& ch = rig.channel(3);
    // The chart plots the value the read-out shows, not the base value.
    rig.showValue(3, 12.25);
    rig.setBase(3, 0.5L);
    at(14, 59, 59);
    rig.recorder->CmdTimerTimer(3);
    rig.showValue(3, 13.5);
    at(15, 0, 0);
    rig.recorder->CmdTimerTimer(3);
    at(15, 30, 0);
    rig.recorder->CmdTimerTimer(3);
    const std::vector<std::pair<double, double>> points = ch.chart->points();
    ASSERT_EQ(points.size(), 3u);
    // At 14:59:59 x is 14*60 + 59 + 59/60 = 899.98333 minutes; 15:00 gives exactly 900 and 15:30
    // gives 930.
    EXPECT_NEAR(points[0].first, 899.983333, 1e-6);
    EXPECT_EQ(points[1], std::make_pair(900.0, 13.5));
    EXPECT_EQ(points[2], std::make_pair(930.0, 13.5));
    // The first point carries 12.25, the value shown when it was recorded, not the 0.5 base set
    // after it.
    EXPECT_EQ(points[0].second, 12.25);
}

TEST_F(RecorderTest, DailyClearFromTheLastNineSeconds) {
    for (Channel& ch : rig.channels) {
        rig.recorder->CmdTimerTimer(ch.number);
        rig.grid().setCell(0, 0, QStringLiteral("Date"));
    }
    at(23, 59, 50);
    // At 23:59:50 the clear does not act yet and each chart keeps its one point; one second later
    // it does.
    rig.recorder->ClearTimerTimer();
    for (Channel& ch : rig.channels)
        EXPECT_EQ(ch.chart->pointCount(), 1) << ch.number;
    at(23, 59, 51);
    rig.recorder->ClearTimerTimer();
    for (Channel& ch : rig.channels)
        EXPECT_EQ(ch.chart->pointCount(), 0) << ch.number;
    // Column 10 is channel 9; its row 1 from the first loop survives the clear.
    EXPECT_EQ(rig.grid().cell(10, 1), QStringLiteral("0,0")); // the table is not touched
    EXPECT_TRUE(env.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
}

TEST_F(RecorderTest, EachChannelTimerRecordsItsChannel) {
    // A 1 ms interval makes the real timer fire soon; qWaitFor runs the event loop for up to 5000
    // ms until channel 6 has recorded a row.
    rig.recorder->recordTimer(6)->start(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig.recorder->rowCounter(6) >= 1; }, 5000));
    rig.recorder->recordTimer(6)->stop();
    EXPECT_EQ(rig.recorder->rowCounter(5), 0);
    EXPECT_EQ(rig.grid().cell(7, 1), QStringLiteral("0,0"));
}

} // namespace

TEST_F(RecorderTest, TheTableGrowsRatherThanDropASample) {
    // Rows 0 to 2 only, so the third and fourth samples need rows the grid does not have yet.
    rig.grid().resizeGrid(11, 3); // as after loading a small log file
    for (int i = 1; i <= 4; ++i) {
        rig.show(1, QString::number(i));
        rig.recorder->CmdTimerTimer(1);
    }
    EXPECT_GT(rig.grid().gridRowCount(), 4);
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(rig.grid().cell(2, row), QString::number(row)) << row;
    EXPECT_TRUE(env.ui.shown.empty());
}

// The recorder alone, without a widget: its timers follow the model's enables, take the rate at
// the restore only, the table's headers follow the names and the chart points are its own.
TEST(RecorderCore, OwnsTimersTableAndPointsAndFollowsTheModel) {
    vora::test::TestEnv env;
    ChannelModel model;
    Recorder recorder(model);
    // Stops the daily clear timer so that only the explicit handler call below clears points.
    recorder.clearTimer()->stop();
    for (int n = 1; n <= kChannelCount; ++n) {
        // Timer objects are named by channel number plus one: channel 1's timer is CmdTimer2,
        // channel 9's is CmdTimer10.
        QTimer* timer = recorder.findChild<QTimer*>(QStringLiteral("CmdTimer%1").arg(n + 1));
        ASSERT_EQ(timer, recorder.recordTimer(n)) << n;
        EXPECT_EQ(timer->interval(), 1000);
        EXPECT_FALSE(timer->isActive());
    }
    // A rate is in seconds: "7" becomes 7000 ms, but only once applyRate runs.
    model.setRate(3, QStringLiteral("7"));
    EXPECT_EQ(recorder.recordTimer(3)->interval(), 1000) << "a rate takes effect at the restore";
    recorder.applyRate(3);
    EXPECT_EQ(recorder.recordTimer(3)->interval(), 7000);
    model.setEnabled(3, true);
    EXPECT_TRUE(recorder.recordTimer(3)->isActive());
    model.setRate(3, QStringLiteral("9"));
    EXPECT_EQ(recorder.recordTimer(3)->interval(), 7000) << "a running timer keeps its interval";
    model.setEnabled(3, false);
    EXPECT_FALSE(recorder.recordTimer(3)->isActive());
    // A rate of 0 gives a zero interval, and enabling the channel then leaves the timer stopped.
    model.setRate(4, QStringLiteral("0"));
    recorder.applyRate(4);
    model.setEnabled(4, true);
    EXPECT_FALSE(recorder.recordTimer(4)->isActive()) << "an interval of 0 never fires";
    // A rate that is not a number throws and leaves the interval at its previous 1000 ms.
    model.setRate(5, QStringLiteral("x"));
    EXPECT_THROW(recorder.applyRate(5), VoraError);
    EXPECT_EQ(recorder.recordTimer(5)->interval(), 1000);

    // Channel 2's name becomes the header of its column 3, while column 0 keeps its fixed header.
    model.setName(2, QStringLiteral("Pump"));
    EXPECT_EQ(recorder.table().cell(3, 0), QStringLiteral("Pump"));
    EXPECT_EQ(recorder.table().cell(0, 0), QStringLiteral("Date"));

    QSignalSpy rows(&recorder, &Recorder::rowRecorded);
    recorder.CmdTimerTimer(2);
    recorder.CmdTimerTimer(2);
    EXPECT_EQ(recorder.table().cell(3, 2), kBlankReadout);
    EXPECT_EQ(rows.count(), 2);
    // Both points sit at x 720, noon in minutes of the day, with value 0 since nothing was shown.
    EXPECT_EQ(recorder.chartPoints().points(2), (std::vector<ChartPoints::Point>{{720, 0}, {720, 0}}));
    EXPECT_TRUE(recorder.chartPoints().points(1).empty());
    env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 55)));
    recorder.ClearTimerTimer();
    EXPECT_TRUE(recorder.chartPoints().points(2).empty());
    // The bare recorder created no widgets.
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}
