// Resident memory of the real window over simulated days: the window (offscreen) connected to a
// device peer on 127.0.0.1, nine channels recording every second into the log table, the
// history on, one frame a second written by the peer and read through the window's socket, the
// window's own timers run on the fake clock (faster than real time), and the Logs tab shown for
// a moment every hour (the Settings tab in between). Reported after 1, 2 and 7 days: the
// process's resident size, what a log-table row costs in resident memory and in the table's own
// accounting, and the log text's lines with what they hold.
// VORA_BENCH_DAY_HOURS shortens each simulated day (for a quick look; the figures then are not
// those of whole days); VORA_BENCH_LAST_DAY ends the run earlier than day 7.

#include "soak/SimulatedWindow.h"
#include "support/Waiting.h"

#include "channels/ChannelModel.h"
#include "platform/RegionalFormat.h"
#include "recording/LogTableModel.h"
#include "recording/Recorder.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "widgets/LogText.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <malloc.h>

using namespace vora;

namespace {

int hoursPerDay() {
    bool ok = false;
    const int hours = qEnvironmentVariableIntValue("VORA_BENCH_DAY_HOURS", &ok);
    return ok && hours > 0 && hours <= 24 ? hours : 24;
}

// The device: a listening socket on 127.0.0.1 and the one connection the window opens to it.
class DevicePeer {
public:
    bool connectWindow(TForm10& window) {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            return false;
        auto* ip = window.findChild<QLineEdit*>(QStringLiteral("IpEdit"));
        auto* port = window.findChild<QLineEdit*>(QStringLiteral("PortEdit"));
        ip->setText(QStringLiteral("127.0.0.1"));
        port->setText(QString::number(server_.serverPort()));
        window.findChild<QPushButton*>(QStringLiteral("WriteIP"))->click();
        window.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
        if (!server_.waitForNewConnection(10000))
            return false;
        peer_ = server_.nextPendingConnection();
        return peer_ &&
               test::waitUntil([&] { return window.link().state() == LinkController::State::Connected; });
    }

