// The measurement history: the GUI thread's cost of handing a frame over, the writer's sustained
// rate and the file's size per sample, and the time to open a day and a year for the chart.
//
// The simulated span is HISTORY_BENCH_DAYS days (default 365: a real year) of nine channels at one
// sample a second, written through the real recorder and writer thread into a file under
// HISTORY_BENCH_DIR (default: the system's temporary folder, on disk). Every figure read from a
// file names the days that file holds ("file_days") and, for a view, the days it shows
// ("view_days"); a shorter span (HISTORY_BENCH_DAYS=31) is for a quick look.
#include "YearOfEnergy.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySeries.h"
#include "history/HistoryViewLoader.h"
#include "history/HistoryViewSource.h"
#include "history/HistoryWriter.h"
#include "history/ui/HistoryChart.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace vora;

namespace {

constexpr qint64 kStart = 1'767'225'600; // 2026-01-01 00:00 UTC
constexpr int kChartColumns = 1000;

// A solar day: values rise and fall with the sun, rounded to what a five-character read-out shows.
FrameSamples simulatedFrame(qint64 second, const std::array<QString, kHistoryChannels>& names) {
    static const QString unit = QStringLiteral("V");
    FrameSamples s;
    const double sun = std::max(0.0, std::sin((second % 86400) / 86400.0 * 2 * M_PI - M_PI / 2));
    for (int ch = 0; ch < kHistoryChannels; ++ch) {
        const double v = (ch + 1) * 10.0 * sun + ((second * 31 + ch * 17) % 7) * 0.1;
        s[ch] = HistorySample{static_cast<float>(std::round(v * 10) / 10), 0, unit, names[ch]};
    }
    return s;
}

std::array<QString, kHistoryChannels> channelNames() {
    std::array<QString, kHistoryChannels> n;
    for (int i = 0; i < kHistoryChannels; ++i)
        n[i] = QStringLiteral("Meter%1").arg(i + 1);
    return n;
}

// The simulated history, written once for all benchmarks that read it.
struct SimulatedHistory {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    qint64 days = 0;
    double writeSeconds = 0;
    qint64 bytes = 0;

    static SimulatedHistory& get() {
        static SimulatedHistory h = build();
        return h;
    }

