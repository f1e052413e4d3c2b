// The service's energy and event answers from a real history file holding a year of one energy
// counter (an increment every minute, as a counter that counts around the clock leaves it) and a
// year of events: a year's monthly bars, a year of daily bars (twelve month answers) and the
// 10,000 events one answer holds at most. Goal: a year of daily bars within 20 ms.
#include "YearOfEnergy.h"
#include "history/HistoryWriter.h"
#include "service/HistoryFileSource.h"
#include "service/HttpEndpoint.h"

#include "BenchRun.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHttpServerResponse>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

using namespace vora;

namespace {

// 2026-01-01T00:00:00Z
constexpr qint64 kStart = 1'767'225'600;
const QTimeZone kBerlin("Europe/Berlin");

struct YearFile {
    static vora::bench::YearOfEnergy& get() {
        static vora::bench::YearOfEnergy y = vora::bench::YearOfEnergy::build(
            kStart, QStringLiteral("vora-service-energy"), [](HistoryWriter& w, qint64 day) {
                // Forty events a day: alarms and relay commands.
                for (qint64 e = 0; e < 40; ++e)
                    w.addEvent(relayCommandEvent(
                        1 + static_cast<int>(e % 4), e % 2 == 0, QStringLiteral("desktop"),
                        QDateTime::fromSecsSinceEpoch(kStart + day * 86400 + e * 2000, Qt::UTC)));
            });
        return y;
    }
};

struct Served {
    HistoryFileSource source{YearFile::get().path};
    HttpEndpoint endpoint{[] { return ServiceSnapshot{}; }, &source, 9};
    Served() { endpoint.setTimeZone(kBerlin); }
};

void finish(benchmark::State& state, qint64 bytes, qint64 least) {
    state.counters["answer_bytes"] = double(bytes);
    state.counters["seed_write_s"] = YearFile::get().writeSeconds;
    if (bytes < least)
        state.SkipWithError("the answer is shorter than the data asked for");
}

// A year of daily bars: the twelve month answers a client reads for the year's days.
void BM_EnergyYearOfDailyBars(benchmark::State& state) {
    Served s;
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (int month = 1; month <= 12; ++month) {
            const QHttpServerResponse r = s.endpoint.energy(QUrlQuery(
                QStringLiteral("counter=energy1&span=month&date=2026-%1-01").arg(month, 2, 10, QChar('0'))));
            bytes += r.data().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    finish(state, bytes, 365 * 40);
    state.SetLabel("goal: <= 20 ms");
}
BENCHMARK(BM_EnergyYearOfDailyBars)->Unit(benchmark::kMillisecond);

// The Energy page's year: twelve monthly bars and the previous year's total.
void BM_EnergyYearAnswer(benchmark::State& state) {
    Served s;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QHttpServerResponse r =
            s.endpoint.energy(QUrlQuery(QStringLiteral("counter=energy1&span=year&date=2026-07-01")));
        bytes = r.data().size();
        benchmark::DoNotOptimize(bytes);
    }
    finish(state, bytes, 12 * 40);
}
BENCHMARK(BM_EnergyYearAnswer)->Unit(benchmark::kMillisecond);

// The most events one answer holds.
void BM_EventsTenThousand(benchmark::State& state) {
    Served s;
    qint64 bytes = 0;
    for (auto _ : state) {
        const QHttpServerResponse r =
            s.endpoint.events(QUrlQuery(QStringLiteral("from=2026-01-01T00:00:00Z&to=2027-01-01T00:00:00Z")));
        bytes = r.data().size();
        benchmark::DoNotOptimize(bytes);
    }
    finish(state, bytes, 10000 * 50);
}
BENCHMARK(BM_EventsTenThousand)->Unit(benchmark::kMillisecond);

// The same events read from the file without an answer: the baseline of the one above.
void BM_EventsTenThousandRead(benchmark::State& state) {
    HistoryReader reader(YearFile::get().path);
    std::size_t n = 0;
    for (auto _ : state) {
        n = reader.events(kStart * 1000, (kStart + 365 * 86400) * 1000, 10001).size();
        benchmark::DoNotOptimize(n);
    }
    if (n != 10001)
        state.SkipWithError("the file holds fewer events");
}
BENCHMARK(BM_EventsTenThousandRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksWith<QCoreApplication>(argc, argv);
}
