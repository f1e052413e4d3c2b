// The recording tick that grows the log table (once every 5,000 rows), with the Logs tab on
// screen following the newest row and the time read from the system clock. Against a baseline
// free of the project's code: the clock read, the date and time formatted by Qt and three texts
// stored. Thread CPU time of single ticks (what the program spends, however busy the machine),
// medians; also what the event loop then does for the view.

#include "recording/RecordingRig.h"
#include "support/TestEnv.h"
#include "support/ThreadCpuTime.h"

#include "platform/Clock.h"
#include "platform/Services.h"
#include "recording/LogTableGrowth.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace vora;

namespace {

double median(std::vector<qint64> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return static_cast<double>(v[v.size() / 2]);
}

// The bare work of a tick: read the clock, format the date and time with Qt, keep three texts.
qint64 bareTick(std::vector<QString>& cells, size_t row) {
    const qint64 start = test::threadCpuNs();
    const QDateTime now = QDateTime::currentDateTime();
    cells[3 * row] = now.date().toString(QStringLiteral("dd.MM.yyyy"));
    cells[3 * row + 1] = now.time().toString(QStringLiteral("HH:mm:ss"));
    cells[3 * row + 2] = QStringLiteral("41,25");
    return test::threadCpuNs() - start;
}

// Argument: the rows the table holds before the first growing tick; every iteration grows it
// by another block.
void BM_GrowingTickOnScreen(benchmark::State& state) {
    const int startRows = static_cast<int>(state.range(0));
    test::TestEnv env;
    services().clock = systemClock(); // the real clock, as the program reads it
    test::RecordingRig rig;
    // The Logs tab alone on screen, given back to its host at the end.
    rig.logs->setParent(nullptr);
    const auto giveBack = qScopeGuard([&] { rig.logs->setParent(&rig.host); });
    rig.logs->resize(900, 600);
    rig.logs->show();
    if (!QTest::qWaitForWindowExposed(rig.logs)) {
        state.SkipWithError("the Logs tab is not shown");
        return;
    }
    rig.grid().resizeGrid(kLogTableColumns, startRows);
    rig.show(3, QStringLiteral("41,25"));
    std::vector<QString> bareCells(3 * 1024);
    std::vector<qint64> ticks, withEvents, ordinary, ordinaryWithEvents, bare;
    size_t i = 0;
    for (auto _ : state) {
        const int rows = rig.grid().gridRowCount();
        if (rows >= kLogTableMaxRows) {
            state.SkipWithError("the table reached its row limit");
            break;
        }
        // An ordinary tick just before the end of the table, then the one that grows it.
        rig.recorder->setRowCounter(2, rows - 2);
        qint64 start = test::threadCpuNs();
        rig.recorder->CmdTimerTimer(2);
        ordinary.push_back(test::threadCpuNs() - start);
        QCoreApplication::processEvents();
        ordinaryWithEvents.push_back(test::threadCpuNs() - start);
        start = test::threadCpuNs();
        rig.recorder->CmdTimerTimer(2);
        ticks.push_back(test::threadCpuNs() - start);
        QCoreApplication::processEvents();
        withEvents.push_back(test::threadCpuNs() - start);
        bare.push_back(bareTick(bareCells, i++ % 1024));
    }
    state.counters["tick_us"] = median(ticks) / 1e3;
    state.counters["max_tick_us"] = ticks.empty() ? 0 : *std::max_element(ticks.begin(), ticks.end()) / 1e3;
    state.counters["tick_and_events_us"] = median(withEvents) / 1e3;
    state.counters["ordinary_tick_us"] = median(ordinary) / 1e3;
    state.counters["ordinary_and_events_us"] = median(ordinaryWithEvents) / 1e3;
    state.counters["bare_us"] = median(bare) / 1e3;
    state.counters["rows_at_end"] = rig.grid().gridRowCount();
}
// From the table the window starts with to near the row limit, a block at a time.
BENCHMARK(BM_GrowingTickOnScreen)
    ->Arg(kLogTableGrowRows)
    ->Iterations((kLogTableMaxRows - 2 * kLogTableGrowRows) / kLogTableGrowRows)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
