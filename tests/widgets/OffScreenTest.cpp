#include "support/ShownPixels.h"
#include "support/Waiting.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/LogText.h"
#include "widgets/Readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include <QScreen>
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

// A chart on the back tab, with that tab shown.
struct ShownChart : TwoTabs {
    ChannelChart chart{&back};
    ShownChart() {
        chart.resize(600, 440);
        tabs.setCurrentIndex(1);
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&tabs); }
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
    QSignalSpy replots(&chart, &ChannelChart::drawn);
    for (int i = 0; i < 50; ++i) {
        chart.addPoint(i, i);
        EXPECT_FALSE(replotTimer(chart)->isActive()) << "a hidden chart keeps no replot timer running";
        QTest::qWait(10);
    }
    // Every replot was put off until the chart shows.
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
    ShownChart t;
    ASSERT_TRUE(t.exposed());
    ChannelChart& chart = t.chart;
    ASSERT_TRUE(settled(chart));
    chart.plot()->xAxis->setRange(0, 61); // paused at the first hour
    ASSERT_TRUE(settled(chart));
    QSignalSpy replots(&chart, &ChannelChart::drawn);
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
    ShownChart t;
    ASSERT_TRUE(t.exposed());
    ChannelChart& chart = t.chart;
    ASSERT_TRUE(settled(chart));
    QSignalSpy replots(&chart, &ChannelChart::drawn);
    for (int i = 0; i < 200; ++i)
        chart.addPoint(600 + i / 60.0, i % 100);
    EXPECT_TRUE(waitUntil([&] { return replots.count() >= 1; }));
    QTest::qWait(400);
    EXPECT_EQ(replots.count(), 1);
    EXPECT_TRUE(chart.isFollowing());
    EXPECT_GT(chart.bottomMaximum(), 600 + 199 / 60.0);
}

} // namespace

namespace {

// The lowest and highest Y of the points in each pixel column of the chart's time axis that is
// shown.
std::map<long long, std::pair<double, double>>
extremesByColumn(const ChannelChart& chart, const std::vector<std::pair<double, double>>& points) {
    std::map<long long, std::pair<double, double>> columns;
    for (const auto& [x, y] : points) {
        const auto column = static_cast<long long>(std::floor(chart.plot()->xAxis->coordToPixel(x)));
        const QRect shown = chart.plot()->axisRect()->rect();
        if (column < shown.left() || column > shown.right())
            continue;
        auto [it, added] = columns.try_emplace(column, y, y);
        it->second.first = std::min(it->second.first, y);
        it->second.second = std::max(it->second.second, y);
    }
    return columns;
}

} // namespace

// However many points a pixel column holds, the chart draws a handful of them, and they reach
// as low and as high as all of them: the drawn line and markers cover the same pixels.
TEST(OffScreen, EachPixelColumnIsDrawnFromItsLowestAndHighestPoints) {
    struct Case {
        const char* what;
        double span; // minutes shown
        int seconds; // points, one a second from midnight
    } cases[] = {
        {"a whole day zoomed out", 1440, 86400},
        {"the first hour", 60, 3600},
        {"a few points, each in a column of its own", 60, 90},
    };
    for (const Case& c : cases) {
        ShownChart t;
        ASSERT_TRUE(t.exposed());
        ChannelChart& chart = t.chart;
        chart.setSpan(c.span);
        for (int s = 0; s < c.seconds; ++s)
            chart.addPoint(s / 60.0,
                           50 + 40 * std::sin(s / 700.0) + (s % 97 == 0 ? 9 : 0) - (s % 89 == 0 ? 9 : 0));
        ASSERT_TRUE(settled(chart)) << c.what;
        EXPECT_EQ(chart.pointCount(), c.seconds) << c.what << ": every point is kept";
        const int width = chart.plot()->axisRect()->width();
        const auto drawn = chart.drawnPoints();
        EXPECT_LE(drawn.size(), std::min<std::size_t>(c.seconds, 4 * (width + 2))) << c.what;
        EXPECT_EQ(extremesByColumn(chart, drawn), extremesByColumn(chart, chart.points())) << c.what;
        EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) {
            return a.first < b.first;
        })) << c.what;
    }
}

// A new point redraws the series, not the axes: those are drawn again only when their range
// moves, which a followed view does in steps of a little room, not with every point.
TEST(OffScreen, NewPointsRedrawTheSeriesAndTheAxesOnlyWhenTheyMove) {
    struct Case {
        const char* what;
        double span;
        double start; // X of the first point, minutes
        int maxAxisRedraws;
    } cases[] = {
        {"a whole day shown: the axes never move", 1440, 600, 0},
        {"an hour followed: the axis steps on at most once in twelve seconds", 60, 600, 1},
    };
    for (const Case& c : cases) {
        ShownChart t;
        ASSERT_TRUE(t.exposed());
        ChannelChart& chart = t.chart;
        chart.setSpan(c.span);
        for (int s = 0; s < 600; ++s)
            chart.addPoint(c.start - 10 + s / 60.0, 50);
        ASSERT_TRUE(settled(chart)) << c.what;
        QSignalSpy whole(chart.plot(), &QCustomPlot::afterReplot);
        QSignalSpy drawn(&chart, &ChannelChart::drawn);
        for (int s = 0; s < 12; ++s) {
            chart.addPoint(c.start + s / 60.0, 50 + s);
            EXPECT_TRUE(waitUntil([&] { return drawn.count() > s; })) << c.what << s;
            ASSERT_TRUE(settled(chart)) << c.what;
        }
        EXPECT_EQ(drawn.count(), 12) << c.what << ": every point is drawn";
        EXPECT_LE(whole.count(), c.maxAxisRedraws) << c.what;
        EXPECT_TRUE(chart.isFollowing()) << c.what;
        EXPECT_GT(chart.bottomMaximum(), c.start + 11 / 60.0) << c.what;
    }
}

