// Whole-process peak memory after a simulated day at one sample a second on all nine channels:
// charts of 86,400 points each, a log table of 86,400 rows, the log text at its cap.
#include "recording/RecordingRig.h"
#include "support/TestEnv.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QLabel>

#include <cmath>

using namespace vora;

namespace {

// A line of /proc/self/status in MB ("VmHWM" the peak resident size, "VmRSS" the current one).
double statusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

void BM_PeakMemoryAfterADayOnNineChannels(benchmark::State& state) {
    constexpr int kDay = 86400;
    for (auto _ : state) {
        test::TestEnv env;
        test::RecordingRig rig;
        env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(0, 0, 0)));
        const double before = statusMB("VmRSS");
        for (int s = 0; s < kDay; ++s) {
            for (Channel& ch : rig.channels) {
                const double value = 50 + 40 * std::sin((s + ch.number * 977) / 3000.0);
                const QString shown = QString::number(value, 'f', 2).replace(u'.', u',').left(5);
                rig.show(ch.number, shown, static_cast<int>(value),
                         QStringLiteral("Meter%1 = ").arg(ch.number) + shown);
                rig.recorder->CmdTimerTimer(ch.number);
            }
            env.clock.advanceSeconds(1);
        }
        const double peak = statusMB("VmHWM");
        state.counters["peak_MB"] = peak;
        state.counters["start_MB"] = before;
        state.counters["bytes_per_sample"] = (peak - before) * 1024 * 1024 / (9.0 * kDay);
        state.counters["points"] = rig.channel(9).chart->pointCount();
        state.counters["rows"] = rig.recorder->rowCounter(9);
    }
}
BENCHMARK(BM_PeakMemoryAfterADayOnNineChannels)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
