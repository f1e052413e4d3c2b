// Energy counting per frame: the frame through the link's read handler into the channel model
// (the baseline, no widgets), and the same frame with four power channels and two charge
// counters fed from the model's frame signal, the increments taken once a second as the history
// takes them. The difference is what counting adds to a frame on the GUI thread (goal: at most
// 1 us). Every frame is counted here, though the program counts one sample a second: the worst
// case. The tracker alone is measured too.

#include "channels/ChannelModel.h"
#include "channels/EnergyTracker.h"
#include "link/ChannelFeed.h"
#include "link/FrameDecoder.h"
#include "link/LinkController.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"

#include "BenchMain.h"
#include "channels/ChannelCount.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

const QByteArray kFrames[2] = {vora::frameBytes({1000, 2000, 549, 3000, 4000, 11, 12, 2200, 300}),
                               vora::frameBytes({1001, 2001, 550, 3001, 4001, 12, 13, 2201, 301})};

// Channels 1 and 2 in Voltage, 3 and 4 in Ampere: every pairing a power channel, the charge of
// 3 counted both ways and of 4 one way.
constexpr int kUnitIndex[vora::kChannelCount] = {1, 1, 0, 0, 1, 1, 1, 1, 1};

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

struct FrameRig {
    vora::test::TestEnv env;
    vora::ChannelModel model;
    vora::LinkController link;
    vora::ChannelFeed feed{link, model};
    std::unique_ptr<vora::EnergyTracker> tracker;
    int frames = 0;
    size_t increments = 0;

    explicit FrameRig(bool counting) {
        env.clock.set(QDateTime::currentDateTime()); // a local time, as the system clock gives
        for (int n = 1; n <= vora::kChannelCount; ++n) {
            vora::WriteSetting(vora::keys::Names, vora::meterNameName(n), QStringLiteral("Meter%1").arg(n));
            model.setRange(n, -1000, 1000);
            model.setUnitIndex(n, kUnitIndex[n - 1]);
            model.setEnabled(n, true);
        }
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

    void frame(int i) {
        link.wifiRead(kFrames[i]);
        env.clock.advanceMs(100);
    }

    void run(benchmark::State& state) {
        int i = 0;
        for (auto _ : state) {
            frame(i);
            i ^= 1;
        }
        check(state);
    }

    void check(benchmark::State& state) const {
        if (!env.ui.shown.empty())
            state.SkipWithError("the read handler reported an error");
        if (tracker && state.iterations() > 100 &&
            tracker->lifetime({vora::EnergyCounterId::Kind::Energy, 4}).in <= 0)
            state.SkipWithError("nothing was counted");
    }
};

void BM_FrameWithoutCounting(benchmark::State& state) {
    FrameRig rig(false);
    rig.run(state);
}
BENCHMARK(BM_FrameWithoutCounting)->Unit(benchmark::kMicrosecond);

void BM_FrameWithCounting(benchmark::State& state) {
    FrameRig rig(true);
    rig.run(state);
    state.SetLabel("goal: <= 1 us above BM_FrameWithoutCounting");
}
BENCHMARK(BM_FrameWithCounting)->Unit(benchmark::kMicrosecond);

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Both rigs frame by frame in turn, each frame timed on the thread's CPU clock: what counting
// adds, measured side by side so a busy machine weighs on both alike. Counters in microseconds.
void BM_FrameCountingCost(benchmark::State& state) {
    FrameRig without(false);
    FrameRig with(true);
    qint64 withoutNs = 0;
    qint64 withNs = 0;
    int i = 0;
    for (auto _ : state) {
        const qint64 t0 = threadCpuNs();
        without.frame(i);
        const qint64 t1 = threadCpuNs();
        with.frame(i);
        const qint64 t2 = threadCpuNs();
        withoutNs += t1 - t0;
        withNs += t2 - t1;
        i ^= 1;
    }
    const double n = double(state.iterations());
    state.counters["without_us"] = withoutNs / n / 1000;
    state.counters["with_us"] = withNs / n / 1000;
    state.counters["added_us"] = (withNs - withoutNs) / n / 1000;
    state.SetLabel("goal: added_us <= 1");
    with.check(state);
}
BENCHMARK(BM_FrameCountingCost)->Unit(benchmark::kMicrosecond);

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
