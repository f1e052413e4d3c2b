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
#include "service/ServiceProcess.h"
#include "service/ServiceSettings.h"
#include "service/ViewerPeers.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"
#include "support/ThreadCpuTime.h"
#include "support/Waiting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerResponse>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QUrlQuery>

#include <atomic>
#include <csignal>
#include <cstdint>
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

// A line of /proc/<pid>/status ("VmRSS", "RssAnon", "RssFile"), in MB; -1 when unreadable.
double procStatusMB(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toDouble() / 1024.0;
    return -1;
}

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

// The device on 127.0.0.1: sends numbered frames to the one client at an even pace, frame n at
// n x `intervalNs` after the connection, on a thread of its own (sleeping to each frame's time,
// so none comes in a bunch with the next), and reads and throws away the relay lines.
class PacedDevice {
public:
    explicit PacedDevice(std::int64_t intervalNs)
        : intervalNs_(intervalNs) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PacedDevice() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    PacedDevice(const PacedDevice&) = delete;
    PacedDevice& operator=(const PacedDevice&) = delete;

    quint16 port() const { return port_; }
    std::int64_t framesSent() const { return sent_; }

private:
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 100) == 0) {
        }
        const int client = stop_ ? -1 : ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        timespec due{};
        ::clock_gettime(CLOCK_MONOTONIC, &due);
        char lines[4096];
        for (int n = 0; !stop_; ++n) {
            const QByteArray frame = test::numberedFrame(n);
            if (::send(client, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL) !=
                frame.size())
                break;
            ++sent_;
            while (::recv(client, lines, sizeof lines, MSG_DONTWAIT) > 0) {
            }
            due.tv_nsec += intervalNs_;
            while (due.tv_nsec >= 1'000'000'000) {
                due.tv_nsec -= 1'000'000'000;
                ++due.tv_sec;
            }
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        }
        ::close(client);
    }

    std::int64_t intervalNs_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> sent_{0};
    std::thread thread_;
};

// The built vora-service program as a child process on the TestEnv's settings store and history
// folder, fed four frames a second by the device on 127.0.0.1 and publishing to a real mosquitto,
// measured from outside: the child's process CPU clock (every thread, ended ones included) and
// its resident size from /proc.
//
// At `speed` 1 everything runs in real time. A faster speed runs the service under libfaketime
// with its wall clock (not its monotonic clock) that many times faster, and the device sends
// that many times more frames a second, evenly: each simulated second brings its four frames and
// is recorded and published as a second of its own, so a simulated day stores and publishes a
// day's seconds. What follows the monotonic clock (timers, the writer's commit pace) keeps real
// time; libfaketime also shortens every poll timeout by the factor, so the event loop wakes more
// often than it would: the faster run tells memory, not CPU.
class ServiceRun {
public:
    static constexpr int kFrameIntervalMs = 250;

    ServiceRun(test::TestEnv& env, const QString& program, double speed)
        : device_(static_cast<std::int64_t>(kFrameIntervalMs * 1e6 / speed)) {
        if (!broker_.start()) {
            problem_ = QStringLiteral("no broker: ") + broker_.error();
            return;
        }
        QProcessEnvironment serviceEnv = QProcessEnvironment::systemEnvironment();
        if (speed != 1) {
            const QString library = fakeTimeLibrary();
            if (library.isEmpty()) {
                problem_ = QStringLiteral("libfaketime is not installed (scripts/install-deps)");
                return;
            }
            serviceEnv.insert(QStringLiteral("LD_PRELOAD"), library);
            serviceEnv.insert(QStringLiteral("FAKETIME"), QStringLiteral("+0 x%1").arg(speed));
            serviceEnv.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        }
        writeSettings(env, device_.port());
        if (!service_.start(program, {}, serviceEnv) ||
            !service_.waitForOutput("Connected to the device at 127.0.0.1:", test::kPatientMs)) {
            problem_ = QStringLiteral("the service did not connect: ") + QString::fromUtf8(service_.output());
            return;
        }
        if (!test::waitUntil([this] { return status().mqttConnected; })) {
            problem_ = QStringLiteral("the service did not reach the broker");
            return;
        }
        ready_ = true;
    }
    ~ServiceRun() {
        if (service_.pid() > 0) {
            service_.signal(SIGTERM);
            service_.waitForExit(test::kPatientMs);
        }
    }
    ServiceRun(const ServiceRun&) = delete;
    ServiceRun& operator=(const ServiceRun&) = delete;

    bool ready() const { return ready_; }
    QString problem() const { return problem_; }
    qint64 pid() const { return service_.pid(); }
    std::int64_t framesSent() const { return device_.framesSent(); }

