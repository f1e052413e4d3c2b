/*
 * Puts the recorder's output on screen: each chart is first filled with the points already
 * gathered, then kept current through the chart points' signals, while the log table and log text
 * follow the recorder's own signals.
 */
#include "recording/ui/RecordingViews.h"

#include "recording/Recorder.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "widgets/ChannelChart.h"
#include "widgets/LogText.h"

namespace vora {

void showRecording(Recorder& recorder, const Channels& channels, LogsTab& logs) {
    const ChartPoints& points = recorder.chartPoints();
    for (const Channel& ch : channels) {
        ChannelChart* chart = ch.chart;
        if (!chart)
            continue;
        // Points gathered before this call are drawn here; every later one arrives through
        // pointAdded.
        for (const ChartPoints::Point& p : points.points(ch.number))
            chart->addPoint(p.x, p.y);
        const int n = ch.number;
        // Every chart hears each pointAdded, so the lambda keeps only its own channel's points;
        // the channel number is copied into n rather than read through the loop's reference.
        QObject::connect(&points, &ChartPoints::pointAdded, chart,
                         [chart, n](int channel, double x, double y) {
                             if (channel == n)
                                 chart->addPoint(x, y);
                         });
        QObject::connect(&points, &ChartPoints::cleared, chart, [chart] { chart->clearPoints(); });
    }
    LogGrid* grid = &logs.grid();
    QObject::connect(&recorder, &Recorder::rowRecorded, grid, [grid](int row) { grid->followRow(row); });
    LogText* log = &logs.log();
    QObject::connect(&recorder, &Recorder::logLineAdded, log,
                     [log](const QString& line) { log->appendLine(line); });
}

} // namespace vora
