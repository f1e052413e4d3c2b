/*
 * Exercises ChannelChart with X in minutes of the day (0–1440): the order of points, the
 * time-of-day axis and its ticks, the followed and paused views and how they are kept within the
 * day. A last test covers UnitSelector's lists.
 */
#include "widgets/ChannelChart.h"
#include "channels/ChannelUnits.h"
#include "channels/ui/UnitSelector.h"
#include "widgets/TimeOfDayTicker.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTreeView>
#include <qcustomplot.h>

#include <tuple>

using namespace vora;

namespace {

using Points = std::vector<std::pair<double, double>>;

TEST(ChannelChart, PointsWithEqualXKeepTheirArrivalOrder) {
    // A point is inserted after every point with an equal X. In "equal in the middle", (5,5) lands
    // after (5,3) and before (9,4).
    struct Case {
        const char* what;
        Points added;
        Points expected;
    } cases[] = {
        {"appended", {{1, 1}, {1, 2}, {1, 3}}, {{1, 1}, {1, 2}, {1, 3}}},
        {"equal to the first", {{5, 1}, {6, 2}, {5, 3}}, {{5, 1}, {5, 3}, {6, 2}}},
        {"equal in the middle",
         {{1, 1}, {5, 2}, {5, 3}, {9, 4}, {5, 5}},
         {{1, 1}, {5, 2}, {5, 3}, {5, 5}, {9, 4}}},
        {"before all", {{5, 1}, {6, 2}, {2, 3}}, {{2, 3}, {5, 1}, {6, 2}}},
        {"between", {{5, 1}, {7, 2}, {6, 3}}, {{5, 1}, {6, 3}, {7, 2}}},
    };
    for (const Case& c : cases) {
        ChannelChart chart;
        for (auto [x, y] : c.added)
            chart.addPoint(x, y);
        EXPECT_EQ(chart.points(), c.expected) << c.what;
    }
}

TEST(ChannelChart, BottomAxisIsTheTimeOfDay) {
    ChannelChart chart;
    EXPECT_EQ(chart.plot()->xAxis->label(), QStringLiteral("Time of day"));
    struct Case {
        double minutes;
        const char* label;
    } cases[] = {{0, "00:00"},      {60, "01:00"},   {845.05, "14:05"},
                 {899.99, "15:00"}, {1439, "23:59"}, {1440, "24:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(timeOfDayLabel(c.minutes), QLatin1StringView(c.label)) << c.minutes;

    // Every tick of a shown range falls on a whole step and reads as hh:mm.
    for (double reach : {60.0, 300.0, 1440.0}) {
        // A replot is needed for the axis to work out its tick vector for the new range. Each
        // range must then give 3 to 8 ticks on whole minutes.
        chart.setSpan(reach);
        chart.plot()->replot();
        const QVector<double> ticks = chart.plot()->xAxis->tickVector();
        const QVector<QString> labels = chart.plot()->xAxis->tickVectorLabels();
        ASSERT_GE(ticks.size(), 3) << reach;
        for (int i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(std::fmod(ticks[i], 1.0), 0.0) << reach;
            EXPECT_EQ(labels[i], timeOfDayLabel(ticks[i])) << reach;
        }
        EXPECT_LE(ticks.size(), 8) << reach;
    }
}

// The followed view for a newest point (or, before any point, the time of day) and a span:
// it ends a hair after the newest point, spans the scrollbar's minutes and stays within the day.
TEST(ChannelChart, FollowedViewEndsAtTheNewestPointWithinTheDay) {
    // `now` is used only while there are no points. `lower` is checked only when the view touches
    // midnight or the end of the day.
    struct Case {
        const char* what;
        double now;             // time of day, minutes
        std::vector<double> xs; // points added, in order
        double span;
        double lower, upper; // expected view, up to the room on the right
    } cases[] = {
        {"no point: up to the time of day", 720, {}, 60, 660, 720},
        {"no point after midnight: the first span of the day", 20, {}, 60, 0, 60},
        {"mid-afternoon", 0, {900, 901, 902.5}, 60, 842.5, 902.5},
        {"a wider span", 0, {900, 902.5}, 300, 602.5, 902.5},
        {"a whole day", 0, {900}, 1440, 0, 1440},
        {"early: the span starts at midnight", 0, {10, 30}, 300, 0, 300},
        {"last seconds of the day", 0, {1439.9}, 60, 1380, 1440},
        {"the newest is the last added, not the largest X", 0, {1439.99, 0.5, 75}, 60, 15, 75},
    };
    for (const Case& c : cases) {
        ChannelChart chart;
        chart.resize(600, 400);
        // The lambda captures `c` by reference, which is valid because the chart is destroyed
        // within this iteration.
        chart.setTimeOfDaySource([&] { return c.now; });
        chart.setSpan(c.span);
        for (double x : c.xs)
            chart.addPoint(x, 1);
        // Room is the gap right of the expected upper end, between 0 and 3 % of the span. For
        // "mid-afternoon" (newest 902.5, span 60), the view is about 842.5 to 902.5 plus at most
        // 1.8 minutes.
        const double room = chart.bottomMaximum() - c.upper;
        EXPECT_TRUE(chart.isFollowing()) << c.what;
        EXPECT_EQ(chart.modeMark(), QStringLiteral("following")) << c.what;
        EXPECT_GE(room, 0) << c.what;
        EXPECT_LE(room, c.span * 0.03) << c.what;
        EXPECT_NEAR(chart.bottomMaximum() - chart.bottomMinimum(), c.span, 1e-9) << c.what;
        // A view pinned at 0 or 1440 has its lower end checked exactly, as in "a whole day" (0 to
        // 1440). Otherwise there must be some room.
        if (c.upper < 1440 && c.lower > 0)
            EXPECT_GT(room, 0) << c.what << ": room on the right of the newest point";
        else
            EXPECT_NEAR(chart.bottomMinimum(), c.lower, 1e-9) << c.what;
    }
}

TEST(ChannelChart, ADoubleClickReturnsToTheFollowedSpanAndTheChannelsRange) {
    ChannelChart chart;
    chart.setSpan(600);
    chart.setLeftRange(10, 30);
    chart.addPoint(800, 20);
    // Setting the X range directly pauses the chart, and the Y range set by hand is undone by
    // follow.
    chart.plot()->xAxis->setRange(100, 200);
    chart.plot()->yAxis->setRange(12, 13);
    EXPECT_FALSE(chart.isFollowing());
    EXPECT_EQ(chart.modeMark(), QStringLiteral("paused"));
    chart.addPoint(801, 20);
    EXPECT_EQ(chart.bottomMaximum(), 200) << "a paused view stays where it was put";
    // Following again puts the view at about 801 + room − 600, near 201, and the Y range back at
    // the channel's 10 to 30.
    chart.follow();
    EXPECT_TRUE(chart.isFollowing());
    EXPECT_NEAR(chart.bottomMinimum(), 201, 600 * 0.03);
    EXPECT_GT(chart.bottomMaximum(), 801);
    EXPECT_EQ(chart.plot()->yAxis->range().lower, 10);
    EXPECT_EQ(chart.plot()->yAxis->range().upper, 30);
}

TEST(ChannelChart, APannedViewStaysWithinTheDay) {
    ChannelChart chart;
    // A pan keeps its width and is shifted into the day: −50..10 becomes 0..60, and 1400..1500
    // becomes 1340..1440. A range wider than the day is cut to 0..1440.
    for (auto [lower, upper, expectLower, expectUpper] :
         {std::tuple{-50.0, 10.0, 0.0, 60.0}, std::tuple{1400.0, 1500.0, 1340.0, 1440.0},
          std::tuple{-10.0, 2000.0, 0.0, 1440.0}}) {
        chart.plot()->xAxis->setRange(lower, upper);
        EXPECT_EQ(chart.bottomMinimum(), expectLower) << lower;
        EXPECT_EQ(chart.bottomMaximum(), expectUpper) << lower;
    }
}

TEST(UnitSelector, ChannelOnesListCarriesTheHeaderUnit) {
    // Only channel 1's list has the "Unit" header. Every channel starts at Ampere; channel 9
    // offers 12 units and the others 3.
    for (int n = 1; n <= 9; ++n) {
        UnitSelector selector(n, unitsOf(n));
        EXPECT_EQ(selector.listHeader(), n == 1 ? QStringLiteral("Unit") : QString()) << n;
        EXPECT_EQ(selector.currentText(), QStringLiteral("Ampere")) << n;
        EXPECT_EQ(selector.count(), n == 9 ? 12 : 3) << n;
    }
    UnitSelector first(1, unitsOf(1));
    auto* list = qobject_cast<QTreeView*>(first.view());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isHeaderHidden());
    first.setCurrentIndex(2);
    EXPECT_EQ(first.currentText(), QStringLiteral("Temperature"));
}

} // namespace
