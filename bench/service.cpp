// The service's own costs: what eight viewers add to each frame over none, the /metrics answer,
// /api/history for a day of one channel at 60-s steps from a real history file, and the whole
// service on the fake clock (CPU per simulated hour at 4 frames a second and resident memory
// after a simulated day, recording the history and publishing to a real broker).
#include "service/Service.h"
#include "history/HistoryRecorder.h"
#include "publishing/Broker.h"
#include "publishing/MqttSettings.h"
#include "service/HistoryFileSource.h"
#include "service/HttpEndpoint.h"
#include "service/LogSink.h"
#include "service/MetricsFormat.h"
#include "service/ViewerServer.h"

#include "BenchRun.h"
#include "channels/ChannelCount.h"
#include "platform/Services.h"
#include "service/ViewerPeers.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "soak/SimulatedWindow.h"
#include "support/TestEnv.h"
#include "support/ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QUrlQuery>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace vora;
using vora::test::threadCpuNs;

namespace {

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
        server.deviceBytes(test::numberedFrame(n));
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

// The service built in this process on the test's store and history folders, talking to a fake
// device on 127.0.0.1 and a real broker, its periodic timers driven on the fake clock: each
// 250-ms step brings one frame from the device, fires the timers now due and runs what they post.
class SimulatedService {
public:
    static constexpr int kStepMs = 250;

