/*
 * Drives the nine channel charts with real wheel, mouse and key events through QCustomPlot, and
 * checks the time axis, the value axis and the follow or pause state. The fixture shows the host
 * window, sizes the Graphs tab and replots each chart, so axis rectangles have their on-screen
 * geometry before any event is aimed at them. Helpers turn fractions of a chart's axis rectangle
 * into pixels and send wheel and drag events there. endsAt checks that a following view spans the
 * scrollbar's span and ends just after the newest point, or is clamped to the day.
 */
#include "RecordingRig.h"
#include "recording/TimeOfDay.h"
#include "support/TestEnv.h"
#include "widgets/ChannelChart.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <qcustomplot.h>

using namespace vora;

namespace {

// The nine charts of the Graphs tab shown on screen, driven with the mouse.
class ChartZoomTest : public ::testing::Test {
protected:
    ChartZoomTest() {
        rig.host.resize(1200, 900);
        // The tab is taken as Chart1's grandparent and given the same 1200 by 900 size as the
        // host.
        tab = rig.host.findChild<QWidget*>(QStringLiteral("Chart1"))->parentWidget()->parentWidget();
        tab->resize(1200, 900);
        rig.host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&rig.host));
        // Replotting lays out each axis rectangle, which inside() reads to aim every event.
        for (Channel& ch : rig.channels)
            ch.chart->plot()->replot();
    }

    QCustomPlot* plot(int n) { return rig.channel(n).chart->plot(); }
    // Maps fractions of the axis rectangle to a pixel: for a rectangle at x 50 and 400 wide, fx
    // 0.5 gives 250.
    QPoint inside(int n, double fx, double fy) {
        const QRect r = plot(n)->axisRect()->rect();
        return QPoint(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy));
    }
    void wheel(int n, int delta) {
        const QPointF at = inside(n, 0.5, 0.5);
        // Only a vertical angle delta is set; 120 is one notch in Qt's units.
        QWheelEvent e(at, plot(n)->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot(n), &e);
    }
    void drag(int n, Qt::KeyboardModifiers modifiers = {}) {
        // The drag runs from 20%,20% to 60%,70% of the axis rectangle, so it moves right across
        // 40% of the width and down across half the height.
        const QPoint from = inside(n, 0.2, 0.2), to = inside(n, 0.6, 0.7);
        QTest::mousePress(plot(n), Qt::LeftButton, modifiers, from);
        for (const QPoint& at : {(from + to) / 2, to}) {
            // QTest::mouseMove carries no buttons or modifiers; the drag needs both.
            QMouseEvent move(QEvent::MouseMove, at, plot(n)->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             modifiers);
            QCoreApplication::sendEvent(plot(n), &move);
        }
        QTest::mouseRelease(plot(n), Qt::LeftButton, modifiers, to);
    }
    QCPRange bottom(int n) { return plot(n)->xAxis->range(); }
    QCPRange left(int n) { return plot(n)->yAxis->range(); }

    vora::test::TestEnv env;
    vora::test::RecordingRig rig;
    QWidget* tab = nullptr;
};

bool same(const QCPRange& a, double lower, double upper) {
    return std::abs(a.lower - lower) < 1e-9 && std::abs(a.upper - upper) < 1e-9;
}

// The view ends a few pixels after `newest` and spans `span` minutes, kept within the day.
::testing::AssertionResult endsAt(const ChannelChart& chart, double newest, double span) {
    const double lower = chart.bottomMinimum(), upper = chart.bottomMaximum();
    if (std::abs(upper - lower - span) > 1e-9)
        return ::testing::AssertionFailure() << "spans " << upper - lower << ", not " << span;
    // Clamped means the view starts at 0 or ends at 1440. At 00:00:05 with span 60, the view is
    // 0..60 and upper equals min(60, 1440). Unclamped, newest 720 with span 60 needs upper in
    // (720, 721.8], because 3% of 60 is 1.8.
    const bool clamped = upper == std::min(span, 1440.0) || upper == 1440;
    if (!clamped && (upper <= newest || upper - newest > span * 0.03))
        return ::testing::AssertionFailure() << "ends at " << upper << ", the newest point is at " << newest;
    if (clamped && (newest < lower || newest > upper))
        return ::testing::AssertionFailure() << newest << " outside " << lower << ".." << upper;
    return ::testing::AssertionSuccess();
}

TEST_F(ChartZoomTest, BeforeAnyPointTheViewEndsAtTheTimeOfDay) {
    // The rig was built at 12:00.
    for (int n = 1; n <= 9; ++n) {
        // The rig was built at 12:00, which is 720 minutes. With no points, each view ends there
        // over the default 60-minute span.
        EXPECT_TRUE(endsAt(*rig.channel(n).chart, 720, 60)) << n;
        EXPECT_EQ(rig.channel(n).chart->plot()->xAxis->label(), QStringLiteral("Time of day"));
    }
}

