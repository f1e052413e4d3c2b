#pragma once

#include "channels/Channel.h"
#include "channels/ChannelModel.h"

#include <QObject>

#include <array>

class QPlainTextEdit;
class QTimer;

namespace vora {

class LogGrid;

// Records each enabled channel at its own interval into the log table, the log text and its
// chart, and empties the charts in the last seconds of each day.
class Recorder : public QObject {
    Q_OBJECT
public:
    Recorder(Channels& channels, const ChannelModel& model, LogGrid& grid, QPlainTextEdit& log,
             QObject* parent = nullptr);

    // One tick of channel N's recording timer.
    void CmdTimerTimer(int channel);
    // One tick of the daily chart clear.
    void ClearTimerTimer();
    // Back to row 1 for every channel (after the log table is cleared).
    void resetRowCounters() { rowCounters_.fill(0); }
    int rowCounter(int channel) const { return rowCounters_[channel - 1]; }

    QTimer* clearTimer() const { return clearTimer_; }

private:
    Channels& channels_;
    const ChannelModel& model_;
    LogGrid& grid_;
    QPlainTextEdit& log_;
    std::array<int, kChannelCount> rowCounters_{};
    QTimer* clearTimer_;
};

} // namespace vora
