#pragma once

#include "channels/ChannelModel.h"
#include "channels/ui/Channel.h"

#include <QObject>

namespace vora {

// Binds the channel controls to the model: the enable boxes and unit selectors write it, and
// every control repaints from its signals, only for the channels a signal names. Missing
// controls (a null pointer) are skipped.
class ChannelViews : public QObject {
    Q_OBJECT
public:
    // Takes the enable and unit state the controls hold now into the model.
    ChannelViews(ChannelModel& model, const Channels& channels, QObject* parent = nullptr);

private:
    void showReadings(ChannelSet channels, bool withValueLine);
    void showConfig(int channel, ChannelModel::Field field);

    ChannelModel& model_;
    const Channels& channels_;
};

} // namespace vora
