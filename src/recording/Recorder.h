#pragma once

#include "channels/ChannelModel.h"
#include "channels/ui/Channel.h"

#include <QObject>

#include <array>

class QTimer;

namespace vora {

class LogGrid;
class LogText;

// Records each enabled channel at its own interval into the log table, the log text and its
// chart (at the time of day in minutes), and empties the charts in the last seconds of each day.
class Recorder : public QObject {
    Q_OBJECT
public:
    Recorder(Channels& channels, const ChannelModel& model, LogGrid& grid, LogText& log,
             QObject* parent = nullptr);

    // One tick of channel N's recording timer.
    void CmdTimerTimer(int channel);
    // One tick of the daily chart clear.
    void ClearTimerTimer();
    // Back to row 1 for every channel (after the log table is cleared).
    void resetRowCounters() { rowCounters_.fill(0); }
    int rowCounter(int channel) const { return rowCounters_[channel - 1]; }
    // Channel's next sample goes to row value + 1 (to resume a long recording in measurements).
    void setRowCounter(int channel, int value) { rowCounters_[channel - 1] = value; }

    QTimer* clearTimer() const { return clearTimer_; }

private:
    // Grows the log table when channel's sample does not fit in row; returns the first column
    // that was added (the former column count), whose headers are still to be written.
    int makeRoom(int channel, int row);

    Channels& channels_;
    const ChannelModel& model_;
    LogGrid& grid_;
    LogText& log_;
    std::array<int, kChannelCount> rowCounters_{};
    QTimer* clearTimer_;
};

} // namespace vora
