#include "support/Waiting.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/LogText.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

using namespace vora;
using vora::test::waitUntil;

namespace {

// The chart's coalescing timer: a replot is pending while it runs.
QTimer* replotTimer(ChannelChart& chart) {
    return chart.findChild<QTimer*>(QStringLiteral("ReplotTimer"));
}

// Waits until the chart has nothing left to replot: its coalescing timer has fired and the
// queued replot it asked for has run (a posted event, taken by the next pass of the loop).
bool settled(ChannelChart& chart) {
    if (!waitUntil([&] { return !replotTimer(chart)->isActive(); }))
        return false;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return !replotTimer(chart)->isActive();
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Two tabs: something else in front, the widgets under test behind.
struct TwoTabs {
    QTabWidget tabs;
    QWidget front;
    QWidget back;
    TwoTabs() {
        tabs.addTab(&front, QStringLiteral("Front"));
        tabs.addTab(&back, QStringLiteral("Back"));
        tabs.resize(640, 480);
        back.resize(600, 440);
        tabs.show();
    }
    ~TwoTabs() {
        tabs.removeTab(1);
        tabs.removeTab(0);
        front.setParent(nullptr);
        back.setParent(nullptr);
    }
};

TEST(OffScreen, AHiddenChartIsReplottedOnceWhenShown) {
    TwoTabs t;
    ChannelChart chart(&t.back);
    chart.resize(600, 440);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tabs));
    t.tabs.setCurrentIndex(1); // seen once, so its size is settled
    ASSERT_TRUE(settled(chart));
    t.tabs.setCurrentIndex(0);
    ASSERT_TRUE(settled(chart));
    QSignalSpy replots(chart.plot(), &QCustomPlot::afterReplot);
    for (int i = 0; i < 50; ++i) {
        chart.addPoint(i, i);
        QTest::qWait(10);
    }
    // Every coalesced replot came due while hidden and was put off.
    ASSERT_TRUE(settled(chart));
    EXPECT_EQ(replots.count(), 0);

    t.tabs.setCurrentIndex(1);
    EXPECT_TRUE(waitUntil([&] { return replots.count() >= 1; }));
    ASSERT_TRUE(settled(chart));
    EXPECT_EQ(replots.count(), 1);

    chart.addPoint(60, 1); // on screen: replotted when the coalescing interval is up
    EXPECT_TRUE(replotTimer(chart)->isActive());
    EXPECT_TRUE(waitUntil([&] { return replots.count() >= 2; }));
}

TEST(OffScreen, MetersAndReadoutsOfAHiddenTabPaintOnlyWhenShown) {
    TwoTabs t;
    AnalogMeter meter(&t.back, 0, 100);
    Readout readout(QStringLiteral("0,0"), &t.back);
    readout.move(0, 300);
    meter.resize(300, 250);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tabs));
    PaintCounter meterPaints(&meter), readoutPaints(&readout);
    for (int i = 0; i < 100; ++i) {
        meter.setPosition(i);
        readout.setText(QString::number(i));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(meterPaints.count, 0);
    EXPECT_EQ(readoutPaints.count, 0);
    t.tabs.setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return meterPaints.count > 0 && readoutPaints.count > 0; }, 2000));
    EXPECT_EQ(meter.position(), 99);
    EXPECT_EQ(readout.text(), QStringLiteral("99"));
}

TEST(OffScreen, LogLinesWaitWhileHiddenAndArriveTogetherInOrder) {
    TwoTabs t;
    LogText log(5, &t.back);
    log.resize(300, 200);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tabs));
    for (int i = 0; i < 8; ++i)
        log.appendLine(QStringLiteral("line %1").arg(i));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.toPlainText().isEmpty()) << "a hidden text lays nothing out";
    EXPECT_EQ(log.waitingLines(), 5) << "no more lines wait than the text keeps";

    t.tabs.setCurrentIndex(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.waitingLines() == 0; }, 2000));
    EXPECT_EQ(log.toPlainText(), QStringLiteral("line 3\nline 4\nline 5\nline 6\nline 7"));

    // On screen: the lines of one pass arrive together, an empty one included.
    log.appendLine(QString());
    log.appendLine(QStringLiteral("x"));
    EXPECT_EQ(log.waitingLines(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.waitingLines() == 0; }, 2000));
    EXPECT_EQ(log.toPlainText(), QStringLiteral("line 5\nline 6\nline 7\n\nx"));
    EXPECT_EQ(log.lineCount(), 5);
}

TEST(OffScreen, PointsBeyondTheShownSpanAreNotReplotted) {
    TwoTabs t;
    ChannelChart chart(&t.back);
    chart.resize(600, 440);
    t.tabs.setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tabs));
    ASSERT_TRUE(settled(chart));
    chart.plot()->xAxis->setRange(0, 61); // paused at the first hour
    ASSERT_TRUE(settled(chart));
    QSignalSpy replots(chart.plot(), &QCustomPlot::afterReplot);
    // The replots a point causes, counted once the chart has nothing more to draw: a point
    // that needs drawing schedules a replot at once, one that does not schedules none.
    const auto replotsAfter = [&](double x) {
        const int before = static_cast<int>(replots.count());
        chart.addPoint(x, 50);
        if (replotTimer(chart)->isActive()) {
            EXPECT_TRUE(waitUntil([&] { return replots.count() > before; })) << x;
        }
        EXPECT_TRUE(settled(chart)) << x;
        return static_cast<int>(replots.count()) - before;
    };
    EXPECT_EQ(replotsAfter(10), 1) << "inside the span of 0 to 61 minutes";
    EXPECT_EQ(replotsAfter(100), 1) << "its line from the last point crosses the span";
    EXPECT_EQ(replotsAfter(101), 0);
    EXPECT_EQ(replotsAfter(102), 0);
    EXPECT_EQ(chart.pointCount(), 4) << "kept, only not drawn";
    chart.follow();
    EXPECT_TRUE(waitUntil([&] { return replots.count() >= 3; }));
}

// A followed chart moves with every point, yet points that arrive together cost one replot.
TEST(OffScreen, AFollowedChartReplotsOnceForPointsArrivingTogether) {
    TwoTabs t;
    ChannelChart chart(&t.back);
    chart.resize(600, 440);
    t.tabs.setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.tabs));
    ASSERT_TRUE(settled(chart));
    QSignalSpy replots(chart.plot(), &QCustomPlot::afterReplot);
    for (int i = 0; i < 200; ++i)
        chart.addPoint(600 + i / 60.0, i % 100);
    EXPECT_TRUE(waitUntil([&] { return replots.count() >= 1; }));
    QTest::qWait(400);
    EXPECT_EQ(replots.count(), 1);
    EXPECT_TRUE(chart.isFollowing());
    EXPECT_GT(chart.bottomMaximum(), 600 + 199 / 60.0);
}

} // namespace
