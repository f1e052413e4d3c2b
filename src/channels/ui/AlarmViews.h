#pragma once

#include "channels/ui/Channel.h"

#include <QObject>

class QLabel;

namespace vora {

class ChannelWatch;

// Shows the active alarms: a red mark on each alarmed channel's meter and read-out, and the
// alarms in red in a status label of their own ("AlarmStatus", hidden while none is active).
class AlarmViews : public QObject {
    Q_OBJECT
public:
    // Makes the status label as a child of `statusParent`; the window places it.
    AlarmViews(const ChannelWatch& watch, const Channels& channels, QWidget* statusParent);

    QLabel* statusLabel() const { return status_; }
    // Reads the active alarms again.
    void refresh();

private:
    const ChannelWatch& watch_;
    const Channels& channels_;
    QLabel* status_;
};

} // namespace vora
