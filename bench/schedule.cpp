// Cost of the half-second relay evaluation and of the relay command line, as ratios to forming
// the time and date texts that every tick needs anyway.
#include "outputs/OutputController.h"
#include "outputs/OutputCount.h"
#include "outputs/RelayCommand.h"
#include "outputs/ScheduleEvaluation.h"
#include "outputs/ui/SchedulePanel.h"
#include "support/PrivateHome.h"
#include "support/TestEnv.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <cstdio>
#include <map>
#include <string>

using namespace vora;

namespace {

// Created in main once the QApplication exists and reset before main returns, so every benchmark
// runs with it in place and it is gone before the application.
std::unique_ptr<test::TestEnv> env;

// The baseline: RatioReporter divides each benchmark's per-iteration time by this one's, found
// under this exact name.
void BM_TimeAndDateText(benchmark::State& state) {
    const RegionalFormat regional = RegionalFormat::testProfile();
    const QDateTime now(QDate(2026, 3, 14), QTime(8, 0, 0));
    for (auto _ : state) {
        QString t = regional.timeText(now.time());
        QString d = regional.dateText(now.date());
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_TimeAndDateText);

void BM_EvaluateRelays(benchmark::State& state) {
    // One schedule per relay, mixing empty, equal and disabled entries; each call's result is fed
    // back as the previous states of the next.
    const RelaySchedules relays{{{"08:00:00", "18:00:00", "", "", true},
                                 {"09:00:00", "17:00:00", "14.03.2026", "", true},
                                 {"08:00:00", "08:00:00", "", "", true},
                                 {"00:00:00", "00:00:00", "1.1.2000", "1.1.2000", false}}};
    RelayStates states{'0', '0', '0', '0'};
    const QString time = QStringLiteral("08:00:00");
    const QString date = QStringLiteral("14.03.2026");
    for (auto _ : state) {
        states = evaluateRelays(relays, time, date, states);
        benchmark::DoNotOptimize(states);
    }
}
BENCHMARK(BM_EvaluateRelays);

void BM_RelayCommandLine(benchmark::State& state) {
    const RelayStates states{'1', '0', '1', '0'};
    for (auto _ : state) {
        QByteArray line = relayCommandLine(states);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_RelayCommandLine);

// The whole Timer3 tick through the panel: clock reading, texts, the controller's schedules
// evaluated, lamps painted when a state changes.
void BM_Timer3Tick(benchmark::State& state) {
    OutputController outputs;
    SchedulePanel panel(outputs);
    // Done once before timing: for every relay the DateOn edit is emptied and the enable box
    // checked, so the timed ticks evaluate these panel settings.
    for (int i = 0; i < kRelayCount; ++i) {
        panel.scheduleEdit(i, SchedulePanel::DateOn)->setText("");
        panel.enableBox(i)->setChecked(true);
    }
    for (auto _ : state)
        outputs.Timer3Timer();
}
BENCHMARK(BM_Timer3Tick);

// Prints each benchmark's time as a multiple of the baseline's, from the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only per-iteration runs with iterations are kept, not aggregates; a later run of the
        // same name overwrites the earlier figure.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                perIteration[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Without the baseline in this run (filtered out) or with a zero time, no ratios are
        // printed, which also avoids dividing by zero.
        const auto base = perIteration.find("BM_TimeAndDateText");
        if (base == perIteration.end() || base->second <= 0)
            return;
        // The map orders names alphabetically; the baseline itself prints as 1.000.
        for (const auto& [name, t] : perIteration)
            std::printf("%-22s %8.3f x time and date texts\n", name.c_str(), t / base->second);
    }
    std::map<std::string, double> perIteration;
};

} // namespace

int main(int argc, char** argv) {
    vora::test::PrivateHome home;
    // Offscreen unless the caller chose a platform, so the panel's widgets need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    env = std::make_unique<test::TestEnv>();
    benchmark::Initialize(&argc, argv);
    // The reporter replaces the default console output, adding the ratio lines after it.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    env.reset();
    return 0;
}
