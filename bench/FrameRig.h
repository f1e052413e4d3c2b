#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "link/ChannelFeed.h"
#include "link/FrameDecoder.h"
#include "link/LinkController.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"
#include "support/ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <array>
#include <ctime>

namespace vora::bench {

using test::threadCpuNs;

// Two frames in turn, so every frame changes every channel a little.
inline const QByteArray kFrames[2] = {frameBytes({1000, 2000, 549, 3000, 4000, 11, 12, 2200, 300}),
                                      frameBytes({1001, 2001, 550, 3001, 4001, 12, 13, 2201, 301})};

// The frame path without widgets: a frame through the link's read handler into the channel
// model, all nine channels on, 100 ms of the test clock a frame. What a benchmark adds hangs on
// the model's frame signal.
struct FrameRig {
    test::TestEnv env;
    ChannelModel model;
    LinkController link;
    ChannelFeed feed{link, model};

    // Channel N shows the unit at unitIndex[N-1].
    explicit FrameRig(const std::array<int, kChannelCount>& unitIndex) {
        env.clock.set(QDateTime::currentDateTime()); // a local time, as the system clock gives
        for (int n = 1; n <= kChannelCount; ++n) {
            WriteSetting(keys::Names, meterNameName(n), QStringLiteral("Meter%1").arg(n));
            model.setRange(n, -1000, 1000);
            model.setUnitIndex(n, unitIndex[n - 1]);
            model.setEnabled(n, true);
        }
    }

    void frame(int i) {
        link.wifiRead(kFrames[i]);
        env.clock.advanceMs(100);
    }

    void runFrames(benchmark::State& state) {
        int i = 0;
        for (auto _ : state) {
            frame(i);
            i ^= 1;
        }
    }

    void checkReadHandler(benchmark::State& state) const {
        if (!env.ui.shown.empty())
            state.SkipWithError("the read handler reported an error");
    }
};

// Both rigs frame by frame in turn, each frame timed on the thread's CPU clock: what `with`
// adds, measured side by side so a busy machine weighs on both alike. Counters in microseconds.
inline void measureAddedCost(benchmark::State& state, FrameRig& without, FrameRig& with) {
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
}

} // namespace vora::bench
