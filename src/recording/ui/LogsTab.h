#pragma once

#include <QWidget>

namespace vora {

class LogGrid;
class LogTableModel;
class LogText;
class Recorder;

// The log text keeps this many of its newest lines; older lines drop from the top. The log table
// holds every sample, so nothing recorded is lost (a line costs about 0.8 KB of memory).
inline constexpr int kLogTextLines = 20000;

// The Logs tab: the log table (showing recording's table model), the log text beneath it and
// the "Clear log file" button.
class LogsTab : public QWidget {
    Q_OBJECT
public:
    explicit LogsTab(LogTableModel& table, QWidget* parent = nullptr);

    LogGrid& grid() const { return *grid_; }
    LogTableModel& table() const { return table_; }
    LogText& log() const { return *log_; }
    void setRecorder(Recorder* recorder) { recorder_ = recorder; }

    // Empties every row below the header and starts each channel again at row 1; asks first
    // when the table holds samples not saved.
    void VrShadowButton2Click();

private:
    LogTableModel& table_;
    LogGrid* grid_;
    LogText* log_;
    Recorder* recorder_ = nullptr;
};

} // namespace vora
