// Saving the log table against writing the same bytes raw with the same sync: the table as the
// window starts it (5,000 rows) and as a day at one row a second leaves it (86,400 rows).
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

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vora;

namespace {

// A table as recording leaves it: every cell filled, a row a second from midnight.
void fill(LogGrid& grid) {
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        grid.setCell(0, r, QStringLiteral("14.03.2026"));
        grid.setCell(1, r,
                     QStringLiteral("%1:%2:%3")
                         .arg(r / 3600 % 24, 2, 10, QChar(u'0'))
                         .arg(r / 60 % 60, 2, 10, QChar(u'0'))
                         .arg(r % 60, 2, 10, QChar(u'0')));
        for (int c = 2; c < grid.gridColumnCount(); ++c)
            grid.setCell(c, r, QStringLiteral("%1,%2").arg((r * c) % 230).arg(r % 10));
    }
}

// The baseline, free of the program's code and of Qt's file classes, and the same road the save's
// file takes (Qt's safe-save on Linux): an unnamed file opened in the target's folder, given the
// target's mode, the bytes written at once, fdatasync, linked under a temporary name beside the
// target and renamed over it. Where the folder takes no unnamed file, a new named one instead.
void writeRaw(const QByteArray& folder, const QByteArray& path, const QByteArray& bytes) {
    const QByteArray temporary = path + ".tmp";
    int fd = ::open(folder.constData(), O_RDWR | O_CLOEXEC | O_TMPFILE, 0600);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = ::open(temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0644) != 0)
        throw std::runtime_error("raw open failed");
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0)
            throw std::runtime_error("raw write failed");
        done += n;
    }
    if (::fdatasync(fd) != 0)
        throw std::runtime_error("raw sync failed");
    if (unnamed) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temporary.constData(), AT_SYMLINK_FOLLOW) != 0)
            throw std::runtime_error("raw link failed");
    }
    if (::close(fd) != 0 || ::rename(temporary.constData(), path.constData()) != 0)
        throw std::runtime_error("raw rename failed");
}

// The process's CPU time (every thread's: the save's writer thread counts), in nanoseconds.
qint64 processCpuNs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double medianOf(std::vector<qint64> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return static_cast<double>(v[v.size() / 2]);
}

// Each iteration saves the table (encode, temporary file, fdatasync, rename) and, as the
// baseline, writes the same bytes raw the same way, in turn and each going first every other
// time (a replace can wait on the disk's journal for the one before it), so that the disk and a
// busy machine weigh on both alike; "ratio" is the median save time over the median raw time (wall time:
// the disk's part counts).
void saveAgainstRaw(benchmark::State& state, int rows) {
    QTemporaryDir dir;
    LogTableModel cells(kLogTableColumns, rows);
    LogGrid grid(cells);
    fill(grid);
    const LogGridTable table(grid);
    const QString savePath = dir.filePath(QStringLiteral("saved.log"));
    const QByteArray rawPath = QFile::encodeName(dir.filePath(QStringLiteral("raw.log")));
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray bytes = encodeLogFile(table);
    std::vector<qint64> save, raw, saveCpu, rawCpu;
    QElapsedTimer timer;
    auto timeSave = [&] {
        const qint64 cpu = processCpuNs();
        timer.start();
        saveLogFile(table, savePath);
        save.push_back(timer.nsecsElapsed());
        saveCpu.push_back(processCpuNs() - cpu);
    };
    auto timeRaw = [&] {
        const qint64 cpu = processCpuNs();
        timer.start();
        writeRaw(folder, rawPath, bytes);
        raw.push_back(timer.nsecsElapsed());
        rawCpu.push_back(processCpuNs() - cpu);
    };
    for (auto _ : state) {
        if (save.size() % 2 == 0) {
            timeSave();
            timeRaw();
        } else {
            timeRaw();
            timeSave();
        }
    }
    if (QFile(savePath).size() != bytes.size())
        state.SkipWithError("the saved file is not the encoded table");
    const double s = medianOf(save), r = medianOf(raw);
    state.counters["save_ms"] = s / 1e6;
    state.counters["raw_ms"] = r / 1e6;
    state.counters["ratio"] = r > 0 ? s / r : 0.0;
    // CPU beside wall time: steadier on a busy machine, and the part the encoding adds.
    state.counters["save_cpu_ms"] = medianOf(saveCpu) / 1e6;
    state.counters["raw_cpu_ms"] = medianOf(rawCpu) / 1e6;
    state.counters["MB"] = bytes.size() / 1e6;
    state.SetLabel("goal ratio <= 1.5");
}
// The table as the window starts it, 5,000 rows.
void BM_SaveFullTable(benchmark::State& state) {
    saveAgainstRaw(state, kLogTableRows);
}
// A day at one row a second.
void BM_SaveDayTable(benchmark::State& state) {
    saveAgainstRaw(state, 86401);
}
BENCHMARK(BM_SaveFullTable)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDayTable)->Iterations(10)->Unit(benchmark::kMillisecond);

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