namespace {

// Collects the areas a widget is asked to paint.
class PaintAreas : public QObject {
public:
    using QObject::QObject;
    std::vector<QRect> areas;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            areas.push_back(static_cast<QPaintEvent*>(event)->rect());
        return QObject::eventFilter(watched, event);
    }
};

// The chart as the screen shows it, and as a paint of the whole widget from its layers shows it.
std::pair<QImage, QImage> shownAndWhole(ShownChart& t) {
    return {test::shownPixels(t.chart).convertToFormat(QImage::Format_RGB32),
            t.chart.grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

} // namespace

// A point landing in the newest column has only the strip of the plot around the newest points
// painted again, not the whole plot; what is on screen then is what a whole repaint gives.
TEST(OffScreen, ANewPointPaintsOnlyTheStripOfTheNewestPoints) {
    ShownChart t;
    ASSERT_TRUE(t.exposed());
    ChannelChart& chart = t.chart;
    chart.setSpan(1440);
    for (int s = 0; s < 600; ++s)
        chart.addPoint(590 + s / 60.0, 50 + 20 * std::sin(s / 30.0));
    // Opens a new pixel column (the finished one joins the series) and draws the series anew.
    chart.addPoint(600, 30);
    ASSERT_TRUE(settled(chart));
    chart.addPoint(600 + 0.5 / 60.0, 30);
    ASSERT_TRUE(settled(chart));
    PaintAreas painted;
    chart.plot()->installEventFilter(&painted);
    QSignalSpy drawn(&chart, &ChannelChart::drawn);
    for (int s = 0; s < 12; ++s) {
        chart.addPoint(600 + (s + 1) / 60.0, 30 + 5 * s);
        ASSERT_TRUE(waitUntil([&] { return drawn.count() > s; })) << s;
        ASSERT_TRUE(settled(chart));
        ASSERT_TRUE(waitUntil([&] { return !painted.areas.empty(); })) << s;
        for (const QRect& area : painted.areas) {
            EXPECT_LE(area.width(), chart.plot()->width() / 8)
                << s << ": painted " << area.width() << " of " << chart.plot()->width() << " pixels across";
        }
        painted.areas.clear();
    }
    // Level points in columns of their own, until the rising ones have joined the series: the
    // strip is then only as tall as the box of the newest points and the joint to them.
    const double column = 1440.0 / chart.plot()->axisRect()->width();
    int k = 0;
    for (; k < 18; ++k)
        chart.addPoint(601 + k * column, 85);
    const auto drawnAfter = [&](int before) {
        return waitUntil([&] { return drawn.count() > before; }) && settled(chart) &&
               waitUntil([&] { return !painted.areas.empty(); });
    };
    ASSERT_TRUE(drawnAfter(static_cast<int>(drawn.count()) - 1));
    painted.areas.clear();
    for (; k < 21; ++k) {
        const int before = static_cast<int>(drawn.count());
        chart.addPoint(601 + k * column, 85);
        ASSERT_TRUE(drawnAfter(before)) << k;
        for (const QRect& area : painted.areas) {
            EXPECT_LE(area.height(), chart.plot()->axisRect()->height() / 4)
                << k << ": painted " << area.height() << " pixels down";
        }
        painted.areas.clear();
    }
    const auto [shown, whole] = shownAndWhole(t);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, whole);
}

// Whatever a new point changes on the chart's layers, the screen ends up as a paint of the whole
// chart shows it. Finished columns join the series' layer, which is drawn again; only where the
// newest layer was is painted then, which holds only while the series' drawing elsewhere stays
// as it was: QCustomPlot thins a line of two points or more a pixel differently from one of
// fewer (columns of one, two, three and four points, with a spike and a dip among them).
TEST(OffScreen, AfterEachColumnTheScreenShowsWhatAWholePaintShows) {
    struct Case {
        const char* what;
        std::vector<int> pointsPerColumn;
    } cases[] = {
        {"four points a column after a few of one", {1, 1, 1, 1, 4, 4, 4, 4, 4, 4}},
        {"two points a column, then three and four", {2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 2, 4, 2, 2}},
    };
    for (const Case& c : cases) {
        ShownChart t;
        ASSERT_TRUE(t.exposed());
        ChannelChart& chart = t.chart;
        chart.setSpan(1440); // the axes stay: each pixel column keeps its minutes
        ASSERT_TRUE(settled(chart));
        QSignalSpy drawn(&chart, &ChannelChart::drawn);
        const double firstPixel = std::floor(chart.plot()->xAxis->coordToPixel(600));
        for (std::size_t column = 0; column < c.pointsPerColumn.size(); ++column) {
            const int count = c.pointsPerColumn[column];
            const int before = static_cast<int>(drawn.count());
            for (int k = 0; k < count; ++k) {
                const double pixel = firstPixel + static_cast<double>(column) + (k + 0.5) / (count + 1);
                const double value =
                    40 + 2.0 * static_cast<double>(column) + (k == 1 ? 12 : 0) - (k == 2 ? 7 : 0);
                chart.addPoint(chart.plot()->xAxis->pixelToCoord(pixel), value);
            }
            ASSERT_TRUE(waitUntil([&] { return drawn.count() > before; })) << c.what << ' ' << column;
            ASSERT_TRUE(settled(chart)) << c.what << ' ' << column;
            const auto [shown, whole] = shownAndWhole(t);
            ASSERT_FALSE(shown.isNull());
            EXPECT_EQ(shown, whole) << c.what << ": after column " << column;
        }
    }
}