    double cpuSeconds() const {
        clockid_t clock{};
        timespec ts{};
        if (::clock_getcpuclockid(static_cast<pid_t>(service_.pid()), &clock) != 0 ||
            ::clock_gettime(clock, &ts) != 0)
            return -1;
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
    // A line of /proc/<pid>/status ("VmRSS", "RssAnon", "RssFile"), in MB.
    double statusMB(const QByteArray& field) const { return procStatusMB(service_.pid(), field); }

    struct Status {
        double frames = 0;
        double historyQueue = 0;
        bool mqttConnected = false;
    };
    // The service's own account, from /metrics.
    Status status() {
        Status s;
        const QByteArray text = get(QStringLiteral("/metrics"));
        for (const QByteArray& line : text.split('\n')) {
            if (line.startsWith("vora_frames_received_total "))
                s.frames = line.mid(27).toDouble();
            else if (line.startsWith("vora_history_queue_length "))
                s.historyQueue = line.mid(26).toDouble();
            else if (line.startsWith("vora_mqtt_connected "))
                s.mqttConnected = line.mid(20).trimmed() == "1";
        }
        return s;
    }

    // Runs the event loop for `ms` of real time (the bench's own side: nothing here is measured).
    static void runFor(qint64 ms) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    static QString fakeTimeLibrary() {
        for (const QString& dir :
             {QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime"),
              QStringLiteral("/usr/lib/aarch64-linux-gnu/faketime"), QStringLiteral("/usr/lib/faketime")})
            if (QFile::exists(dir + QStringLiteral("/libfaketime.so.1")))
                return dir + QStringLiteral("/libfaketime.so.1");
        return {};
    }

    void writeSettings(test::TestEnv& env, quint16 devicePort) {
        runFirstRunInitialisation();
        WriteSetting(keys::Root, names::InterfaceIp, QStringLiteral("127.0.0.1"));
        WriteSetting(keys::Root, names::Port, QString::number(devicePort));
        httpPort_ = test::freePort();
        WriteSetting(serviceNames::Key, serviceNames::HttpPort, QString::number(httpPort_));
        WriteSetting(serviceNames::Key, serviceNames::ViewerPort, QString::number(test::freePort()));
        for (int n = 1; n <= kChannelCount; ++n)
            WriteSetting(keys::EnableMeasurement, measureName(n), QStringLiteral("true"));
        writeMqttSettings(test::brokerSettings(broker_.port(), QStringLiteral("vora/bench")));
        env.ui.clear();
    }

    // One GET answered in full (the body as long as its Content-Length says).
    QByteArray get(const QString& path) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, httpPort_);
        if (!socket.waitForConnected(5000))
            return {};
        socket.write("GET " + path.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(5000)) {
            answer += socket.readAll();
            const qsizetype end = answer.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const QByteArray head = answer.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qsizetype length =
                at < 0 ? 0 : head.mid(at + 15, head.indexOf('\n', at) - at - 15).trimmed().toLongLong();
            if (answer.size() >= end + 4 + length)
                return answer.mid(end + 4);
        }
        return {};
    }

    test::Broker broker_;
    PacedDevice device_;
    test::Child service_;
    quint16 httpPort_ = 0;
    QString problem_;
    bool ready_ = false;
};

int simulatedMinutes(int otherwise) {
    bool ok = false;
    const int minutes = qEnvironmentVariableIntValue("VORA_BENCH_SIM_MINUTES", &ok);
    return ok && minutes > 0 ? minutes : otherwise;
}

// The programs measured: this build's vora-service (or the one VORA_BENCH_SERVICE names) and, when
// VORA_BENCH_BASELINE_SERVICE names another build of it, that one too (its figures as baseline_*
// counters).
QString thisService() {
    const QString named = qEnvironmentVariable("VORA_BENCH_SERVICE");
    return !named.isEmpty()
               ? named
               : QCoreApplication::applicationDirPath() + QStringLiteral("/../src/service/vora-service");
}
QString baselineService() {
    return qEnvironmentVariable("VORA_BENCH_BASELINE_SERVICE");
}

struct HourFigures {
    double cpuPerHour = -1;
    double framesPerSecond = 0;
    QString problem;
};

// CPU per hour at 4 frames a second, in real time: a sample of `minutes` real minutes after the
// connection settled, scaled to the hour by the time it took.
HourFigures measureHour(const QString& program, int minutes) {
    test::TestEnv env;
    ServiceRun run(env, program, 1);
    if (!run.ready())
        return {-1, 0, run.problem()};
    ServiceRun::runFor(2000); // the start's own work done
    const double framesBefore = run.status().frames;
    QElapsedTimer real;
    real.start();
    const double cpuBefore = run.cpuSeconds();
    ServiceRun::runFor(static_cast<qint64>(minutes) * 60 * 1000);
    const double cpu = run.cpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(real.elapsed()) / 1000.0;
    const ServiceRun::Status after = run.status();
    if (!after.mqttConnected)
        return {-1, 0, QStringLiteral("the service lost the broker")};
    return {cpu * 3600.0 / seconds, (after.frames - framesBefore) / seconds, {}};
}

