#include "history/HistorySeries.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A ramping signal over a year of hours and over a day of seconds, reduced to 1920 columns: one
// point per column holding exactly the minimum, maximum and sample-weighted mean of the points
// whose time falls in it.
TEST(HistorySeriesTest, EachColumnHoldsTheExtremesAndMeanOfItsPoints) {
    struct Case {
        const char* what;
        qint64 step;
        qint64 span;
    };
    for (const Case& c : {Case{"a year of hours", 3600, 365 * 86400}, Case{"a day of seconds", 1, 86400}}) {
        std::vector<SummaryPoint> points;
        for (qint64 t = 0; t < c.span; t += c.step) {
            const double v = static_cast<double>((t / c.step) % 97);
            points.push_back(SummaryPoint{t, 2, v - 1, v + 1, v});
        }
        constexpr int kColumns = 1920;
        const ChartSeries s = chartSeries(points, {0, c.span}, kColumns, c.step);
        ASSERT_EQ(s.x.size(), static_cast<std::size_t>(kColumns)) << c.what;
        EXPECT_EQ(gaps(s), 0) << c.what;
        const double width = static_cast<double>(c.span) / kColumns;
        for (int col = 0; col < kColumns; col += 37) {
            double lo = 1e300, hi = -1e300, sum = 0;
            int n = 0;
            for (const SummaryPoint& p : points)
                if (p.second >= col * width && p.second < (col + 1) * width) {
                    lo = std::min(lo, p.min);
                    hi = std::max(hi, p.max);
                    sum += p.mean * p.count;
                    n += p.count;
                }
            EXPECT_DOUBLE_EQ(s.min[col], lo) << c.what << " column " << col;
            EXPECT_DOUBLE_EQ(s.max[col], hi) << c.what << " column " << col;
            EXPECT_NEAR(s.line[col], sum / n, 1e-9) << c.what << " column " << col;
            EXPECT_NEAR(s.x[col], (col + 0.5) * width, 1e-6) << c.what << " column " << col;
        }
    }
}

// Every missing second of one-second samples breaks the line, whether each sample is drawn (a
// zoomed view) or columns of a day are reduced to one point each; at coarser levels every
// missing minute or hour does. A column never holds more than a point, a gap and a point.
TEST(HistorySeriesTest, EveryMissingStepBreaksTheLine) {
    struct Case {
        const char* what;
        qint64 step;      // seconds between neighbouring points of the level
        qint64 span;      // the period's length
        qint64 holeStart; // the first missing point's time
        qint64 holeSteps; // how many points are missing
        int columns;
    };
    const Case cases[] = {
        {"a day, a 3 s hole inside a column", 1, 86400, 45 * 100 + 20, 3, 1920},
        {"a day, a 2 s hole across a column's end", 1, 86400, 45 * 100 + 44, 2, 1920},
        {"a day, a 1 s hole at a column's start", 1, 86400, 45 * 101, 1, 1920},
        {"ten minutes, a 3 s hole, every sample drawn", 1, 600, 300, 3, 1920},
        {"a week of minutes, one missing", 60, 7 * 86400, 60 * 5000, 1, 1920},
        {"a year of hours, one missing", 3600, 365 * 86400, 3600 * 4000, 1, 1920},
        {"a month of hours, each drawn, one missing", 3600, 31 * 86400, 3600 * 300, 1, 1920},
    };
    for (const Case& c : cases) {
        std::vector<SummaryPoint> points;
        for (qint64 t = 0; t < c.span; t += c.step)
            if (t < c.holeStart || t >= c.holeStart + c.holeSteps * c.step)
                points.push_back(SummaryPoint{t, 1, double(t % 7), double(t % 7), double(t % 7)});
        const ChartSeries s = chartSeries(points, {0, c.span}, c.columns, c.step);
        EXPECT_EQ(gaps(s), 1) << c.what;
        EXPECT_TRUE(std::is_sorted(s.x.begin(), s.x.end())) << c.what;
        EXPECT_LE(s.x.size(), std::max<std::size_t>(points.size() + 1, 3u * c.columns)) << c.what;
        // The gap lies at the hole.
        const auto gap = std::find_if(s.line.begin(), s.line.end(), [](double v) { return std::isnan(v); });
        const double at = s.x[static_cast<std::size_t>(gap - s.line.begin())];
        EXPECT_GE(at, static_cast<double>(c.holeStart - c.span / c.columns)) << c.what;
        EXPECT_LE(at, static_cast<double>(c.holeStart + c.holeSteps * c.step + c.span / c.columns)) << c.what;
        // Without the hole, no gap.
        std::vector<SummaryPoint> whole;
        for (qint64 t = 0; t < c.span; t += c.step)
            whole.push_back(SummaryPoint{t, 1, 1, 1, 1});
        EXPECT_EQ(gaps(chartSeries(whole, {0, c.span}, c.columns, c.step)), 0) << c.what;
    }
}

} // namespace
} // namespace vora
