// Settings store reads, and building the main window with and without its restore sequence.
#include "app/TForm10.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"

#include "BenchMain.h"
#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// The test environment and first-run initialisation are set up once, before the timed loop, so
// each iteration measures only the read of one name setting.
void BM_StoreRead(benchmark::State& state) {
    vora::test::TestEnv env;
    vora::runFirstRunInitialisation();
    for (auto _ : state)
        benchmark::DoNotOptimize(vora::ReadSetting(vora::keys::Names, QStringLiteral("Meter5 name")));
}
BENCHMARK(BM_StoreRead)->Repetitions(5)->ReportAggregatesOnly(true);

// Shared by both window benchmarks; restore is passed unchanged into TForm10::Options, so the two
// benchmarks differ only in that flag.
void buildWindow(benchmark::State& state, bool restore) {
    vora::test::TestEnv env;
    vora::runFirstRunInitialisation();
    for (auto _ : state) {
        // The window is built and destroyed within each iteration, so the timing covers
        // construction and teardown together.
        vora::TForm10 window(vora::TForm10::Options{restore});
        benchmark::DoNotOptimize(&window);
    }
}

void BM_BuildMainWindowWithoutRestore(benchmark::State& state) {
    buildWindow(state, false);
}
void BM_BuildMainWindowWithRestore(benchmark::State& state) {
    buildWindow(state, true);
}
// Five repetitions, reporting only their aggregates rather than each run.
BENCHMARK(BM_BuildMainWindowWithoutRestore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_BuildMainWindowWithRestore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