// The service's process CPU per hour, every thread (decoding, history writer, MQTT network loop).
void BM_ServiceSimulatedHour(benchmark::State& state) {
    const int minutes = simulatedMinutes(3);
    HourFigures now;
    HourFigures before;
    for (auto _ : state) {
        if (!baselineService().isEmpty())
            before = measureHour(baselineService(), minutes);
        now = measureHour(thisService(), minutes);
    }
    if (now.cpuPerHour < 0) {
        state.SkipWithError(now.problem.toStdString().c_str());
        return;
    }
    state.counters["cpu_s_per_sim_hour"] = now.cpuPerHour;
    state.counters["frames_per_s"] = now.framesPerSecond;
    state.counters["real_minutes"] = minutes;
    if (before.cpuPerHour > 0)
        state.counters["baseline_cpu_s_per_sim_hour"] = before.cpuPerHour;
    state.SetLabel("goal: cpu_s_per_sim_hour <= 0.3");
}
BENCHMARK(BM_ServiceSimulatedHour)->Iterations(1)->Unit(benchmark::kSecond);

// The resident memory of a program once it runs (no device set, so it only waits), in MB;
// negative when it cannot be started.
double programStartMB(const QString& path) {
    QTemporaryDir dir;
    test::Child program;
    if (!program.start(path,
                       {QStringLiteral("--config"), dir.path(), QStringLiteral("--data"), dir.path()}) ||
        !program.waitForOutput("No device address"))
        return -1;
    const double mb = procStatusMB(program.pid(), "VmRSS");
    program.signal(SIGTERM);
    program.waitForExit();
    return mb;
}

struct DayFigures {
    double rss = -1;
    double anon = 0;
    double file = 0;
    double frames = 0;
    double startMB = 0;
    double historyQueue = 0;
    double cpuPerSimulatedHour = -1;
    QString problem;
};

// A simulated day in six real minutes. libfaketime divides each poll timeout (whole milliseconds)
// by the factor: much faster, the waits of a frame interval would round to none and the event
// loop would spin instead of sleeping.
constexpr double kDaySpeed = 240;

DayFigures measureDay(const QString& program, int minutes) {
    DayFigures f;
    f.startMB = programStartMB(program);
    test::TestEnv env;
    ServiceRun run(env, program, kDaySpeed);
    if (!run.ready()) {
        f.problem = run.problem();
        return f;
    }
    const double framesBefore = run.status().frames;
    const double cpuBefore = run.cpuSeconds();
    ServiceRun::runFor(static_cast<qint64>(minutes * 60 * 1000 / kDaySpeed));
    const ServiceRun::Status after = run.status();
    // The same work per simulated second as at the desk (every frame decoded, every second recorded
    // and published), while its timers wake in real time: what the hours of a day cost beside the
    // wake-ups of the clock.
    f.cpuPerSimulatedHour = (run.cpuSeconds() - cpuBefore) * 60.0 / minutes;
    f.rss = run.statusMB("VmRSS");
    f.anon = run.statusMB("RssAnon");
    f.file = run.statusMB("RssFile");
    f.frames = after.frames - framesBefore;
    f.historyQueue = after.historyQueue;
    if (!after.mqttConnected)
        f.problem = QStringLiteral("the service lost the broker");
    return f;
}

// Resident memory of the built vora-service after a simulated day, connected, recording the
// history and publishing nine channels; its idle size at start beside it.
void BM_ServiceSimulatedDayMemory(benchmark::State& state) {
    const int minutes = simulatedMinutes(24 * 60);
    DayFigures now;
    DayFigures before;
    for (auto _ : state) {
        if (!baselineService().isEmpty())
            before = measureDay(baselineService(), minutes);
        now = measureDay(thisService(), minutes);
    }
    if (now.rss < 0 || !now.problem.isEmpty()) {
        state.SkipWithError(now.problem.toStdString().c_str());
        return;
    }
    state.counters["service_day_mb"] = now.rss;
    state.counters["anon_mb"] = now.anon;
    state.counters["file_mb"] = now.file;
    state.counters["program_start_mb"] = now.startMB;
    state.counters["frames_received"] = now.frames;
    state.counters["history_queue_s"] = now.historyQueue;
    state.counters["cpu_s_per_sim_hour_sped_up"] = now.cpuPerSimulatedHour;
    state.counters["frames_expected"] = minutes * 60.0 * 1000.0 / ServiceRun::kFrameIntervalMs;
    if (before.rss > 0) {
        state.counters["baseline_service_day_mb"] = before.rss;
        state.counters["baseline_cpu_s_per_sim_hour_sped_up"] = before.cpuPerSimulatedHour;
    }
    state.SetLabel("goal: service_day_mb <= 25");
}
BENCHMARK(BM_ServiceSimulatedDayMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

// A core application, as the service runs: no display connection inflates the memory figure.
int main(int argc, char** argv) {
    // The programs started as children are found beside this one's build.
    if (qEnvironmentVariableIsEmpty("VORA_BINARY_DIR"))
        qputenv("VORA_BINARY_DIR",
                QFile::encodeName(QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() +
                                  QStringLiteral("/..")));
    return runBenchmarksWith<QCoreApplication>(argc, argv);
}
