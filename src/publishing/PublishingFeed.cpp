#include "publishing/PublishingFeed.h"

#include "channels/ChannelUnits.h"
#include "outputs/OutputController.h"
#include "platform/Clock.h"
#include "platform/Services.h"
#include "publishing/Publisher.h"

namespace vora {

PublishingFeed::PublishingFeed(const ChannelModel& model, const LinkController& link,
                               const OutputController& outputs, Publisher& publisher, QObject* parent)
    : QObject(parent)
    , model_(model)
    , publisher_(publisher) {
    connect(&model_, &ChannelModel::frameApplied, this, &PublishingFeed::frameApplied);
    connect(&link, &LinkController::stateChanged, this, &PublishingFeed::linkStateChanged);
    connect(&outputs, &OutputController::relayStatesChanged, this, &PublishingFeed::relayStatesChanged);
    publisher_.onLinkState(link.state() == LinkController::State::Connected);
    relayStatesChanged(outputs.states());
}

void PublishingFeed::frameApplied(ChannelSet channels) {
    ChannelStates states;
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelRecord& r = model_.record(n);
        if (!channels.test(n - 1) || !r.enabled)
            continue;
        states[n - 1] = ChannelState{static_cast<float>(r.display), r.text, r.unitIndex,
                                     unitsOf(n).value(r.unitIndex), r.name};
    }
    publisher_.onFrame(services().clock->now(), states);
}

void PublishingFeed::linkStateChanged(LinkController::State state) {
    publisher_.onLinkState(state == LinkController::State::Connected);
}

void PublishingFeed::relayStatesChanged(const RelayStates& states) {
    publisher_.onRelays(states);
}

} // namespace vora
