// Decoding measurement frames: the pure decode of one frame (the baseline) and the same frame
// through the link's read handler with all nine channels on, names read from the store and the
// widgets updated (offscreen), once back to back and once with the repaints each frame posts run
// between frames; and a burst of one full batch of frames in one read, whose frames share one
// reading of the names. The nine name reads alone show the store's share of the handler.

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "channels/ChannelUnits.h"
#include "channels/ui/Channel.h"
#include "channels/ui/ChannelViews.h"
#include "channels/ui/UnitSelector.h"
#include "link/ChannelFeed.h"
#include "link/FrameDecoder.h"
#include "link/LinkController.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Readout.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray kFrame = vora::frameBytes({1000, 2000, 549, 3000, 4000, 11, 12, 2200, 300});

void BM_DecodeFrame(benchmark::State& state) {
    const QChar separator = u',';
    for (auto _ : state) {
        const vora::FrameWords words = vora::frameWords(kFrame);
        for (int channel = 1; channel <= vora::kFrameWordCount; ++channel) {
            vora::ChannelReading r = vora::decodeChannel(channel, words, 1, separator);
            benchmark::DoNotOptimize(r);
        }
    }
}
BENCHMARK(BM_DecodeFrame);

// Frames through the read handler into the model and its views; with paint set, the events each
// frame posts (repaints) run before the next frame, as in the program's message loop.
void wifiReadFrames(benchmark::State& state, bool paint, int framesPerRead = 1) {
    vora::test::TestEnv env;
    QWidget host;
    vora::ChannelModel model;
    vora::Channels channels;
    for (int n = 1; n <= vora::kChannelCount; ++n) {
        vora::Channel& c = channels[n - 1];
        c.number = n;
        c.enable = new QCheckBox(&host);
        c.enable->setChecked(true);
        c.meter = new vora::AnalogMeter(&host, -1000, 1000);
        c.digital = new vora::Readout(QString(), &host);
        c.valueLabel = new QLabel(&host);
        c.valueLabel->setVisible(false); // as in the window
        c.unit = new vora::UnitSelector(n, vora::unitsOf(n), &host);
        c.unit->setCurrentIndex(1);
        vora::WriteSetting(vora::keys::Names, vora::meterNameName(n), QStringLiteral("Meter%1").arg(n));
    }
    for (int n = 1; n <= vora::kChannelCount; ++n)
        model.setRange(n, -1000, 1000);
    new vora::ChannelViews(model, channels, &host);
    auto* link = new vora::LinkController(&host);
    new vora::ChannelFeed(*link, model, &host);
    host.show();
    QApplication::processEvents();
    // Alternate two frames so every widget really changes on each call.
    const QByteArray other = vora::frameBytes({1001, 2001, 550, 3001, 4001, 12, 13, 2201, 301});
    const QByteArray frames[2] = {
        (kFrame + other).repeated(framesPerRead / 2) + (framesPerRead % 2 ? kFrame : QByteArray()),
        (other + kFrame).repeated(framesPerRead / 2) + (framesPerRead % 2 ? other : QByteArray())};
    int i = 0;
    for (auto _ : state) {
        link->wifiRead(frames[i]);
        if (paint)
            QApplication::processEvents();
        i ^= 1;
    }
    state.SetItemsProcessed(state.iterations() * framesPerRead);
    if (!env.ui.shown.empty())
        state.SkipWithError("the read handler reported an error");
}

void BM_WifiReadFrame(benchmark::State& state) {
    wifiReadFrames(state, false);
    state.SetLabel("repaints not run between frames");
}
BENCHMARK(BM_WifiReadFrame)->Unit(benchmark::kMicrosecond);

// The frame as the program's message loop runs it; the goal of 50 us holds for this one.
void BM_WifiReadFramePainted(benchmark::State& state) {
    wifiReadFrames(state, true);
    state.SetLabel("goal <= 50 us");
}
BENCHMARK(BM_WifiReadFramePainted)->Unit(benchmark::kMicrosecond);

// One batch of frames arriving in one read, repaints after it: the cost per frame of a burst.
void BM_WifiReadBurstPainted(benchmark::State& state) {
    wifiReadFrames(state, true, vora::LinkController::kFrameBatch);
}
BENCHMARK(BM_WifiReadBurstPainted);

// The store's part of one frame: the nine channel names, read as the handler reads them.
void BM_ReadNineNames(benchmark::State& state) {
    vora::test::TestEnv env;
    for (int n = 1; n <= vora::kChannelCount; ++n)
        vora::WriteSetting(vora::keys::Names, vora::meterNameName(n), QStringLiteral("Meter%1").arg(n));
    for (auto _ : state) {
        for (int n = 1; n <= vora::kChannelCount; ++n) {
            QString name = vora::ReadSetting(vora::keys::Names, vora::meterNameName(n));
            benchmark::DoNotOptimize(name);
        }
    }
}
BENCHMARK(BM_ReadNineNames);

// The same nine reads sharing one snapshot, as the read handler does them.
void BM_ReadNineNamesBatched(benchmark::State& state) {
    vora::test::TestEnv env;
    for (int n = 1; n <= vora::kChannelCount; ++n)
        vora::WriteSetting(vora::keys::Names, vora::meterNameName(n), QStringLiteral("Meter%1").arg(n));
    for (auto _ : state) {
        const vora::SettingsReadBatch batch;
        for (int n = 1; n <= vora::kChannelCount; ++n) {
            QString name = vora::ReadSetting(vora::keys::Names, vora::meterNameName(n));
            benchmark::DoNotOptimize(name);
        }
    }
}
BENCHMARK(BM_ReadNineNamesBatched);

} // namespace

int main(int argc, char** argv) {
    return runBenchmarksInApplication(argc, argv);
}
