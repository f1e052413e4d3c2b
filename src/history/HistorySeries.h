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
    // Seconds between neighbouring drawn points: the level's step, or a column's width when
    // points were put into columns. The read-out shows nothing further than this from a point.
    double step = 1;
};

// One channel as the chart draws it: its names and units over the period (oldest first, the
// one in force at the period's start included) and its series.
struct ChannelPlot {
    int channel = 1;
    QString name; // the names it had, joined
    QString unit; // the units it had, joined
    std::vector<ChannelLabel> labels;
    ChartSeries series;
    // The unit in force at `second` (UTC).
    QString unitAt(double second) const;
};

// Puts the points into `columns` equal columns of the period (one a pixel). A column with
// several points is one point at its middle holding their mean, minimum and maximum; an empty
// column is a gap. With no more points than columns every point is drawn. Wherever neighbours
// are further apart than `gapAfter` seconds (the level's step: a missing second, minute or
// hour) the line breaks: a column holding such a hole is drawn as the part before it, a gap
// and the part after it.
ChartSeries chartSeries(const std::vector<SummaryPoint>& points, const HistoryPeriod& period, int columns,
                        qint64 gapAfter);

// Samples as one-sample summaries, to go through the same path.
std::vector<SummaryPoint> asSummaries(const std::vector<StoredSample>& samples);

} // namespace vora
