#include "RecordingRig.h"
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
        tab = rig.host.findChild<QWidget*>(QStringLiteral("Chart1"))->parentWidget()->parentWidget();
        tab->resize(1200, 900);
        rig.host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&rig.host));
        for (Channel& ch : rig.channels)
            ch.chart->plot()->replot();
    }

    QCustomPlot* plot(int n) { return rig.channel(n).chart->plot(); }
    QPoint inside(int n, double fx, double fy) {
        const QRect r = plot(n)->axisRect()->rect();
        return QPoint(r.left() + int(r.width() * fx), r.top() + int(r.height() * fy));
    }
    void wheel(int n, int delta) {
        const QPointF at = inside(n, 0.5, 0.5);
        QWheelEvent e(at, plot(n)->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(plot(n), &e);
    }
    void drag(int n) {
        const QPoint from = inside(n, 0.2, 0.2), to = inside(n, 0.6, 0.7);
        QTest::mousePress(plot(n), Qt::LeftButton, {}, from);
        QTest::mouseMove(plot(n), (from + to) / 2);
        QTest::mouseMove(plot(n), to);
        QTest::mouseRelease(plot(n), Qt::LeftButton, {}, to);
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

TEST_F(ChartZoomTest, EveryChartZoomsWithTheWheel) {
    for (int n = 1; n <= 9; ++n) {
        wheel(n, 120);
        EXPECT_LT(bottom(n).size(), 60) << n;
        EXPECT_LT(left(n).size(), 100) << n;
    }
}

TEST_F(ChartZoomTest, OnlyChartsTwoToNineZoomByDraggingARectangle) {
    for (int n = 1; n <= 9; ++n) {
        drag(n);
        if (n == 1) {
            EXPECT_TRUE(same(bottom(n), 0, 60)) << bottom(n).lower << ".." << bottom(n).upper;
            EXPECT_TRUE(same(left(n), 0, 100));
        } else {
            EXPECT_GT(bottom(n).lower, 5) << n;
            EXPECT_LT(bottom(n).upper, 55) << n;
            EXPECT_GT(left(n).lower, 5) << n;
            EXPECT_LT(left(n).upper, 95) << n;
        }
    }
}

TEST_F(ChartZoomTest, DoubleClickReturnsToTheScrollbarsRange) {
    Channel& ch = rig.channel(4);
    ch.zoom->setValue(720);
    ch.chart->setLeftRange(-20, 40);
    drag(4);
    wheel(4, 240);
    ASSERT_FALSE(same(bottom(4), 0, 720));
    QTest::mouseDClick(plot(4), Qt::LeftButton, {}, inside(4, 0.5, 0.5));
    EXPECT_TRUE(same(bottom(4), 0, 720)) << bottom(4).lower << ".." << bottom(4).upper;
    EXPECT_TRUE(same(left(4), -20, 40));
    wheel(1, 120);
    QTest::mouseDClick(plot(1), Qt::LeftButton, {}, inside(1, 0.5, 0.5));
    EXPECT_TRUE(same(bottom(1), 0, 60));
    EXPECT_TRUE(same(rig.channel(5).chart->plot()->xAxis->range(), 0, 60)); // others untouched
}

} // namespace
