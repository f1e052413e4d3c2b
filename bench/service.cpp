// The service's own costs: what eight viewers add to each frame over none, the /metrics answer,
// and /api/history for a day of one channel at 60-s steps from a real history file.
#include "history/HistoryRecorder.h"
#include "service/HistoryFileSource.h"
#include "service/HttpEndpoint.h"
#include "service/MetricsFormat.h"
#include "service/ViewerServer.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHttpServerResponse>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <atomic>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace vora;

namespace {

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QByteArray frame(int n) {
    QByteArray f(18, '\0');
    for (int i = 0; i < 18; i += 2) {
        f[i] = static_cast<char>((n >> 8) & 0xff);
        f[i + 1] = static_cast<char>(n & 0xff);
    }
    return f;
}

// `count` viewers on plain sockets, drained by a thread of their own so they never stall.
class Viewers {
public:
    Viewers(quint16 port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                fds_.push_back(fd);
        }
        reader_ = std::thread([this] { drain(); });
    }
    ~Viewers() {
        stop_ = true;
        reader_.join();
        for (int fd : fds_)
            ::close(fd);
    }

private:
    void drain() {
        std::vector<pollfd> p;
        for (int fd : fds_)
            p.push_back({fd, POLLIN, 0});
        char buf[65536];
        while (!stop_) {
            if (::poll(p.data(), p.size(), 50) <= 0)
                continue;
            for (const pollfd& x : p)
                if (x.revents & POLLIN) [[maybe_unused]]
                    const auto n = ::recv(x.fd, buf, sizeof buf, 0);
        }
    }
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// A fan-out with `count` viewers connected and accepted.
struct FanOut {
    explicit FanOut(int count) {
        ViewerOptions o;
        o.port = 0;
        QString error;
        server.listen(o, error);
        viewers = std::make_unique<Viewers>(server.port(), count);
        while (server.viewerCount() < count)
            QCoreApplication::processEvents();
    }
    // One frame from the device, and the event-loop turn that hands it to the sockets.
    void frameIn(int n) {
        server.deviceBytes(frame(n));
        QCoreApplication::processEvents();
    }
    ViewerServer server;
    std::unique_ptr<Viewers> viewers;
};

// Both rigs frame by frame in turn, each frame timed on the thread's CPU clock (the readers run
// on threads of their own): what eight viewers add. Counters in microseconds.
void BM_FanOutEightViewers(benchmark::State& state) {
    FanOut none(0);
    FanOut eight(8);
    qint64 noneNs = 0;
    qint64 eightNs = 0;
    int n = 0;
    for (auto _ : state) {
        const qint64 t0 = threadCpuNs();
        none.frameIn(n);
        const qint64 t1 = threadCpuNs();
        eight.frameIn(n);
        const qint64 t2 = threadCpuNs();
        noneNs += t1 - t0;
        eightNs += t2 - t1;
        ++n;
    }
    const double iterations = double(state.iterations());
    state.counters["without_us"] = noneNs / iterations / 1000;
    state.counters["with_us"] = eightNs / iterations / 1000;
    state.counters["added_us"] = (eightNs - noneNs) / iterations / 1000;
    state.SetLabel(eight.server.viewerCount() == 8 ? "goal: added_us <= 5" : "a viewer was dropped");
}
BENCHMARK(BM_FanOutEightViewers)->Unit(benchmark::kMicrosecond);

ServiceSnapshot nineChannels() {
    ServiceSnapshot s;
    s.link = ServiceSnapshot::Link::Connected;
    s.framesReceived = 123456;
    s.lastFrameAgeSeconds = 0.25;
    for (int c = 1; c <= 9; ++c)
        s.channels.push_back({c, QStringLiteral("Meter%1").arg(c), QStringLiteral("Voltage"), c * 1.25});
    s.relays = {true, false, true, false};
    s.version = QStringLiteral("1.0");
    return s;
}

void BM_MetricsAnswer(benchmark::State& state) {
    const ServiceSnapshot s = nineChannels();
    for (auto _ : state)
        benchmark::DoNotOptimize(metricsText(s));
    state.SetLabel("goal: <= 1 ms");
}
BENCHMARK(BM_MetricsAnswer)->Unit(benchmark::kMicrosecond);

// A day of channel 1, one sample a second, written through the real recorder.
struct DayOfHistory {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    static constexpr qint64 kStart = 1'767'225'600; // 2026-01-01 00:00 UTC

    DayOfHistory() {
        HistoryRecorder::Options o;
        o.path = path;
        HistoryRecorder recorder(o);
        recorder.onLinkState(true);
        for (qint64 s = 0; s < 86400; ++s) {
            FrameSamples samples;
            samples[0] = HistorySample{static_cast<float>(12 + (s % 600) / 100.0), 1,
                                       QStringLiteral("Voltage"), QStringLiteral("Battery")};
            recorder.onFrame((kStart + s) * 1000, 0, samples);
            // As fast as the writer takes it, without ever filling the queue.
            if (recorder.queuedSeconds() >= HistoryRecorder::kQueueCapacity / 2)
                recorder.flush(std::chrono::minutes(1));
        }
        recorder.flush(std::chrono::minutes(5));
    }
};

void BM_HistoryDayAt60s(benchmark::State& state) {
    static DayOfHistory day;
    HistoryFileSource source(day.path);
    HttpEndpoint endpoint([] { return ServiceSnapshot{}; }, &source, 9);
    const QUrlQuery query(
        QStringLiteral("channel=1&from=2026-01-01T00:00:00Z&to=2026-01-02T00:00:00Z&step=60"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QHttpServerResponse r = endpoint.history(query);
        bytes = r.data().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = double(bytes);
    if (bytes < 1440 * 60)
        state.SkipWithError("the answer lacks minutes of the day");
    state.SetLabel("goal: <= 20 ms");
}
BENCHMARK(BM_HistoryDayAt60s)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