    // Writes one frame and runs the window's event loop until its model took it (without the
    // pauses of a test's wait: the frame is in the socket at once).
    bool sendFrame(const QByteArray& frame, const qint64& framesTaken) {
        const qint64 before = framesTaken;
        peer_->write(frame);
        peer_->flush();
        peer_->readAll(); // relay command lines the window sent
        QDeadlineTimer deadline(test::kPatientMs);
        while (framesTaken == before && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return framesTaken > before;
    }

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
};

// Gives the heap's free memory back to the system, so that what a benchmark finds resident is
// what the process holds, not what an earlier benchmark of the program freed.
double trimmedStartMB() {
    malloc_trim(0);
    return sim::residentBytes() / 1048576.0;
}

struct Checkpoint {
    int day;
    double rssMB;
    qint64 rows;
    qint64 tableBytes;
};

// The log table alone filled to its row limit as recording fills it (date, time and nine
// readings a row), against the same values held as plain numbers (a day number, a second of the
// day and nine floats a row, 44 bytes) in one vector: resident bytes a row of each, and the
// table's own accounting.
void BM_LogTableBytesPerRow(benchmark::State& state) {
    struct PlainRow {
        qint32 day;
        qint32 second;
        float values[kChannelCount];
    };
    for (auto _ : state) {
        const int rows = kLogTableMaxRows - 1;
        double plainPerRow = 0;
        {
            trimmedStartMB();
            const qint64 before = sim::residentBytes();
            std::vector<PlainRow> plain(static_cast<size_t>(rows));
            for (int r = 0; r < rows; ++r) {
                plain[static_cast<size_t>(r)].day = r / 86400;
                plain[static_cast<size_t>(r)].second = r % 86400;
                for (int c = 0; c < kChannelCount; ++c)
                    plain[static_cast<size_t>(r)].values[c] =
                        static_cast<float>((r * 7 + c * 131) % 30000) / 100;
            }
            benchmark::DoNotOptimize(plain.data());
            plainPerRow = static_cast<double>(sim::residentBytes() - before) / rows;
        }
        const RegionalFormat regional = RegionalFormat::testProfile();
        const QDateTime start(QDate(2026, 6, 1), QTime(0, 0, 0));
        trimmedStartMB();
        const qint64 before = sim::residentBytes();
        LogTableModel table;
        table.resize(kLogTableColumns, kLogTableMaxRows);
        for (int r = 1; r <= rows; ++r) {
            const QDateTime t = start.addSecs(r);
            table.setCell(0, r, regional.dateText(t.date()));
            table.setCell(1, r, regional.timeText(t.time()));
            for (int c = 0; c < kChannelCount; ++c)
                table.setCell(c + 2, r,
                              QString::number((r * 7 + c * 131) % 30000 / 100.0, 'f', 2).replace(u'.', u','));
        }
        state.counters["rss_bytes_per_row"] = static_cast<double>(sim::residentBytes() - before) / rows;
        state.counters["table_bytes_per_row"] = static_cast<double>(table.bytesHeld()) / rows;
        state.counters["plain_bytes_per_row"] = plainPerRow;
    }
}
BENCHMARK(BM_LogTableBytesPerRow)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WindowMemoryOverDays(benchmark::State& state) {
    const int hours = hoursPerDay();
    const int lastDay = qEnvironmentVariableIntValue("VORA_BENCH_LAST_DAY") > 0
                            ? qEnvironmentVariableIntValue("VORA_BENCH_LAST_DAY")
                            : 7;
    for (auto _ : state) {
        test::TestEnv env;
        sim::SimulatedWindow sim(env, QDateTime(QDate(2026, 6, 1), QTime(0, 0, 0)));
        TForm10& window = sim.window();
        if (!window.history()) {
            state.SkipWithError("the history is off");
            return;
        }
        DevicePeer device;
        if (!device.connectWindow(window)) {
            state.SkipWithError("the window did not connect to the peer");
            return;
        }
        qint64 framesTaken = 0;
        QObject::connect(&window.model(), &ChannelModel::frameApplied, [&framesTaken] { ++framesTaken; });
        sim.showTab(QStringLiteral("Settings"));
        const double startMB = trimmedStartMB();
        const LogTableModel& table = window.recorder().table();
        std::vector<Checkpoint> checkpoints;
        qint64 frames = 0;
        QElapsedTimer wall;
        wall.start();
        for (int day = 1; day <= lastDay; ++day) {
            for (int hour = 0; hour < hours; ++hour) {
                for (int second = 0; second < 3600; ++second) {
                    if (!device.sendFrame(sim::frameAt(frames++), framesTaken)) {
                        state.SkipWithError("a frame was not taken");
                        return;
                    }
                    for (int s = 0; s < 1000 / sim::SimulatedWindow::kStepMs; ++s)
                        sim.step();
                }
                sim.showTab(QStringLiteral("Logs"));
                sim.showTab(QStringLiteral("Settings"));
            }
            if (hours < 24) // a shortened day still ends at midnight
                sim.jumpTo(QDateTime(QDate(2026, 6, 1).addDays(day), QTime(0, 0, 0)));
            if (day == 1 || day == 2 || day == lastDay)
                checkpoints.push_back({day, sim::residentBytes() / 1048576.0, window.recorder().rowCounter(9),
                                       table.bytesHeld()});
        }
        state.counters["start_MB"] = startMB;
        for (const Checkpoint& c : checkpoints) {
            const QByteArray day = QByteArray::number(c.day);
            state.counters[("rss_day" + day + "_MB").toStdString()] = c.rssMB;
            state.counters[("rows_day" + day).toStdString()] = static_cast<double>(c.rows);
        }
        const Checkpoint& first = checkpoints.front();
        const Checkpoint& last = checkpoints.back();
        // What each further row added to the process, and to the table's own count.
        state.counters["rss_bytes_per_row"] =
            (last.rssMB - first.rssMB) * 1048576.0 / static_cast<double>(last.rows - first.rows);
        state.counters["table_bytes_per_row"] =
            static_cast<double>(last.tableBytes) / static_cast<double>(last.rows);
        LogText& log = window.logs().log();
        state.counters["log_lines"] = log.lineCount();
        state.counters["sim_days"] = lastDay * hours / 24.0;
        state.counters["wall_s"] = wall.elapsed() / 1000.0;
        if (!env.ui.shown.empty())
            state.SkipWithError("the window reported an error");
    }
}
BENCHMARK(BM_WindowMemoryOverDays)->Iterations(1)->Unit(benchmark::kSecond);

// The same window filled up to the log table's row limit (about 11.6 days at 1 s) the quick way:
// each simulated second a frame through the link's read handler, the nine recording ticks and
// the chart's daily clear called directly, the Logs tab shown every hour. Resident size at the
// limit, and what a row costs.
void BM_WindowMemoryAtTheRowLimit(benchmark::State& state) {
    for (auto _ : state) {
        test::TestEnv env;
        sim::SimulatedWindow sim(env, QDateTime(QDate(2026, 6, 1), QTime(0, 0, 0)));
        TForm10& window = sim.window();
        sim.showTab(QStringLiteral("Settings"));
        const double startMB = trimmedStartMB();
        Recorder& recorder = window.recorder();
        bool full = false;
        QObject::connect(&recorder.table(), &LogTableModel::rowLimitReached, [&full] { full = true; });
        QElapsedTimer wall;
        wall.start();
        qint64 second = 0;
        double dayOneMB = 0;
        qint64 dayOneRows = 0;
        while (!full && second < 2 * qint64(kLogTableMaxRows)) {
            env.clock.advanceSeconds(1);
            window.link().wifiRead(sim::frameAt(second));
            QCoreApplication::processEvents();
            for (int n = 1; n <= kChannelCount; ++n)
                recorder.CmdTimerTimer(n);
            recorder.ClearTimerTimer();
            if (++second % 3600 == 0) {
                sim.showTab(QStringLiteral("Logs"));
                sim.showTab(QStringLiteral("Settings"));
            }
            if (second == 86400) {
                dayOneMB = sim::residentBytes() / 1048576.0;
                dayOneRows = recorder.rowCounter(9);
            }
        }
        sim.settle();
        const double endMB = sim::residentBytes() / 1048576.0;
        const qint64 rows = recorder.table().gridRowCount();
        state.counters["start_MB"] = startMB;
        state.counters["rss_day1_MB"] = dayOneMB;
        state.counters["rss_at_limit_MB"] = endMB;
        state.counters["rows"] = static_cast<double>(rows);
        state.counters["rss_bytes_per_row"] =
            (endMB - dayOneMB) * 1048576.0 / static_cast<double>(rows - dayOneRows);
        state.counters["table_bytes_per_row"] =
            static_cast<double>(recorder.table().bytesHeld()) / static_cast<double>(rows);
        state.counters["sim_days"] = static_cast<double>(second) / 86400.0;
        state.counters["wall_s"] = wall.elapsed() / 1000.0;
        if (!full)
            state.SkipWithError("the table never reached its row limit");
    }
}
BENCHMARK(BM_WindowMemoryAtTheRowLimit)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