    static SimulatedHistory build() {
        SimulatedHistory h;
        const QString base = qEnvironmentVariable("HISTORY_BENCH_DIR", QDir::tempPath());
        h.dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/vora-history-bench-XXXXXX"));
        h.path = h.dir->path() + QStringLiteral("/history.sqlite3");
        h.days = qEnvironmentVariableIntValue("HISTORY_BENCH_DAYS");
        if (h.days <= 0)
            h.days = 365;
        const auto names = channelNames();
        QElapsedTimer timer;
        timer.start();
        {
            HistoryRecorder::Options o;
            o.path = h.path;
            HistoryRecorder rec(o);
            const qint64 end = kStart + h.days * 86400;
            for (qint64 s = kStart; s < end; ++s) {
                rec.onFrame(s * 1000, 0, simulatedFrame(s, names));
                // Writes as fast as the writer takes it, without ever filling the queue.
                if (rec.queuedSeconds() >= HistoryRecorder::kQueueCapacity / 2)
                    rec.flush(std::chrono::minutes(1));
            }
            rec.flush(std::chrono::minutes(5));
            if (rec.droppedSeconds() != 0)
                throw std::runtime_error("the benchmark dropped seconds");
        }
        h.writeSeconds = timer.nsecsElapsed() / 1e9;
        h.bytes = HistoryReader(h.path).sizeOnDisk();
        return h;
    }
};

// Handing one frame of nine channels to the recorder on the calling (GUI) thread, four frames a
// second, with the writer thread running; the baseline is copying the same nine samples.
void BM_AppendFrame(benchmark::State& state) {
    QTemporaryDir dir;
    HistoryRecorder::Options o;
    o.path = dir.path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder rec(o);
    const FrameSamples frame = simulatedFrame(kStart + 43200, channelNames());
    qint64 ms = kStart * 1000;
    for (auto _ : state) {
        rec.onFrame(ms, 3600, frame);
        ms += 250;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendFrame)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CopyFrameBaseline(benchmark::State& state) {
    const FrameSamples frame = simulatedFrame(kStart + 43200, channelNames());
    for (auto _ : state) {
        FrameSamples copy = frame;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyFrameBaseline)->Repetitions(5)->ReportAggregatesOnly(true);

// The sustained write of the simulated span (one iteration: the span is written once).
void BM_SustainedWrite(benchmark::State& state) {
    SimulatedHistory& h = SimulatedHistory::get();
    for (auto _ : state)
        benchmark::DoNotOptimize(h.bytes);
    const double samples = static_cast<double>(h.days) * 86400 * kHistoryChannels;
    state.counters["days"] = static_cast<double>(h.days);
    state.counters["write_s"] = h.writeSeconds;
    state.counters["samples_per_s"] = samples / h.writeSeconds;
    state.counters["bytes_per_sample"] = static_cast<double>(h.bytes) / samples;
    state.counters["db_MB"] = static_cast<double>(h.bytes) / 1e6;
    state.counters["year_GB_extrapolated"] = static_cast<double>(h.bytes) / h.days * 365 / 1e9;
    state.counters["year_write_s_extrapolated"] = h.writeSeconds / h.days * 365;
}
BENCHMARK(BM_SustainedWrite)->Iterations(1)->Unit(benchmark::kSecond);

// A day of one channel read from a fresh connection and made into the chart's series.
void BM_OpenDayOfOneChannel(benchmark::State& state) {
    SimulatedHistory& h = SimulatedHistory::get();
    const qint64 from = kStart + (h.days / 2) * 86400;
    std::size_t n = 0;
    for (auto _ : state) {
        HistoryReader r(h.path);
        const auto samples = r.samples(3, from, from + 86400);
        const ChartSeries s = chartSeries(asSummaries(samples), {from, from + 86400}, kChartColumns, 1);
        n = samples.size();
        benchmark::DoNotOptimize(s.x.data());
    }
    state.counters["samples"] = static_cast<double>(n);
    state.counters["file_days"] = static_cast<double>(h.days);
    state.counters["view_days"] = 1;
}
BENCHMARK(BM_OpenDayOfOneChannel)->Unit(benchmark::kMillisecond);

// A year of nine channels from the hourly summaries (the simulated span holds what it holds;
// the query asks for the whole year).
void BM_OpenYearOfNineChannels(benchmark::State& state) {
    SimulatedHistory& h = SimulatedHistory::get();
    std::size_t n = 0;
    for (auto _ : state) {
        HistoryReader r(h.path);
        n = 0;
        const auto all = r.hoursOfAll(kStart, kStart + 365 * 86400);
        for (const auto& hours : all) {
            const ChartSeries s = chartSeries(hours, {kStart, kStart + 365 * 86400}, kChartColumns, 3600);
            n += hours.size();
            benchmark::DoNotOptimize(s.x.data());
        }
    }
    state.counters["hour_rows"] = static_cast<double>(n);
    state.counters["file_days"] = static_cast<double>(h.days);
    state.counters["view_days"] = 365;
}
BENCHMARK(BM_OpenYearOfNineChannels)->Unit(benchmark::kMillisecond);

// A year as the year view reads it: the hour summaries of nine channels. The view's cost does not
// depend on how many samples an hour holds, so each hour gets two samples a channel (a year of
// every second would take hours to write) with values that ramp, the chart's worst case.
struct YearOfHours {
    std::unique_ptr<QTemporaryDir> dir;
    QString path;

    static YearOfHours& get() {
        static YearOfHours y = build();
        return y;
    }
    static YearOfHours build() {
        YearOfHours y;
        y.dir = std::make_unique<QTemporaryDir>(qEnvironmentVariable("HISTORY_BENCH_DIR", QDir::tempPath()) +
                                                QStringLiteral("/vora-history-year-XXXXXX"));
        y.path = y.dir->path() + QStringLiteral("/history.sqlite3");
        HistoryWriter w(y.path);
        w.open();
        const auto names = channelNames();
        for (qint64 s = kStart; s < kStart + 365 * 86400; s += 1800) {
            FrameSamples f = simulatedFrame(s, names);
            for (int ch = 0; ch < kHistoryChannels; ++ch)
                f[ch]->value = static_cast<float>((s / 1800 % 97) * (ch + 1));
            w.add(HistoryFrame{s, 0, f});
        }
        w.commit();
        return y;
    }
};

// Redrawing a view of nine channels 1920 pixels wide, in its two halves: reading and reducing
// it (on the loader's thread) and drawing it (on the GUI thread). Both are reported; the goal is
// a total of at most 100 ms for any view from a day to a year.
void redraw(benchmark::State& state, const QString& path, const HistoryPeriod& period, qint64 fileDays) {
    HistoryViewRequest request;
    request.period = period;
    request.visible = period;
    request.channels.fill(true);
    request.columns = 1920;
    HistoryChart chart;
    chart.resize(1920 + 120, 900);
    double loadMs = 0;
    double drawMs = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        HistoryReader reader(path);
        const HistoryView view = HistoryViewLoader::load(reader, request);
        loadMs += t.nsecsElapsed() / 1e6;
        t.restart();
        chart.showPlots(view.plots, view.request.visible);
        chart.replot(QCustomPlot::rpImmediateRefresh);
        drawMs += t.nsecsElapsed() / 1e6;
        points = 0;
        for (const ChannelPlot& p : view.plots)
            points += p.series.x.size();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadMs / n;
    state.counters["draw_ms"] = drawMs / n;
    state.counters["total_ms"] = (loadMs + drawMs) / n;
    state.counters["drawn_points"] = static_cast<double>(points);
    state.counters["file_days"] = static_cast<double>(fileDays);
    state.counters["view_days"] = static_cast<double>(period.to - period.from) / 86400;
}

void BM_RedrawYearOfNineChannels(benchmark::State& state) {
    redraw(state, YearOfHours::get().path, {kStart, kStart + 365 * 86400}, 365);
}
BENCHMARK(BM_RedrawYearOfNineChannels)->Unit(benchmark::kMillisecond)->Iterations(5);

// A day of every second of nine channels, the most samples a view reads.
void BM_RedrawDayOfNineChannels(benchmark::State& state) {
    SimulatedHistory& h = SimulatedHistory::get();
    const qint64 from = kStart + (h.days / 2) * 86400;
    redraw(state, h.path, {from, from + 86400}, h.days);
}
BENCHMARK(BM_RedrawDayOfNineChannels)->Unit(benchmark::kMillisecond)->Iterations(5);

// A year of one energy counter at a minute's increment every minute of the day.
vora::bench::YearOfEnergy& yearOfEnergy() {
    static vora::bench::YearOfEnergy y =
        vora::bench::YearOfEnergy::build(kStart, QStringLiteral("vora-history-energy"));
    return y;
}

// Opening the Energy view's year (or month): a fresh connection reads the counters, the bars and
// the previous period's total, as the loader's thread does; then the bars are drawn. The goal is
// at most 100 ms for a year. A zone whose days start off a quarter of an hour reads minutes
// instead of quarters (its worst case is reported too).
void openEnergy(benchmark::State& state, EnergySpan span, const QTimeZone& zone) {
    vora::bench::YearOfEnergy& y = yearOfEnergy();
    QCustomPlot chart;
    chart.resize(1200, 600);
    auto* bars = new QCPBars(chart.xAxis, chart.yAxis);
    double loadMs = 0, drawMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        HistoryReader reader(y.path);
        FileViewSource source(reader);
        const EnergyView view = HistoryViewLoader::loadEnergy(
            source, {{EnergyCounterId::Kind::Energy, 1}, span, QDate(2026, 7, 1)}, zone);
        loadMs += t.nsecsElapsed() / 1e6;
        t.restart();
        QVector<double> keys, values;
        for (std::size_t i = 0; i < view.bars.size(); ++i) {
            keys.push_back(static_cast<double>(i));
            values.push_back(view.bars.in[i] / 1000);
        }
        bars->setData(keys, values, true);
        chart.rescaleAxes();
        chart.replot(QCustomPlot::rpImmediateRefresh);
        drawMs += t.nsecsElapsed() / 1e6;
        if (!view.bars.error.isEmpty() || view.bars.total.in <= 0)
            state.SkipWithError("the energy view read nothing");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadMs / n;
    state.counters["draw_ms"] = drawMs / n;
    state.counters["total_ms"] = (loadMs + drawMs) / n;
    state.counters["seed_write_s"] = y.writeSeconds;
    state.counters["file_days"] = 365;
}

void BM_OpenEnergyYear(benchmark::State& state) {
    openEnergy(state, EnergySpan::Year, QTimeZone("Europe/Berlin"));
}
BENCHMARK(BM_OpenEnergyYear)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenEnergyMonth(benchmark::State& state) {
    openEnergy(state, EnergySpan::Month, QTimeZone("Europe/Berlin"));
}
BENCHMARK(BM_OpenEnergyMonth)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OpenEnergyYearOffQuarterZone(benchmark::State& state) {
    openEnergy(state, EnergySpan::Year, QTimeZone(5 * 3600 + 600));
}
BENCHMARK(BM_OpenEnergyYearOffQuarterZone)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
