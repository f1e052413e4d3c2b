// Alarm evaluation per frame: the frame through the link's read handler into the channel model
// with all nine channels on (the baseline, no widgets), and the same frame with every channel's
// low and high alarm evaluated from the model's frame signal, as the program wires it. The
// difference is what alarms add to a frame on the GUI thread (goal: at most 1 us). The nine
// evaluations alone are measured too.

#include "channels/AlarmEvaluator.h"
#include "channels/ChannelWatch.h"

#include "BenchMain.h"
#include "FrameRig.h"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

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

struct AlarmRig : vora::bench::FrameRig {
    std::unique_ptr<vora::AlarmEvaluator> alarms;
    int events = 0;

    explicit AlarmRig(bool withAlarms)
        : FrameRig({1, 1, 1, 1, 1, 1, 1, 1, 1}) {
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

    void checkNoAlarm(benchmark::State& state) const {
        if (events != 0)
            state.SkipWithError("an alarm rose where none should");
    }

    void run(benchmark::State& state) {
        runFrames(state);
        checkReadHandler(state);
        checkNoAlarm(state);
    }
};

void BM_FrameWithoutAlarms(benchmark::State& state) {
    AlarmRig rig(false);
    rig.run(state);
}
BENCHMARK(BM_FrameWithoutAlarms)->Unit(benchmark::kMicrosecond);

void BM_FrameWithAlarms(benchmark::State& state) {
    AlarmRig rig(true);
    rig.run(state);
    state.SetLabel("goal: <= 1 us above BM_FrameWithoutAlarms");
}
BENCHMARK(BM_FrameWithAlarms)->Unit(benchmark::kMicrosecond);

// What alarms add to a frame, measured side by side with the baseline.
void BM_FrameAlarmCost(benchmark::State& state) {
    AlarmRig without(false);
    AlarmRig with(true);
    vora::bench::measureAddedCost(state, without, with);
    with.checkNoAlarm(state);
}
BENCHMARK(BM_FrameAlarmCost)->Unit(benchmark::kMicrosecond);

// The program's own wiring: the same frame with the same alarms through ChannelWatch, which also
// feeds the energy tracker (no power channel defined here).
struct WatchRig : vora::bench::FrameRig {
    vora::ChannelWatch watch{model};
    int events = 0;

    WatchRig()
        : FrameRig({1, 1, 1, 1, 1, 1, 1, 1, 1}) {
        watch.timer()->stop();
        QObject::connect(&watch, &vora::ChannelWatch::alarmEvent, &watch, [this] { ++events; });
        watch.apply({}, nineAlarms());
        watch.setConnected(true, env.clock.now());
    }
};

void BM_FrameThroughChannelWatchCost(benchmark::State& state) {
    AlarmRig without(false);
    WatchRig with;
    vora::bench::measureAddedCost(state, without, with);
    if (with.events != 0)
        state.SkipWithError("an alarm rose where none should");
    state.SetLabel("frame through ChannelWatch; goal: <= 1 us above the bare frame");
}
BENCHMARK(BM_FrameThroughChannelWatchCost)->Unit(benchmark::kMicrosecond);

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
