// Publishing to an MQTT broker. The GUI thread's added cost per frame: the pure decode of one
// frame into nine channel states (the baseline) against the same decode handed to the publisher,
// within a second (held) and one frame a second (nine messages built and sent). Sustained: an hour
// of simulated frames at 1 s to a local mosquitto, counted by mosquitto_sub. Memory: resident set
// size over an hour of simulated frames while the broker is down.

#include "channels/SecondSampleStage.h"
#include "link/FrameDecoder.h"
#include "publishing/Publisher.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace {

const QByteArray kFrame = vora::frameBytes({1000, 2000, 549, 3000, 4000, 11, 12, 2200, 300});
const char* const kUnits[] = {"Ampere", "Voltage", "Temperature"};

int freePort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A mosquitto on a free loopback port, stopped by its pid.
class LocalBroker {
public:
    LocalBroker()
        : port_(freePort()) {
        const passwd* me = ::getpwuid(::getuid());
        QFile conf(dir_.filePath("m.conf"));
        conf.open(QIODevice::WriteOnly);
        conf.write("user " + QByteArray(me ? me->pw_name : "root") + "\npersistence false\nlistener " +
                   QByteArray::number(port_) + " 127.0.0.1\nallow_anonymous true\n");
        conf.close();
        QProcess p;
        p.setProgram("mosquitto");
        p.setArguments({"-c", conf.fileName()});
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.startDetached(&pid_);
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
            if (s.waitForConnected(100))
                return;
            QThread::msleep(20);
        }
    }
    ~LocalBroker() {
        if (pid_ > 0)
            ::kill(static_cast<pid_t>(pid_), SIGTERM);
    }
    int port() const { return port_; }

private:
    QTemporaryDir dir_;
    int port_;
    qint64 pid_ = 0;
};

vora::ChannelStates decodeStates(const vora::FrameWords& words, const QDateTime& time = {}) {
    vora::ChannelStates states;
    for (int n = 1; n <= vora::kPublishedChannels; ++n) {
        const vora::ChannelReading r = vora::decodeChannel(n, words, 1, u',');
        states[n - 1] = vora::ChannelState{
            r.display, r.text, 1, QString::fromLatin1(kUnits[1]), QStringLiteral("Meter%1").arg(n), time};
    }
    return states;
}

const vora::ChannelSet kAllOn = vora::ChannelSet().set();

// One decoded frame at `time` offered to the stage, as the channel model's frames are.
void offerFrame(vora::SecondSampleStage& stage, const QDateTime& time) {
    stage.offer(time, decodeStates(vora::frameWords(kFrame), time), kAllOn);
}

// A per-second stage in front of the publisher, as the window has it.
struct Staged {
    vora::SecondSampleStage stage;
    explicit Staged(vora::Publisher& p) {
        QObject::connect(&stage, &vora::SecondSampleStage::secondCompleted, &p, &vora::Publisher::onSecond);
    }
};

vora::MqttSettings settingsFor(int port) {
    vora::MqttSettings s;
    s.enabled = true;
    s.host = "127.0.0.1";
    s.port = port;
    return s;
}

bool connectPublisher(vora::Publisher& p, int port) {
    p.apply(settingsFor(port), {}, "127.0.0.1");
    return QTest::qWaitFor([&] { return p.status() == vora::PublishStatus::Connected; }, 5000);
}

// A publisher connected to a broker of its own, with the device link up.
struct LivePublisher {
    vora::test::TestEnv env;
    LocalBroker broker;
    vora::Publisher publisher;
    Staged staged{publisher};
    bool connected = false;

    LivePublisher() {
        connected = connectPublisher(publisher, broker.port());
        publisher.onLinkState(true);
    }
};

const QDateTime kStart(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::OffsetFromUTC, 3600);

