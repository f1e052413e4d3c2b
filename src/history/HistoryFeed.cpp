#include "history/HistoryFeed.h"

#include "channels/ChannelUnits.h"
#include "history/HistoryRecorder.h"
#include "platform/Clock.h"
#include "platform/Services.h"

namespace vora {

HistoryFeed::HistoryFeed(const ChannelModel& model, const LinkController& link, HistoryRecorder& history,
                         QObject* parent)
    : QObject(parent)
    , model_(model)
    , link_(link)
    , history_(history) {
    connect(&model_, &ChannelModel::frameApplied, this, &HistoryFeed::frameApplied);
    connect(&link_, &LinkController::stateChanged, this, &HistoryFeed::linkStateChanged);
}

void HistoryFeed::frameApplied(ChannelSet channels) {
    if (link_.state() != LinkController::State::Connected)
        return;
    FrameSamples samples;
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelRecord& r = model_.record(n);
        if (!channels.test(n - 1) || !r.enabled)
            continue;
        samples[n - 1] =
            HistorySample{static_cast<float>(r.display), r.unitIndex, unitsOf(n).value(r.unitIndex), r.name};
    }
    const QDateTime now = services().clock->now();
    history_.onFrame(now.toUTC(), now.offsetFromUtc(), samples);
}

void HistoryFeed::linkStateChanged(LinkController::State state) {
    history_.onLinkState(state == LinkController::State::Connected);
}

} // namespace vora
