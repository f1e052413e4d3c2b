#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "recording/ChartPoints.h"
#include "recording/LogTableModel.h"

#include <QObject>

#include <array>

class QTimer;

namespace vora {

// Records each enabled channel at its own interval into the log table, the log text and the
// chart points (at the time of day in minutes), and empties the chart points in the last
// seconds of each day. Owns the nine recording timers (`CmdTimer2` to `CmdTimer10`), which run
// exactly while the model's channel is enabled, the log table's model and the chart points;
// widgets show them and follow the signals.
class Recorder : public QObject {
    Q_OBJECT
public:
    explicit Recorder(const ChannelModel& model, QObject* parent = nullptr);

    // One tick of channel N's recording timer.
    void CmdTimerTimer(int channel);
    // One tick of the daily chart clear.
    void ClearTimerTimer();
    // Back to row 1 for every channel (after the log table is cleared).
    void resetRowCounters() { rowCounters_.fill(0); }
    int rowCounter(int channel) const { return rowCounters_[channel - 1]; }
    // Channel's next sample goes to row value + 1 (to resume a long recording in measurements).
    void setRowCounter(int channel, int value) { rowCounters_[channel - 1] = value; }

    // Channel N's timer takes the model's rate: rate x 1000 ms, 0 or less never fires. A rate that
    // is not a whole number is refused with the conversion error and the interval stays. Called
    // by the restore: rates saved later take effect at the next start, running timers keep theirs.
    void applyRate(int channel);

    QTimer* recordTimer(int channel) const { return recordTimers_[channel - 1]; }
    QTimer* clearTimer() const { return clearTimer_; }
    LogTableModel& table() { return table_; }
    const LogTableModel& table() const { return table_; }
    ChartPoints& chartPoints() { return points_; }
    const ChartPoints& chartPoints() const { return points_; }

signals:
    // A sample went to this row of the log table.
    void rowRecorded(int row);
    // A line for the log text.
    void logLineAdded(const QString& line);

private:
    // Grows the log table when channel's sample does not fit in row; returns the first column
    // that was added (the former column count), whose headers are still to be written.
    int makeRoom(int channel, int row);
    void followConfig(int channel, ChannelModel::Field field);

    const ChannelModel& model_;
    LogTableModel table_;
    ChartPoints points_;
    std::array<int, kChannelCount> rowCounters_{};
    std::array<QTimer*, kChannelCount> recordTimers_{};
    QTimer* clearTimer_;
};

// Runs or stops a recording timer; an interval of 0 never fires.
void setTimerRunning(QTimer* timer, bool running);

} // namespace vora