TEST_F(ChartZoomTest, AfterADayOfPointsTheViewEndsAtTheNewestPointAtEachSpan) {
    Channel& ch = rig.channel(2);
    const int spans[] = {60, 300, 720, 1440, 61, 1000};
    env.clock.set(QDateTime(QDate(2026, 3, 15), QTime(0, 0, 5)));
    // 2880 ticks 30 seconds apart cover one day from 00:00:05. Every 120 ticks, one hour, the next
    // span in the list is set and checked.
    for (int tick = 0; tick < 24 * 60 * 2; ++tick) {
        rig.showValue(2, tick % 100);
        rig.recorder->CmdTimerTimer(2);
        const double newest = minutesOfDay(env.clock.now().time());
        if (tick % 120 == 0) { // every hour another span
            const int span = spans[(tick / 120) % std::size(spans)];
            ch.zoom->setValue(span);
            ASSERT_TRUE(endsAt(*ch.chart, newest, span)) << "at " << newest;
        }
        env.clock.advanceSeconds(30);
    }
    // The loop advanced the clock once more after the last sample, so the newest point is 30
    // seconds back: 23:59:35, about 1439.58 minutes.
    const double newest = minutesOfDay(env.clock.now().addSecs(-30).time());
    for (int span : spans) {
        ch.zoom->setValue(span);
        EXPECT_TRUE(endsAt(*ch.chart, newest, span)) << span;
        EXPECT_TRUE(ch.chart->isFollowing());
    }
    // All 2880 samples of the day are still on the chart.
    EXPECT_EQ(ch.chart->pointCount(), 24 * 60 * 2);
}

TEST_F(ChartZoomTest, TheWheelZoomsOnlyTheTimeAxisAndPauses) {
    for (int n = 1; n <= 9; ++n) {
        // One notch forward narrows the time axis below its initial 60 minutes, while the value
        // axis stays 0 to 100.
        wheel(n, 120);
        EXPECT_LT(bottom(n).size(), 60) << n;
        EXPECT_TRUE(same(left(n), 0, 100)) << n << ": " << left(n).lower << ".." << left(n).upper;
        EXPECT_FALSE(rig.channel(n).chart->isFollowing()) << n;
        EXPECT_EQ(rig.channel(n).chart->modeMark(), QStringLiteral("paused")) << n;
    }
}

TEST_F(ChartZoomTest, DraggingPansBackInTimeAndPauses) {
    for (int n = 1; n <= 9; ++n) {
        const QCPRange before = bottom(n);
        drag(n); // left to right: earlier times come into view
        // Dragging right by 40% of the width moves the view back by more than 5 minutes while its
        // span is kept.
        EXPECT_LT(bottom(n).upper, before.upper - 5) << n;
        EXPECT_NEAR(bottom(n).size(), before.size(), 1e-9) << n;
        EXPECT_TRUE(same(left(n), 0, 100)) << n;
        EXPECT_FALSE(rig.channel(n).chart->isFollowing()) << n;
    }
    // A paused chart stays where it was put when points come in.
    const QCPRange paused = bottom(3);
    // A new sample on the paused chart 3 must leave its view where the drag put it.
    rig.showValue(3, 40);
    rig.recorder->CmdTimerTimer(3);
    EXPECT_TRUE(same(bottom(3), paused.lower, paused.upper));
}

TEST_F(ChartZoomTest, OnlyChartsTwoToNineZoomARectangleDraggedWithShift) {
    for (int n = 1; n <= 9; ++n) {
        const QCPRange before = bottom(n);
        drag(n, Qt::ShiftModifier);
        EXPECT_FALSE(rig.channel(n).chart->isFollowing()) << n;
        // Chart 1 treats a shift drag as a plain pan. Charts 2 to 9 zoom into the dragged
        // rectangle, which pulls both axes in from each side by more than 5 units.
        if (n == 1) {
            EXPECT_NEAR(bottom(n).size(), before.size(), 1e-9) << "panned";
            EXPECT_TRUE(same(left(n), 0, 100));
        } else {
            EXPECT_GT(bottom(n).lower, before.lower + 5) << n;
            EXPECT_LT(bottom(n).upper, before.upper - 5) << n;
            EXPECT_GT(left(n).lower, 5) << n;
            EXPECT_LT(left(n).upper, 95) << n;
        }
    }
}

TEST_F(ChartZoomTest, DoubleClickOrHomeFollowsAgainWithTheScrollbarsSpan) {
    Channel& ch = rig.channel(4);
    ch.zoom->setValue(300);
    // This value range is what following restores later, after the shift drag and the wheel have
    // changed it.
    ch.chart->setLeftRange(-20, 40);
    drag(4, Qt::ShiftModifier);
    wheel(4, 240);
    ASSERT_FALSE(ch.chart->isFollowing());
    // 90 seconds after 12:00 is 721.5 minutes, the time of the sample recorded next.
    env.clock.advanceSeconds(90);
    rig.showValue(4, 10);
    rig.recorder->CmdTimerTimer(4);
    QTest::mouseDClick(plot(4), Qt::LeftButton, {}, inside(4, 0.5, 0.5));
    EXPECT_TRUE(ch.chart->isFollowing());
    EXPECT_EQ(ch.chart->modeMark(), QStringLiteral("following"));
    // The view ends at that sample over the 300-minute scrollbar span, and the value axis returns
    // to -20..40.
    EXPECT_TRUE(endsAt(*ch.chart, 721.5, 300));
    EXPECT_TRUE(same(left(4), -20, 40));

    wheel(1, 120);
    ASSERT_FALSE(rig.channel(1).chart->isFollowing());
    // Home reaches the chart only through key events, so the plot is given focus first.
    plot(1)->setFocus();
    QTest::keyClick(plot(1), Qt::Key_Home);
    EXPECT_TRUE(rig.channel(1).chart->isFollowing());
    // Chart 1 has no point, so it ends at the current time of day, which is also 721.5.
    EXPECT_TRUE(endsAt(*rig.channel(1).chart, 721.5, 60)) << "no point yet: the time of day";
    EXPECT_TRUE(rig.channel(5).chart->isFollowing()); // others untouched
    // Chart 5 was never paused or refollowed, so it still ends at 720 from when the rig was built.
    EXPECT_TRUE(endsAt(*rig.channel(5).chart, 720, 60));
}

} // namespace
