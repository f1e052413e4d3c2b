/*
 * Connects the program's sources to a Publisher: completed seconds go straight to onSecond, while
 * link and relay changes pass through two private slots that reduce or forward them.
 */
#include "publishing/PublishingFeed.h"

#include "channels/ChannelUnits.h"
#include "outputs/OutputController.h"
#include "publishing/Publisher.h"

namespace vora {

PublishingFeed::PublishingFeed(const SecondSampleStage& stage, const LinkController& link,
                               const OutputController& outputs, Publisher& publisher, QObject* parent)
    : QObject(parent)
    , publisher_(publisher) {
    connect(&stage, &SecondSampleStage::secondCompleted, &publisher_, &Publisher::onSecond);
    connect(&link, &LinkController::stateChanged, this, &PublishingFeed::linkStateChanged);
    connect(&outputs, &OutputController::relayStatesChanged, this, &PublishingFeed::relayStatesChanged);
    // Current states are pushed once here, since the signals only report later changes.
    publisher_.onLinkState(link.state() == LinkController::State::Connected);
    relayStatesChanged(outputs.states());
}

void PublishingFeed::linkStateChanged(LinkController::State state) {
    // Any link state other than Connected, including intermediate ones, is published as not
    // connected.
    publisher_.onLinkState(state == LinkController::State::Connected);
}

void PublishingFeed::relayStatesChanged(const RelayStates& states) {
    publisher_.onRelays(states);
}

} // namespace vora
