#include "history/HistorySeries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vora {
namespace {

std::vector<SummaryPoint> secondsWithValue(qint64 from, qint64 to, double value) {
    std::vector<SummaryPoint> out;
    for (qint64 s = from; s < to; ++s)
        out.push_back(SummaryPoint{s, 1, value, value, value});
    return out;
}

int gaps(const ChartSeries& s) {
    return static_cast<int>(
        std::count_if(s.line.begin(), s.line.end(), [](double v) { return std::isnan(v); }));
}

TEST(HistorySeriesTest, FewPointsAreDrawnEachWithAGapWhereTheLinkWasDown) {
    auto points = secondsWithValue(0, 10, 1.0);
    const auto later = secondsWithValue(100, 110, 2.0);
    points.insert(points.end(), later.begin(), later.end());
    const ChartSeries s = chartSeries(points, {0, 200}, 1000, 5);
    EXPECT_EQ(s.x.size(), 21u);
    EXPECT_EQ(gaps(s), 1);
    EXPECT_TRUE(std::isnan(s.line[10]));
    EXPECT_FALSE(s.banded);
}

TEST(HistorySeriesTest, ManyPointsAPixelBecomeABandAndEmptyColumnsAGap) {
    // A day of samples on 100 columns; the link was down from 10:00 to 12:00.
    std::vector<SummaryPoint> points;
    for (qint64 s = 0; s < 86400; ++s)
        if (s < 36000 || s >= 43200)
            points.push_back(SummaryPoint{s, 1, double(s % 100), double(s % 100), double(s % 100)});
    const ChartSeries s = chartSeries(points, {0, 86400}, 100, 5);
    EXPECT_TRUE(s.banded);
    EXPECT_EQ(gaps(s), 1);
    ASSERT_EQ(s.x.size(), 100u - 8u + 1u); // 100 columns, 9 of them empty and drawn as one gap
    EXPECT_DOUBLE_EQ(s.min[0], 0);
    EXPECT_DOUBLE_EQ(s.max[0], 99);
    EXPECT_NEAR(s.line[0], (8 * 4950 + 63 * 64 / 2) / 864.0, 1e-9); // seconds 0 to 863
}

TEST(HistorySeriesTest, ColumnMeansWeighSummariesByTheirSampleCount) {
    const std::vector<SummaryPoint> points{{0, 60, 0, 10, 1}, {60, 1, 100, 100, 100}, {120, 60, 0, 10, 1}};
    const ChartSeries s = chartSeries(points, {0, 180}, 1, 120);
    ASSERT_EQ(s.x.size(), 1u);
    EXPECT_NEAR(s.line[0], (60 + 100 + 60) / 121.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.min[0], 0);
    EXPECT_DOUBLE_EQ(s.max[0], 100);
}

} // namespace
} // namespace vora
