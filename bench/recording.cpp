// Recording ticks and chart repaints with a day of samples, each against its bare baseline.
// Single operations are timed in thread CPU time and reported as medians.
#include "recording/RecordingRig.h"
#include "recording/TimeOfDay.h"
#include "support/TestEnv.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <ctime>

using namespace vora;

namespace {

constexpr int kDay = 86400; // samples of a day at one a second

// Time this thread has run, in nanoseconds: unlike the wall clock, it leaves out the time the
// thread waits for a processor on a busy machine.
class CpuTimer {
public:
    void start() { start_ = now(); }
    qint64 nsecsElapsed() const { return now() - start_; }

private:
    static qint64 now() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    qint64 start_ = 0;
};

double median(std::vector<qint64> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return static_cast<double>(v[v.size() / 2]);
}

// A day of points, one a second, on a chart: X in minutes of the day, a wavy value.
void fillDay(ChannelChart& chart) {
    for (int s = 0; s < kDay; ++s)
        chart.addPoint(s / 60.0, 50 + 40 * std::sin(s / 3000.0));
}

void fillDay(QCPGraph& graph) {
    for (int s = 0; s < kDay; ++s)
        graph.addData(s / 60.0, 50 + 40 * std::sin(s / 3000.0));
}

// One recording tick of a channel whose chart holds a day of points (log text at its cap),
// against the bare work: one QCPGraph::addData and the three grid cells. Medians of single ticks.
// Argument 1: the meter stands above 0, so the tick also appends a log-text line.
void BM_RecordingTickWithADayOfPoints(benchmark::State& state) {
    test::TestEnv env;
    test::RecordingRig rig;
    env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)));
    Channel& ch = rig.channel(3);
    fillDay(*ch.chart);
    const bool logLine = state.range(0) != 0;
    ch.meter->setPosition(logLine ? 40 : 0);
    ch.valueLabel->setText(QStringLiteral("Meter3 = 41,25"));
    for (int i = 0; i < kLogTextLines; ++i)
        rig.logs->log().appendLine(QStringLiteral("14.03.2026 12:00:00  ->   Meter3 = 41,25"));
    rig.logs->log().flush();

    QCustomPlot barePlot;
    QCPGraph* bare = barePlot.addGraph();
    fillDay(*bare);
    LogTableModel bareCells;
    LogGrid bareGrid(bareCells);

    std::vector<qint64> tick, baseline;
    CpuTimer timer;
    int row = 0;
    for (auto _ : state) {
        rig.show(ch.number, QString::number(row % 1000));
        timer.start();
        rig.recorder->CmdTimerTimer(3);
        tick.push_back(timer.nsecsElapsed());

        row = row % (LogGrid::kDefaultRows - 1) + 1;
        const QDateTime now = services().clock->now();
        timer.start();
        bare->addData(minutesOfDay(now.time()), 41.25);
        bareGrid.setCell(0, row, services().regional.dateText(now.date()));
        bareGrid.setCell(1, row, services().regional.timeText(now.time()));
        bareGrid.setCell(4, row, rig.model.record(ch.number).text);
        baseline.push_back(timer.nsecsElapsed());
    }
    const double t = median(tick), b = median(baseline);
    state.counters["tick_us"] = t / 1e3;
    state.counters["bare_us"] = b / 1e3;
    state.counters["ratio"] = b > 0 ? t / b : 0;
}
BENCHMARK(BM_RecordingTickWithADayOfPoints)->Arg(0)->Arg(1)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// A repaint of one chart holding a day of points against a bare QCustomPlot set up as the chart
// sets up its own: the same points, pen, markers, adaptive sampling, fast polylines, colours,
// grid, axis ranges and size.
void BM_RepaintADayOfPoints(benchmark::State& state) {
    test::TestEnv env;
    ChannelChart chart;
    fillDay(chart);
    chart.resize(420, 280);
    chart.setSpan(1440);
    chart.show();

    QCustomPlot bare;
    bare.setBackground(QColor(192, 192, 192));
    bare.axisRect()->setBackground(QColor(192, 192, 192));
    for (QCPAxis* axis : {bare.xAxis, bare.yAxis}) {
        axis->grid()->setPen(QPen(Qt::white, 1, Qt::DotLine));
        axis->grid()->setVisible(true);
    }
    bare.setPlottingHint(QCP::phFastPolylines, true);
    QCPGraph* graph = bare.addGraph();
    graph->setPen(QPen(QColor(255, 0, 0), 1.5));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(255, 0, 0), QColor(255, 0, 0), 5));
    graph->setAdaptiveSampling(true);
    fillDay(*graph);
    bare.xAxis->setRange(0, 1440);
    bare.yAxis->setRange(0, 100);
    bare.resize(chart.plot()->size());
    bare.show();
    if (!QTest::qWaitForWindowExposed(&chart) || !QTest::qWaitForWindowExposed(&bare)) {
        state.SkipWithError("charts not shown");
        return;
    }

    std::vector<qint64> ours, theirs;
    CpuTimer timer;
    for (auto _ : state) {
        timer.start();
        chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
        ours.push_back(timer.nsecsElapsed());
        timer.start();
        bare.replot(QCustomPlot::rpImmediateRefresh);
        theirs.push_back(timer.nsecsElapsed());
    }
    const double o = median(ours), b = median(theirs);
    state.counters["chart_ms"] = o / 1e6;
    state.counters["bare_ms"] = b / 1e6;
    state.counters["ratio"] = b > 0 ? o / b : 0;
}
BENCHMARK(BM_RepaintADayOfPoints)->Iterations(40)->Unit(benchmark::kMillisecond);

// A recording tick that must grow the log table, with the table at `rows` rows.
void BM_GrowingTick(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    test::TestEnv env;
    test::RecordingRig rig;
    rig.grid().resizeGrid(LogGrid::kDefaultColumns, rows);
    std::vector<qint64> ticks;
    CpuTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        rig.grid().resizeGrid(LogGrid::kDefaultColumns, rows);
        rig.recorder->setRowCounter(2, rows - 1);
        state.ResumeTiming();
        timer.start();
        rig.recorder->CmdTimerTimer(2);
        ticks.push_back(timer.nsecsElapsed());
    }
    state.counters["tick_us"] = median(ticks) / 1e3;
}
// The same growth step of the log table's cells alone (the model, without its view).
void BM_GrowingCells(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    LogTableModel cells(LogGrid::kDefaultColumns, rows);
    std::vector<qint64> steps;
    CpuTimer timer;
    for (auto _ : state) {
        state.PauseTiming();
        cells.resize(LogGrid::kDefaultColumns, rows);
        state.ResumeTiming();
        timer.start();
        cells.resize(LogGrid::kDefaultColumns, rows + 5000);
        cells.setCell(3, rows, QStringLiteral("12,5"));
        steps.push_back(timer.nsecsElapsed());
    }
    state.counters["step_us"] = median(steps) / 1e3;
}
BENCHMARK(BM_GrowingCells)->Arg(5000)->Arg(500000)->Iterations(200)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_GrowingTick)->Arg(5000)->Arg(500000)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