    explicit SimulatedService(test::TestEnv& env)
        : env_(env) {
        env_.clock.set(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
        if (!broker_.start())
            return;
        device_.listen(QHostAddress::LocalHost, 0);
        runFirstRunInitialisation();
        WriteSetting(keys::Root, names::InterfaceIp, QStringLiteral("127.0.0.1"));
        WriteSetting(keys::Root, names::Port, QString::number(device_.serverPort()));
        WriteSetting(QStringLiteral("Tavrel\\Service"), QStringLiteral("HTTP port"), QStringLiteral("0"));
        WriteSetting(QStringLiteral("Tavrel\\Service"), QStringLiteral("Viewer port"), QStringLiteral("0"));
        for (int n = 1; n <= kChannelCount; ++n)
            WriteSetting(keys::EnableMeasurement, measureName(n), QStringLiteral("true"));
        MqttSettings mqtt;
        mqtt.enabled = true;
        mqtt.host = QStringLiteral("127.0.0.1");
        mqtt.port = broker_.port();
        mqtt.baseTopic = QStringLiteral("vora/bench");
        writeMqttSettings(mqtt);
        env_.ui.clear();
        logFile_ = std::fopen("/dev/null", "w");
        log_ = std::make_unique<LogSink>(logFile_);
        service_ = std::make_unique<Service>(*log_);
        if (!service_->start())
            return;
        services().clock = &env_.clock; // the service installs the system clock; the run follows the fake one
        for (int i = 0; i < 20000 && !(peer_ && connected()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!peer_ && device_.hasPendingConnections())
                peer_ = device_.nextPendingConnection();
        }
        for (QTimer* t : service_->findChildren<QTimer*>())
            if (!t->isSingleShot() && t->isActive() && t->interval() > 0) {
                periodic_.push_back({t, t->interval(), t->interval()});
                t->start(INT_MAX); // real time no longer fires it
            }
        ready_ = peer_ && connected();
    }

    ~SimulatedService() {
        service_.reset();
        if (logFile_)
            std::fclose(logFile_);
    }
    SimulatedService(const SimulatedService&) = delete;
    SimulatedService& operator=(const SimulatedService&) = delete;

    bool ready() const { return ready_; }
    QString problem() const { return broker_.error(); }
    bool connected() const { return service_->snapshot().link == ServiceSnapshot::Link::Connected; }
    bool publishing() const { return service_->snapshot().mqttConnected; }
    qint64 framesSent() const { return frames_; }
    quint64 framesReceived() const { return service_->snapshot().framesReceived; }
    // Bytes of relay lines the device received.
    qint64 relayBytes() {
        relayBytes_ += peer_->readAll().size();
        return relayBytes_;
    }

    void step() {
        nowMs_ += kStepMs;
        env_.clock.advanceMs(kStepMs);
        peer_->write(sim::frameAt(frames_++));
        peer_->flush();
        for (Periodic& p : periodic_)
            if (nowMs_ >= p.due) {
                p.due += p.intervalMs;
                QTimerEvent event(p.timer->timerId());
                QCoreApplication::sendEvent(p.timer, &event);
            }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

private:
    struct Periodic {
        QTimer* timer;
        int intervalMs;
        qint64 due;
    };
    test::TestEnv& env_;
    test::Broker broker_;
    QTcpServer device_;
    QTcpSocket* peer_ = nullptr;
    std::FILE* logFile_ = nullptr;
    std::unique_ptr<LogSink> log_;
    std::unique_ptr<Service> service_;
    std::vector<Periodic> periodic_;
    qint64 nowMs_ = 0;
    qint64 frames_ = 0;
    qint64 relayBytes_ = 0;
    bool ready_ = false;
};

int simulatedMinutes(int otherwise) {
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("VORA_BENCH_SIM_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : otherwise;
}

// The process CPU (the fake device's writes included, the broker apart) per simulated hour.
void BM_ServiceSimulatedHour(benchmark::State& state) {
    test::TestEnv env;
    SimulatedService sim(env);
    if (!sim.ready()) {
        state.SkipWithError(("the service did not connect: " + sim.problem()).toStdString().c_str());
        return;
    }
    const int minutes = simulatedMinutes(60);
    const int steps = minutes * 60 * 1000 / SimulatedService::kStepMs;
    double cpu = 0;
    for (auto _ : state) {
        const double before = sim::processCpuSeconds();
        for (int i = 0; i < steps; ++i)
            sim.step();
        cpu += sim::processCpuSeconds() - before;
    }
    const double hours = static_cast<double>(state.iterations()) * minutes / 60.0;
    state.counters["cpu_s_per_sim_hour"] = cpu / hours;
    state.counters["mqtt_connected"] = sim.publishing() ? 1 : 0;
    state.counters["frames_sent"] = static_cast<double>(sim.framesSent());
    state.counters["frames_received"] = static_cast<double>(sim.framesReceived());
    state.counters["relay_bytes"] = static_cast<double>(sim.relayBytes());
    state.SetLabel("goal: cpu_s_per_sim_hour <= 0.3");
}
BENCHMARK(BM_ServiceSimulatedHour)->Iterations(1)->Unit(benchmark::kSecond);

// The resident memory of the built vora-service program once it runs (no device set, so it only
// waits), in MB; negative when it cannot be started.
double programStartMB() {
    QTemporaryDir dir;
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../src/service/vora-service"),
                  {QStringLiteral("--config"), dir.path(), QStringLiteral("--data"), dir.path()});
    QByteArray out;
    for (int i = 0; i < 200 && !out.contains("No device address"); ++i)
        if (program.waitForReadyRead(100))
            out += program.readAll();
    double mb = -1;
    QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
    if (out.contains("No device address") && status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                mb = line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    program.terminate(); // SIGTERM to its own pid
    if (!program.waitForFinished(5000))
        program.kill();
    return mb;
}

// Resident memory after a simulated day. This program links more than the service does, so the
// figure held to the goal is the built vora-service's own size at start plus what the simulated
// day added to this process; the whole of this process is reported beside it.
void BM_ServiceSimulatedDayMemory(benchmark::State& state) {
    const double mb = 1024.0 * 1024.0;
    const double atStart = static_cast<double>(sim::residentBytes()) / mb;
    test::TestEnv env;
    SimulatedService sim(env);
    if (!sim.ready()) {
        state.SkipWithError(("the service did not connect: " + sim.problem()).toStdString().c_str());
        return;
    }
    const int steps = simulatedMinutes(24 * 60) * 60 * 1000 / SimulatedService::kStepMs;
    for (auto _ : state)
        for (int i = 0; i < steps; ++i)
            sim.step();
    const double rss = static_cast<double>(sim::residentBytes()) / mb;
    const double program = programStartMB();
    if (program < 0) {
        state.SkipWithError("vora-service could not be started beside the benchmark");
        return;
    }
    state.counters["bench_process_rss_mb"] = rss;
    state.counters["day_added_mb"] = rss - atStart;
    state.counters["program_start_mb"] = program;
    state.counters["service_day_mb"] = program + rss - atStart;
    state.SetLabel("goal: service_day_mb <= 25");
}
BENCHMARK(BM_ServiceSimulatedDayMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// A core application, as the service runs: no display connection inflates the memory figure.
int main(int argc, char** argv) {
    return runBenchmarksWith<QCoreApplication>(argc, argv);
}
