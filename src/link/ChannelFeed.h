#pragma once

#include "channels/ChannelModel.h"
#include "link/LinkController.h"

#include <QObject>

namespace vora {

// Writes what the link receives into the channel model: each frame decoded for the enabled
// channels with their units, and blank readings when the connection closes.
class ChannelFeed : public QObject {
    Q_OBJECT
public:
    ChannelFeed(LinkController& link, ChannelModel& model, QObject* parent = nullptr);

    // Decodes one frame into the model. The names are read from the store afresh for every
    // frame; a failing read ends the frame at that channel, whose base value is kept.
    void applyFrame(const FrameWords& words);

private:
    ChannelModel& model_;
};

} // namespace vora
