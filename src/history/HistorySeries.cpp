#include "history/HistorySeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vora {

namespace {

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

ChartSeries chartSeries(const std::vector<SummaryPoint>& points, const HistoryPeriod& period, int columns,
                        qint64 gapAfter) {
    columns = std::max(columns, 1);
    if (points.size() <= static_cast<std::size_t>(columns) || period.length() <= 0)
        return everyPoint(points, gapAfter);
    ChartSeries s;
    s.banded = true;
    const double width = static_cast<double>(period.length()) / columns;
    std::size_t i = 0;
    bool open = false; // a point was drawn since the last gap
    for (int c = 0; c < columns; ++c) {
        const double start = static_cast<double>(period.from) + c * width;
        const double end = start + width;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        double sum = 0;
        qint64 n = 0;
        for (; i < points.size() && static_cast<double>(points[i].second) < end; ++i) {
            const SummaryPoint& p = points[i];
            if (static_cast<double>(p.second) < start)
                continue;
            lo = std::min(lo, p.min);
            hi = std::max(hi, p.max);
            sum += p.mean * p.count;
            n += p.count;
        }
        if (n == 0) {
            if (open)
                pushGap(s, start + width / 2);
            open = false;
            continue;
        }
        pushPoint(s, start + width / 2, sum / static_cast<double>(n), lo, hi);
        open = true;
    }
    return s;
}

} // namespace vora
