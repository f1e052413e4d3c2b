// Energy counting per frame: the frame through the link's read handler into the channel model
// (the baseline, no widgets), and the same frame with four power channels and two charge
// counters fed from the model's frame signal, the increments taken once a second as the history
// takes them. The difference is what counting adds to a frame on the GUI thread (goal: at most
// 1 us). Every frame is counted here, though the program counts one sample a second: the worst
// case. The tracker alone is measured too.

#include "channels/ChannelWatch.h"
#include "channels/EnergyTracker.h"

#include "BenchMain.h"
#include "FrameRig.h"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

// Channels 1 and 2 in Voltage, 3 and 4 in Ampere: every pairing a power channel, the charge of
// 3 counted both ways and of 4 one way.
constexpr std::array<int, vora::kChannelCount> kUnitIndex = {1, 1, 0, 0, 1, 1, 1, 1, 1};

vora::ChannelUnitNames unitNames() {
    vora::ChannelUnitNames names;
    for (int i = 0; i < vora::kChannelCount; ++i)
        names[i] = kUnitIndex[i] == 0 ? vora::kAmpereUnit : vora::kVoltageUnit;
    return names;
}

vora::EnergySettings fourPowerChannels() {
    vora::EnergySettings s;
    s.power[0] = {1, 3, QStringLiteral("A")};
    s.power[1] = {1, 4, QStringLiteral("B")};
    s.power[2] = {2, 3, QStringLiteral("C")};
    s.power[3] = {2, 4, QStringLiteral("D")};
    s.charge[2] = {true, true};
    s.charge[3] = {true, false};
    return s;
}

struct EnergyRig : vora::bench::FrameRig {
    std::unique_ptr<vora::EnergyTracker> tracker;
    int frames = 0;
    size_t increments = 0;

    explicit EnergyRig(bool counting)
        : FrameRig(kUnitIndex) {
        if (!counting)
            return;
        tracker = std::make_unique<vora::EnergyTracker>();
        tracker->configure(fourPowerChannels(), unitNames());
        // The wiring: each frame's display values go to the tracker with the frame's time.
        QObject::connect(&model, &vora::ChannelModel::frameApplied, &model, [this](vora::ChannelSet) {
            const auto& records = model.records();
            vora::EnergyChannelValues values;
            for (int i = 0; i < vora::kChannelCount; ++i)
                values[i] = records[i].enabled ? records[i].display : vora::kNoValue;
            tracker->addSample(records[0].frameTime, values);
            if (++frames % 10 == 0)
                increments += tracker->takeIncrements().size();
        });
    }

    void run(benchmark::State& state) {
        runFrames(state);
        check(state);
    }

    void check(benchmark::State& state) const {
        checkReadHandler(state);
        if (tracker && state.iterations() > 100 &&
            tracker->lifetime({vora::EnergyCounterId::Kind::Energy, 4}).in <= 0)
            state.SkipWithError("nothing was counted");
    }
};

void BM_FrameWithoutCounting(benchmark::State& state) {
    EnergyRig rig(false);
    rig.run(state);
}
BENCHMARK(BM_FrameWithoutCounting)->Unit(benchmark::kMicrosecond);

void BM_FrameWithCounting(benchmark::State& state) {
    EnergyRig rig(true);
    rig.run(state);
    state.SetLabel("goal: <= 1 us above BM_FrameWithoutCounting");
}
BENCHMARK(BM_FrameWithCounting)->Unit(benchmark::kMicrosecond);

// What counting adds to a frame, measured side by side with the baseline.
void BM_FrameCountingCost(benchmark::State& state) {
    EnergyRig without(false);
    EnergyRig with(true);
    vora::bench::measureAddedCost(state, without, with);
    with.check(state);
}
BENCHMARK(BM_FrameCountingCost)->Unit(benchmark::kMicrosecond);

// The program's own wiring: the same frame with the same counters through ChannelWatch, which
// also hands the tracker's values to the alarms (none defined here).
struct WatchRig : vora::bench::FrameRig {
    vora::ChannelWatch watch{model};
    int frames = 0;

    WatchRig()
        : FrameRig(kUnitIndex) {
        watch.timer()->stop(); // handed over every ten frames instead, as a second of frames would
        watch.apply(fourPowerChannels(), {});
        watch.setConnected(true, env.clock.now());
        QObject::connect(&model, &vora::ChannelModel::frameApplied, &watch, [this] {
            if (++frames % 10 == 0)
                watch.tick();
        });
    }
};

void BM_FrameThroughChannelWatchCost(benchmark::State& state) {
    EnergyRig without(false);
    WatchRig with;
    vora::bench::measureAddedCost(state, without, with);
    if (state.iterations() > 100 &&
        with.watch.lifetimeTotals({vora::EnergyCounterId::Kind::Energy, 4}).in <= 0)
        state.SkipWithError("nothing was counted");
    state.SetLabel("frame through ChannelWatch; goal: <= 1 us above the bare frame");
}
BENCHMARK(BM_FrameThroughChannelWatchCost)->Unit(benchmark::kMicrosecond);

// The tracker alone: one sample of nine values into six counters, a second apart, its time
// already in milliseconds.
void BM_EnergyTrackerSample(benchmark::State& state) {
    vora::EnergyTracker tracker;
    tracker.configure(fourPowerChannels(), unitNames());
    vora::EnergyChannelValues values{27.1, 53.9, 24.2, 120, 0, 0, 0, 0, 0};
    qint64 t = QDateTime::currentMSecsSinceEpoch();
    int n = 0;
    for (auto _ : state) {
        tracker.addSampleAt(t, values);
        t += 1000;
        values[2] = -values[2];
        if (++n % 10 == 0)
            benchmark::DoNotOptimize(tracker.takeIncrements());
    }
}
BENCHMARK(BM_EnergyTrackerSample)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
