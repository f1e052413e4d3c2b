// A day's cost: the real window (offscreen) through a simulated hour on the fake clock, nine
// channels recording every second, two frames a second through the link's read handler, every
// timer handler and the coalesced repaints and replots processed. Reported as the process CPU
// per simulated hour with the Measures tab shown and with the Graphs tab shown, at the start of
// a day and with the charts holding 23 hours of points.
// VORA_BENCH_SIM_MINUTES shortens the simulated span (the figure is still scaled to an hour).

#include "channels/ui/Channel.h"
#include "soak/SimulatedWindow.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <qcustomplot.h>

namespace {

// Counts the paint events the meters and read-outs receive.
class PaintCounter : public QObject {
public:
    using QObject::QObject;
    qint64 paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

int simulatedMinutes() {
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("VORA_BENCH_SIM_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : 60;
}

// Fills each chart as 23 hours of recording at 1 s leave it.
void fillCharts(vora::TForm10& window, int hours) {
    for (vora::Channel& ch : window.channels())
        for (int h = 0; h < hours; ++h)
            for (int s = 0; s < 3600; ++s)
                ch.chart->addPoint(h, 500 + (h * 3600 + s) % 400);
}

void simulatedHour(benchmark::State& state, const QString& tab, bool lateInDay, bool wholeDay = false) {
    vora::test::TestEnv env;
    const QTime start = lateInDay ? QTime(23, 0, 0) : QTime(0, 0, 0);
    vora::sim::SimulatedWindow sim(env, QDateTime(QDate(2026, 6, 1), start));
    if (lateInDay)
        fillCharts(sim.window(), 23);
    if (wholeDay) // zoomed out to the whole day, so every new point is on screen
        for (vora::Channel& ch : sim.window().channels())
            ch.chart->setSpan(24 * 60);
    sim.showTab(tab);
    // What is drawn: chart replots, and paints of the meters and read-outs.
    qint64 replots = 0;
    for (QCustomPlot* plot : sim.window().findChildren<QCustomPlot*>())
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [&replots] { ++replots; });
    PaintCounter meterPaints;
    for (QWidget* w : sim.window().findChildren<QWidget*>())
        if (qobject_cast<vora::AnalogMeter*>(w) || qobject_cast<vora::Readout*>(w) ||
            qobject_cast<vora::Readout*>(w->parentWidget())) // a read-out's text is a child
            w->installEventFilter(&meterPaints);
    const int minutes = simulatedMinutes();
    const int steps = minutes * 60 * 1000 / vora::sim::SimulatedWindow::kStepMs;
    double cpu = 0;
    double frameCpu = 0;
    double readCpu = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        const double before = vora::sim::processCpuSeconds();
        for (int i = 0; i < steps; ++i) {
            sim.step();
            // Two frames a second, between the timer ticks.
            if (sim.elapsedMs() % 500 == 250) {
                const double f0 = vora::sim::processCpuSeconds();
                sim.window().link().wifiRead(vora::sim::frameAt(frames++));
                readCpu += vora::sim::processCpuSeconds() - f0;
                sim.settle();
                frameCpu += vora::sim::processCpuSeconds() - f0;
            }
        }
        cpu += vora::sim::processCpuSeconds() - before;
    }
    const double hours = static_cast<double>(state.iterations()) * minutes / 60.0;
    state.counters["cpu_s_per_sim_hour"] = cpu / hours;
    // A frame: its read handler alone, and with the repaints it causes.
    state.counters["frame_us"] = frames ? frameCpu / static_cast<double>(frames) * 1e6 : 0.0;
    state.counters["read_us"] = readCpu / static_cast<double>(frames) * 1e6;
    state.counters["timers"] = static_cast<double>(sim.periodicTimerCount());
    state.counters["replots_per_sim_hour"] = static_cast<double>(replots) / hours;
    state.counters["meter_paints_per_sim_hour"] = static_cast<double>(meterPaints.paints) / hours;
    if (!env.ui.shown.empty())
        state.SkipWithError("the window reported an error");
}

void BM_SimulatedHour_Measures_StartOfDay(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Measures"), false);
    state.SetLabel("goal <= 3 s CPU/h");
}
void BM_SimulatedHour_Graphs_StartOfDay(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Graphs"), false);
}
void BM_SimulatedHour_Measures_Charts23h(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Measures"), true);
    state.SetLabel("goal <= 3 s CPU/h");
}
void BM_SimulatedHour_Graphs_Charts23h(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Graphs"), true);
    state.SetLabel("goal <= 10 s CPU/h");
}
void BM_SimulatedHour_Graphs_Charts23h_WholeDayShown(benchmark::State& state) {
    simulatedHour(state, QStringLiteral("Graphs"), true, true);
}

// One simulated hour is one iteration; the process CPU is the figure, not the wall time.
#define VORA_SIM_HOUR(fn) BENCHMARK(fn)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kSecond)
VORA_SIM_HOUR(BM_SimulatedHour_Measures_StartOfDay);
VORA_SIM_HOUR(BM_SimulatedHour_Graphs_StartOfDay);
VORA_SIM_HOUR(BM_SimulatedHour_Measures_Charts23h);
VORA_SIM_HOUR(BM_SimulatedHour_Graphs_Charts23h);
VORA_SIM_HOUR(BM_SimulatedHour_Graphs_Charts23h_WholeDayShown);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
