#pragma once

#include "channels/SecondSampleStage.h"
#include "link/LinkController.h"
#include "outputs/ScheduleEvaluation.h"

#include <QObject>

namespace vora {

class OutputController;
class Publisher;

// Hands the publisher what the program knows: every completed second of the enabled channels
// (values, texts, units and names as the channel model has them), the link's state and the
// relay states.
class PublishingFeed : public QObject {
    Q_OBJECT
public:
    PublishingFeed(const SecondSampleStage& stage, const LinkController& link,
                   const OutputController& outputs, Publisher& publisher, QObject* parent = nullptr);

private:
    void linkStateChanged(LinkController::State state);
    void relayStatesChanged(const RelayStates& states);

    Publisher& publisher_;
};

} // namespace vora
