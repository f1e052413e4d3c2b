#pragma once

#include "history/HistoryPeriod.h"
#include "history/HistoryTypes.h"

#include <vector>

namespace vora {

// What a chart draws for one channel: a line and, where a point stands for more than one
// sample, the band from minimum to maximum. A NaN in `line` breaks it: a gap.
struct ChartSeries {
    std::vector<double> x; // UTC seconds
    std::vector<double> line;
    std::vector<double> min;
    std::vector<double> max;
    bool banded = false;
};

// Puts the points into `columns` equal columns of the period. A column with several points is
// one point at its middle holding their mean, minimum and maximum; an empty column is a gap.
// With no more points than columns every point is drawn, and neighbours further apart than
// `gapAfter` seconds are separated by a gap.
ChartSeries chartSeries(const std::vector<SummaryPoint>& points, const HistoryPeriod& period, int columns,
                        qint64 gapAfter);

// Samples as one-sample summaries, to go through the same path.
std::vector<SummaryPoint> asSummaries(const std::vector<StoredSample>& samples);

} // namespace vora
