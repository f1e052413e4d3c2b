// Alarm evaluation per frame: the frame through the link's read handler into the channel model
// with all nine channels on (the baseline, no widgets), and the same frame with every channel's
// low and high alarm evaluated from the model's frame signal, as the program wires it. The
// difference is what alarms add to a frame on the GUI thread (goal: at most 1 us). The nine
// evaluations alone are measured too.

#include "channels/AlarmEvaluator.h"
#include "channels/ChannelModel.h"
#include "link/ChannelFeed.h"
#include "link/FrameDecoder.h"
#include "link/LinkController.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"

#include "BenchMain.h"
#include "channels/ChannelCount.h"

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <memory>

namespace {

const QByteArray kFrames[2] = {vora::frameBytes({1000, 2000, 549, 3000, 4000, 11, 12, 2200, 300}),
                               vora::frameBytes({1001, 2001, 550, 3001, 4001, 12, 13, 2201, 301})};

// Every channel watched on both sides, with hysteresis and a delay; the frames stay between the
// thresholds, as they do nearly always.
vora::AlarmSettings nineAlarms() {
    vora::AlarmSettings s;
    for (auto& a : s.channels) {
        a.enabled = true;
        a.low = -1e6;
        a.high = 1e6;
        a.hysteresis = 1;
        a.delaySeconds = 30;
        a.action = vora::AlarmAction{2, false};
    }
    s.noFrameSeconds = 10;
    return s;
}

struct FrameRig {
    vora::test::TestEnv env;
    vora::ChannelModel model;
    vora::LinkController link;
    vora::ChannelFeed feed{link, model};
    std::unique_ptr<vora::AlarmEvaluator> alarms;
    int events = 0;

    explicit FrameRig(bool withAlarms) {
        env.clock.set(QDateTime::currentDateTime()); // a local time, as the system clock gives
        for (int n = 1; n <= vora::kChannelCount; ++n) {
            vora::WriteSetting(vora::keys::Names, vora::meterNameName(n), QStringLiteral("Meter%1").arg(n));
            model.setRange(n, -1000, 1000);
            model.setUnitIndex(n, 1);
            model.setEnabled(n, true);
        }
        if (!withAlarms)
            return;
        alarms = std::make_unique<vora::AlarmEvaluator>(nineAlarms());
        alarms->onEvent([this](const vora::AlarmEvent&) { ++events; });
        alarms->setConnected(true, env.clock.now());
        // The wiring: each frame's channels go to the evaluator with the frame's time.
        QObject::connect(&model, &vora::ChannelModel::frameApplied, &model,
                         [this](vora::ChannelSet channels) {
                             const auto& records = model.records();
                             std::array<double, vora::kChannelCount> values{};
                             for (int i = 0; i < vora::kChannelCount; ++i)
                                 values[i] = records[i].display;
                             alarms->addFrame(records[0].frameTime, values, channels);
                         });
    }

    void run(benchmark::State& state) {
        int i = 0;
        for (auto _ : state) {
            link.wifiRead(kFrames[i]);
            env.clock.advanceMs(100);
            i ^= 1;
        }
        if (!env.ui.shown.empty())
            state.SkipWithError("the read handler reported an error");
        if (events != 0)
            state.SkipWithError("an alarm rose where none should");
    }
};

void BM_FrameWithoutAlarms(benchmark::State& state) {
    FrameRig rig(false);
    rig.run(state);
}
BENCHMARK(BM_FrameWithoutAlarms)->Unit(benchmark::kMicrosecond);

void BM_FrameWithAlarms(benchmark::State& state) {
    FrameRig rig(true);
    rig.run(state);
    state.SetLabel("goal: <= 1 us above BM_FrameWithoutAlarms");
}
BENCHMARK(BM_FrameWithAlarms)->Unit(benchmark::kMicrosecond);

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Both rigs frame by frame in turn, each frame timed on the thread's CPU clock: what alarms add,
// measured side by side so a busy machine weighs on both alike. Counters in microseconds.
void BM_FrameAlarmCost(benchmark::State& state) {
    FrameRig without(false);
    FrameRig with(true);
    qint64 withoutNs = 0;
    qint64 withNs = 0;
    int i = 0;
    for (auto _ : state) {
        const qint64 t0 = threadCpuNs();
        without.link.wifiRead(kFrames[i]);
        const qint64 t1 = threadCpuNs();
        with.link.wifiRead(kFrames[i]);
        const qint64 t2 = threadCpuNs();
        withoutNs += t1 - t0;
        withNs += t2 - t1;
        without.env.clock.advanceMs(100);
        with.env.clock.advanceMs(100);
        i ^= 1;
    }
    const double n = double(state.iterations());
    state.counters["without_us"] = withoutNs / n / 1000;
    state.counters["with_us"] = withNs / n / 1000;
    state.counters["added_us"] = (withNs - withoutNs) / n / 1000;
    state.SetLabel("goal: added_us <= 1");
    if (with.events != 0)
        state.SkipWithError("an alarm rose where none should");
}
BENCHMARK(BM_FrameAlarmCost)->Unit(benchmark::kMicrosecond);

// The nine evaluations of one frame alone: between the thresholds, and with every channel's low
// alarm waiting out its delay (each frame then needs its time in milliseconds).
void evaluateNine(benchmark::State& state, double base) {
    vora::AlarmSettings settings = nineAlarms();
    for (auto& a : settings.channels)
        a.low = 0;
    vora::AlarmEvaluator alarms(settings);
    const QDateTime start = QDateTime::currentDateTime();
    QDateTime times[2] = {start, start.addMSecs(100)};
    std::array<double, vora::kChannelCount> values[2]{};
    for (int n = 0; n < vora::kChannelCount; ++n) {
        values[0][n] = base + n;
        values[1][n] = base + n + 0.5;
    }
    int i = 0;
    for (auto _ : state) {
        alarms.addFrame(times[i], values[i], vora::ChannelSet().set());
        i ^= 1;
    }
    if (!alarms.active().empty())
        state.SkipWithError("an alarm rose where none should");
}

void BM_EvaluateNineChannels(benchmark::State& state) {
    evaluateNine(state, 10);
}
BENCHMARK(BM_EvaluateNineChannels);

void BM_EvaluateNineChannelsWaiting(benchmark::State& state) {
    evaluateNine(state, -20);
}
BENCHMARK(BM_EvaluateNineChannelsWaiting);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
