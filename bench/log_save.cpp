// Saving the full log table (5000 rows x 11 columns) against writing the same bytes raw.
#include "recording/LogFile.h"
#include "recording/LogFileReader.h"
#include "recording/LogGridTable.h"
#include "recording/LogTableModel.h"
#include "recording/ui/LogGrid.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

using namespace vora;

namespace {

// A table as a day of recording leaves it: every cell filled.
void fill(LogGrid& grid) {
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        grid.setCell(0, r, QStringLiteral("14.03.2026"));
        grid.setCell(
            1, r,
            QStringLiteral("12:%1:%2").arg(r / 60 % 60, 2, 10, QChar(u'0')).arg(r % 60, 2, 10, QChar(u'0')));
        for (int c = 2; c < grid.gridColumnCount(); ++c)
            grid.setCell(c, r, QStringLiteral("%1,%2").arg((r * c) % 230).arg(r % 10));
    }
}

// The baseline under the save's own sync policy: the bytes raw to a temporary file, fdatasync,
// rename over the target.
void writeRaw(const QString& path, const QByteArray& bytes) {
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
        ::fdatasync(file.handle()) != 0)
        throw std::runtime_error("raw write failed");
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("raw rename failed");
}

// Each iteration saves the table (encode, temporary file, fdatasync, rename) and, as the
// baseline, writes the same bytes raw the same way; "ratio" is save time over raw time.
void BM_SaveFullTable(benchmark::State& state) {
    QTemporaryDir dir;
    LogTableModel cells;
    LogGrid grid(cells);
    fill(grid);
    const LogGridTable table(grid);
    const QString savePath = dir.filePath(QStringLiteral("saved.log"));
    const QString rawPath = dir.filePath(QStringLiteral("raw.log"));
    const QByteArray bytes = encodeLogFile(table);
    qint64 saveNs = 0;
    qint64 rawNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        saveLogFile(table, savePath);
        saveNs += timer.nsecsElapsed();
        timer.start();
        writeRaw(rawPath, bytes);
        rawNs += timer.nsecsElapsed();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["save_ms"] = saveNs / n / 1e6;
    state.counters["raw_ms"] = rawNs / n / 1e6;
    state.counters["ratio"] = rawNs ? static_cast<double>(saveNs) / rawNs : 0.0;
    state.counters["MB"] = bytes.size() / 1e6;
    state.SetLabel("goal ratio <= 2");
}
BENCHMARK(BM_SaveFullTable)->Unit(benchmark::kMillisecond);

// The encoding alone, without any file.
void BM_EncodeFullTable(benchmark::State& state) {
    LogTableModel cells;
    LogGrid grid(cells);
    fill(grid);
    const LogGridTable table(grid);
    for (auto _ : state)
        benchmark::DoNotOptimize(encodeLogFile(table));
}
BENCHMARK(BM_EncodeFullTable)->Unit(benchmark::kMillisecond);

// Loading the saved table back into a grid (read, check, apply) against reading the file raw and
// splitting its text into lines; "ratio" is load time over raw time.
void BM_LoadFullTable(benchmark::State& state) {
    QTemporaryDir dir;
    LogTableModel sourceCells;
    LogGrid source(sourceCells);
    fill(source);
    const QString path = dir.filePath(QStringLiteral("full.log"));
    saveLogFile(LogGridTable(source), path);
    LogTableModel cells;
    LogGrid grid(cells);
    LogGridTable table(grid);
    qint64 loadNs = 0;
    qint64 rawNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        loadLogFile(path, table);
        loadNs += timer.nsecsElapsed();
        timer.start();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("raw read failed");
        const QStringList lines = splitLogFileLines(decodeLogFileText(file.readAll()));
        benchmark::DoNotOptimize(lines.size());
        rawNs += timer.nsecsElapsed();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadNs / n / 1e6;
    state.counters["raw_ms"] = rawNs / n / 1e6;
    state.counters["ratio"] = rawNs ? static_cast<double>(loadNs) / rawNs : 0.0;
}
BENCHMARK(BM_LoadFullTable)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
