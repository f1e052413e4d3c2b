/*
 * Turns summary points into the arrays a chart draws: x, line, min and max grow together, and NaN
 * entries in all three value arrays mark breaks. chartSeries draws every point when there are no
 * more points than columns or the period has no length. Otherwise it walks the time-sorted points
 * once across equal-width columns, merges each column's points with ColumnPart, and splits a
 * column in two where a hole longer than gapAfter opens inside it. asSummaries lets raw samples
 * take the same path as one-sample summaries, and unitAt picks the unit of the last label that
 * started by a given time.
 */
#include "history/HistorySeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vora {

namespace {

// A quiet NaN goes into line, min and max alike, so both the line and the band break at a gap.
constexpr double kGap = std::numeric_limits<double>::quiet_NaN();

void pushGap(ChartSeries& s, double x) {
    s.x.push_back(x);
    s.line.push_back(kGap);
    s.min.push_back(kGap);
    s.max.push_back(kGap);
}

void pushPoint(ChartSeries& s, double x, double mean, double min, double max) {
    s.x.push_back(x);
    s.line.push_back(mean);
    s.min.push_back(min);
    s.max.push_back(max);
}

// Example with gapAfter 1: points at 10, 11 and 14 give a gap at 12.5 between 11 and 14, and none
// between 10 and 11. banded turns true once any point stands for more than one sample.
ChartSeries everyPoint(const std::vector<SummaryPoint>& points, qint64 gapAfter) {
    ChartSeries s;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const SummaryPoint& p = points[i];
        if (i > 0 && p.second - points[i - 1].second > gapAfter)
            pushGap(s, 0.5 * static_cast<double>(p.second + points[i - 1].second));
        pushPoint(s, static_cast<double>(p.second), p.mean, p.min, p.max);
        s.banded = s.banded || p.count > 1;
    }
    return s;
}

} // namespace

std::vector<SummaryPoint> asSummaries(const std::vector<StoredSample>& samples) {
    std::vector<SummaryPoint> out;
    out.reserve(samples.size());
    for (const StoredSample& s : samples)
        out.push_back(SummaryPoint{s.second, 1, s.value, s.value, s.value});
    return out;
}

namespace {

// The mean, minimum and maximum of a run of points and the times it spans.
struct ColumnPart {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    double sum = 0;
    qint64 n = 0;
    qint64 first = 0;
    qint64 last = 0;

    void add(const SummaryPoint& p) {
        if (n == 0)
            first = p.second;
        last = p.second;
        lo = std::min(lo, p.min);
        hi = std::max(hi, p.max);
        // Weighted by count, so merged summaries give the mean of their samples: means 2 (count 3)
        // and 5 (count 1) give 11 / 4 = 2.75.
        sum += p.mean * p.count;
        n += p.count;
    }
    // Callers check n > 0 first; with n at zero this would be 0 / 0.
    double mean() const { return sum / static_cast<double>(n); }
};

} // namespace

ChartSeries chartSeries(const std::vector<SummaryPoint>& points, const HistoryPeriod& period, int columns,
                        qint64 gapAfter) {
    // A column count below 1 counts as one, which keeps width finite.
    columns = std::max(columns, 1);
    if (points.size() <= static_cast<std::size_t>(columns) || period.length() <= 0) {
        ChartSeries s = everyPoint(points, gapAfter);
        s.step = static_cast<double>(gapAfter);
        return s;
    }
    ChartSeries s;
    s.banded = true;
    const double width = static_cast<double>(period.length()) / columns;
    // Example: a day of 86400 s over 1000 columns is 86.4 s wide; at the minutes level, with
    // gapAfter 60, step is 86.4.
    s.step = std::max(width, static_cast<double>(gapAfter));
    std::size_t i = 0;
    bool open = false;         // a point was drawn since the last gap
    bool havePrevious = false; // a point was met before this column
    qint64 previous = 0;       // the time of the last point met
    for (int c = 0; c < columns; ++c) {
        const double start = static_cast<double>(period.from) + c * width;
        const double end = start + width;
        ColumnPart before;      // up to the column's first hole
        ColumnPart after;       // from it on
        bool holeFirst = false; // a hole lies between the last column's points and this one's
        // i carries over from column to column, so the sorted points are walked once; points
        // before the period are passed over by the continue below.
        for (; i < points.size() && static_cast<double>(points[i].second) < end; ++i) {
            const SummaryPoint& p = points[i];
            if (static_cast<double>(p.second) < start)
                continue;
            // previous carries across columns, so a hole is found even when empty columns lie
            // between two points.
            const bool hole = havePrevious && p.second - previous > gapAfter;
            havePrevious = true;
            previous = p.second;
            if (before.n == 0)
                holeFirst = hole;
            // Only a column's first hole splits it: once after has a point, every later point of
            // the column joins after, even across further holes.
            if (after.n > 0 || (before.n > 0 && hole))
                after.add(p);
            else
                before.add(p);
        }
        // With open, a run of empty columns adds a single gap, at the middle of its first column.
        if (before.n == 0) {
            if (open)
                pushGap(s, start + width / 2);
            open = false;
            continue;
        }
        // The hole lay between the previous column's last point and this column's first, so the
        // break goes at the column's start.
        if (holeFirst && open)
            pushGap(s, start);
        if (after.n == 0) {
            // One run is drawn at the column's middle, not at its points' own times.
            pushPoint(s, start + width / 2, before.mean(), before.lo, before.hi);
        } else {
            // Example: before spanning 100 to 130 and after spanning 200 to 220 give a point at
            // 115, a gap at 165 and a point at 210.
            pushPoint(s, 0.5 * static_cast<double>(before.first + before.last), before.mean(), before.lo,
                      before.hi);
            pushGap(s, 0.5 * static_cast<double>(before.last + after.first));
            pushPoint(s, 0.5 * static_cast<double>(after.first + after.last), after.mean(), after.lo,
                      after.hi);
        }
        open = true;
    }
    return s;
}

QString ChannelPlot::unitAt(double second) const {
    // Labels are taken as oldest first: the first one serves times before every since, and the
    // loop keeps the last one whose since is not after second.
    const ChannelLabel* in = labels.empty() ? nullptr : &labels.front();
    for (const ChannelLabel& l : labels)
        if (static_cast<double>(l.since) <= second)
            in = &l;
    return in ? in->unitName : QString();
}

} // namespace vora
