#pragma once

#include "channels/ChannelModel.h"
#include "link/LinkController.h"

#include <QObject>

namespace vora {

class HistoryRecorder;

// Hands every frame the channel model takes while the link is connected to the history, with the
// enabled channels' displayed values, units and names, and tells it when the link goes up or down.
class HistoryFeed : public QObject {
    Q_OBJECT
public:
    HistoryFeed(const ChannelModel& model, const LinkController& link, HistoryRecorder& history,
                QObject* parent = nullptr);

private:
    void frameApplied(ChannelSet channels);
    void linkStateChanged(LinkController::State state);

    const ChannelModel& model_;
    const LinkController& link_;
    HistoryRecorder& history_;
};

} // namespace vora
