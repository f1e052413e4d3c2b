#pragma once

#include "channels/ChannelModel.h"
#include "link/LinkController.h"
#include "outputs/ScheduleEvaluation.h"

#include <QObject>

namespace vora {

class OutputController;
class Publisher;

// Hands the publisher what the program knows: every frame the channel model takes (the enabled
// channels' displayed values, texts, units and names), the link's state and the relay states.
class PublishingFeed : public QObject {
    Q_OBJECT
public:
    PublishingFeed(const ChannelModel& model, const LinkController& link, const OutputController& outputs,
                   Publisher& publisher, QObject* parent = nullptr);

private:
    void frameApplied(ChannelSet channels);
    void linkStateChanged(LinkController::State state);
    void relayStatesChanged(const RelayStates& states);

    const ChannelModel& model_;
    Publisher& publisher_;
};

} // namespace vora
