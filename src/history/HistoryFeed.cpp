#include "history/HistoryFeed.h"

#include "channels/ChannelUnits.h"
#include "history/HistoryRecorder.h"

namespace vora {

HistoryFeed::HistoryFeed(const SecondSampleStage& stage, const LinkController& link, HistoryRecorder& history,
                         QObject* parent)
    : QObject(parent)
    , history_(history) {
    connect(&stage, &SecondSampleStage::secondCompleted, this, &HistoryFeed::secondCompleted);
    connect(&link, &LinkController::stateChanged, this, &HistoryFeed::linkStateChanged);
}

void HistoryFeed::secondCompleted(const SecondSamples& second) {
    if (!recording_)
        return;
    FrameSamples samples;
    bool any = false;
    for (int i = 0; i < kHistoryChannels; ++i) {
        const auto& s = second.channels[i];
        if (!s)
            continue;
        samples[i] = HistorySample{s->value, s->unitIndex, s->unitName, s->name};
        any = true;
    }
    if (!any)
        return;
    const QDateTime time = second.lastTime();
    history_.onFrame(time.toUTC(), time.offsetFromUtc(), samples);
}

void HistoryFeed::linkStateChanged(LinkController::State state) {
    if (recording_)
        history_.onLinkState(state == LinkController::State::Connected);
}

} // namespace vora
