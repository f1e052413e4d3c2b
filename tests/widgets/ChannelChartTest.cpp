#include "widgets/ChannelChart.h"
#include "channels/ui/UnitSelector.h"
#include "widgets/TimeOfDayTicker.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTreeView>
#include <qcustomplot.h>

using namespace vora;

namespace {

using Points = std::vector<std::pair<double, double>>;

TEST(ChannelChart, PointsWithEqualXKeepTheirArrivalOrder) {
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
    EXPECT_EQ(chart.plot()->xAxis->label(), QStringLiteral("Minutes"));
    struct Case {
        double minutes;
        const char* label;
    } cases[] = {{0, "00:00"},      {60, "01:00"},   {845.05, "14:05"},
                 {899.99, "15:00"}, {1439, "23:59"}, {1440, "24:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(timeOfDayLabel(c.minutes), QLatin1StringView(c.label)) << c.minutes;

    // Every tick of a shown range falls on a whole step and reads as hh:mm.
    for (double reach : {60.0, 300.0, 1440.0}) {
        chart.setBottomMaximum(reach);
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

TEST(ChannelChart, ScrollbarRangeAndChannelRangeAreWhatADoubleClickReturnsTo) {
    ChannelChart chart;
    chart.setBottomMaximum(600);
    chart.setLeftRange(10, 30);
    chart.plot()->xAxis->setRange(100, 200);
    chart.plot()->yAxis->setRange(12, 13);
    chart.resetZoom();
    EXPECT_EQ(chart.plot()->xAxis->range().lower, 0);
    EXPECT_EQ(chart.plot()->xAxis->range().upper, 600);
    EXPECT_EQ(chart.plot()->yAxis->range().lower, 10);
    EXPECT_EQ(chart.plot()->yAxis->range().upper, 30);
}

TEST(UnitSelector, ChannelOnesListCarriesTheHeaderUnit) {
    for (int n = 1; n <= 9; ++n) {
        UnitSelector selector(n);
        EXPECT_EQ(selector.listHeader(), n == 1 ? QStringLiteral("Unit") : QString()) << n;
        EXPECT_EQ(selector.currentText(), QStringLiteral("Ampere")) << n;
        EXPECT_EQ(selector.count(), n == 9 ? 12 : 3) << n;
    }
    UnitSelector first(1);
    auto* list = qobject_cast<QTreeView*>(first.view());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isHeaderHidden());
    first.setCurrentIndex(2);
    EXPECT_EQ(first.currentText(), QStringLiteral("Temperature"));
}

} // namespace