// Baseline: one frame decoded into the nine channel states.
void BM_DecodeFrame(benchmark::State& state) {
    for (auto _ : state) {
        vora::ChannelStates s = decodeStates(vora::frameWords(kFrame));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DecodeFrame)->Repetitions(5)->ReportAggregatesOnly(true);

// The decode plus the publisher, frames arriving within one second (held, the last one wins).
void BM_DecodeAndPublishWithinSecond(benchmark::State& state) {
    LivePublisher live;
    if (!live.connected) {
        state.SkipWithError("no broker");
        return;
    }
    int ms = 0;
    for (auto _ : state) {
        offerFrame(live.staged.stage, kStart.addMSecs(ms % 1000));
        ++ms;
    }
}
BENCHMARK(BM_DecodeAndPublishWithinSecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The decode plus the publisher, one frame a second: every frame sends nine channel messages.
void BM_DecodeAndPublishEverySecond(benchmark::State& state) {
    LivePublisher live;
    if (!live.connected) {
        state.SkipWithError("no broker");
        return;
    }
    qint64 s = 0;
    for (auto _ : state) {
        offerFrame(live.staged.stage, kStart.addSecs(s++));
        if ((s & 1023) == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents(); // lets the network thread's results in
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DecodeAndPublishEverySecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same with the broker away: the states are only held.
void BM_DecodeAndPublishEverySecondBrokerDown(benchmark::State& state) {
    vora::test::TestEnv env;
    vora::Publisher publisher;
    Staged staged(publisher);
    publisher.apply(settingsFor(freePort()), {}, "127.0.0.1");
    publisher.onLinkState(true);
    qint64 s = 0;
    for (auto _ : state)
        offerFrame(staged.stage, kStart.addSecs(s++));
}
BENCHMARK(BM_DecodeAndPublishEverySecondBrokerDown)->Repetitions(5)->ReportAggregatesOnly(true);

// An hour of nine channels at 1 s to a local broker, until a subscriber has them all.
void BM_HourToLocalBroker(benchmark::State& state) {
    vora::test::TestEnv env;
    LocalBroker broker;
    constexpr int kSeconds = 3600;
    constexpr int kMessages = kSeconds * vora::kPublishedChannels;
    for (auto _ : state) {
        QProcess sub;
        sub.start("mosquitto_sub", {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-t",
                                    "vora/+/channel/+/state", "-C", QString::number(kMessages)});
        sub.waitForStarted();
        QThread::msleep(300); // subscribed
        vora::Publisher publisher;
        Staged staged(publisher);
        if (!connectPublisher(publisher, broker.port())) {
            state.SkipWithError("no broker");
            return;
        }
        publisher.onLinkState(true);
        QElapsedTimer timer;
        timer.start();
        for (int s = 0; s <= kSeconds; ++s)
            offerFrame(staged.stage, kStart.addSecs(s));
        const bool all = sub.waitForFinished(60000);
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (!all) {
            state.SkipWithError("the subscriber did not receive every message");
            return;
        }
        state.counters["messages"] = kMessages;
        state.counters["messages_per_s"] = kMessages / seconds;
    }
}
BENCHMARK(BM_HourToLocalBroker)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

long residentKiB() {
    QFile f("/proc/self/statm");
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// An hour of frames while the broker is down (nothing listens on the port): memory stays flat.
void BM_HourWithBrokerDown(benchmark::State& state) {
    vora::test::TestEnv env;
    vora::Publisher publisher;
    Staged staged(publisher);
    publisher.apply(settingsFor(freePort()), {}, "127.0.0.1");
    publisher.onLinkState(true);
    for (auto _ : state) {
        long atStart = 0, atHalf = 0;
        std::size_t held = 0;
        for (int s = 0; s <= 3600; ++s) {
            offerFrame(staged.stage, kStart.addSecs(s));
            if (s == 60)
                atStart = residentKiB();
            if (s == 1800)
                atHalf = residentKiB();
            held = std::max(held, publisher.heldMessages());
        }
        QCoreApplication::processEvents();
        const long atEnd = residentKiB();
        state.counters["rss_kib_min1"] = static_cast<double>(atStart);
        state.counters["rss_kib_min30"] = static_cast<double>(atHalf);
        state.counters["rss_kib_min60"] = static_cast<double>(atEnd);
        state.counters["held_messages_max"] = static_cast<double>(held);
    }
}
BENCHMARK(BM_HourWithBrokerDown)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
