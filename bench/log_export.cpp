// Exporting a day of one-second samples (86,400 rows x 11 columns) to .xls, .xlsx and .csv.
#include "platform/RegionalFormat.h"
#include "recording/CsvWriter.h"
#include "recording/LogGridTable.h"
#include "recording/LogTableModel.h"
#include "recording/XlsWriter.h"
#include "recording/XlsxWriter.h"
#include "recording/ui/LogGrid.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace vora;

namespace {

constexpr int kDayRows = 86'401; // header row and one row a second

// Row 0 is left as the grid leaves it. Each data row r holds second r-1, so r=3662 gives s=3661
// and the time "01:01:01". Column 2 of that row gets (7324 % 230),(3662 % 10) = "194,2", with a
// comma as the decimal mark.
void fillDay(LogGrid& grid) {
    {
        // Eleven columns: the date, the time and the nine readings in columns 2 to 10.
        grid.resizeGrid(11, kDayRows);
        for (int r = 1; r < kDayRows; ++r) {
            const int s = r - 1;
            grid.setCell(0, r, QStringLiteral("14.03.2026"));
            grid.setCell(1, r,
                         QStringLiteral("%1:%2:%3")
                             .arg(s / 3600, 2, 10, QChar(u'0'))
                             .arg(s / 60 % 60, 2, 10, QChar(u'0'))
                             .arg(s % 60, 2, 10, QChar(u'0')));
            for (int c = 2; c < 11; ++c)
                grid.setCell(c, r, QStringLiteral("%1,%2").arg((r * c) % 230).arg(r % 10));
        }
    }
}

// The grid is filled and wrapped once, before the timed loop, so each iteration times only the
// export. Every iteration writes the same file, and the MB counter reads its size after the last
// one.
template <typename Export> void exportBench(benchmark::State& state, const char* name, Export&& run) {
    QTemporaryDir dir;
    LogTableModel cells;
    LogGrid grid(cells);
    fillDay(grid);
    const LogGridTable table(grid);
    const QString file = dir.filePath(QLatin1StringView(name));
    for (auto _ : state)
        run(table, file);
    state.counters["MB"] = QFileInfo(file).size() / 1e6;
}

void BM_ExportDayXls(benchmark::State& state) {
    exportBench(state, "day.xls", [](const LogTable& t, const QString& f) { exportXls(t, f); });
}
BENCHMARK(BM_ExportDayXls)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportDayXlsx(benchmark::State& state) {
    // The xlsx and CSV exports take the test regional profile, while the xls export takes none.
    exportBench(state, "day.xlsx",
                [](const LogTable& t, const QString& f) { exportXlsx(t, f, RegionalFormat::testProfile()); });
}
BENCHMARK(BM_ExportDayXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportDayCsv(benchmark::State& state) {
    exportBench(state, "day.csv",
                [](const LogTable& t, const QString& f) { exportCsv(t, f, RegionalFormat::testProfile()); });
}
BENCHMARK(BM_ExportDayCsv)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
