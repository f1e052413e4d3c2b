#pragma once

#include "channels/Channel.h"

#include <QObject>

class QComboBox;

namespace vora {

// Switching channels on and off and choosing their units: both stored at once.
class ChannelConfig : public QObject {
    Q_OBJECT
public:
    ChannelConfig(Channels& channels, QComboBox* regulation, QObject* parent = nullptr);

    // Enable box of channel N changed state: store it, switch the recording timer, blank when off.
    void EnDisClick(int channel);
    // Unit of channel N changed: store the index, title the chart's value axis.
    void MeterDropDownChange(int channel);

private:
    Channels& channels_;
};

// Runs or stops a recording timer; an interval of 0 never fires.
void setTimerRunning(QTimer* timer, bool running);

} // namespace vora
