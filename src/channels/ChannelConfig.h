#pragma once

#include "channels/ChannelModel.h"
#include "channels/ui/Channel.h"

#include <QObject>

class QComboBox;

namespace vora {

// Switching channels on and off and choosing their units: both stored at once. Follows the
// model's enable and unit changes, whoever made them.
class ChannelConfig : public QObject {
    Q_OBJECT
public:
    ChannelConfig(ChannelModel& model, QComboBox* regulation, QObject* parent = nullptr);

    // Channel N was switched on or off: store it, blank when off (the recorder switches its timer).
    void EnDisClick(int channel);
    // Unit of channel N changed: store the index.
    void MeterDropDownChange(int channel);

private:
    ChannelModel& model_;
};

} // namespace vora
