#pragma once

#include "channels/ChannelCount.h"
#include "history/HistoryPeriod.h"

#include <QTimeZone>
#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTimer;

namespace vora {

class HistoryChart;
class HistoryReader;
class HistoryRecorder;

// The history window, a window of its own beside the main window: a period picker (a day from
// the calendar, its week, month or year, or a free range of days), a tick box per channel named
// as the channel was named in the period, the chart, a read-out of the values under the mouse,
// export of the shown period, import of log files, the retention setting and the file's size.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum Period { Day, Week, Month, Year, Range };

    explicit HistoryWindow(HistoryRecorder& recorder, QWidget* parent = nullptr,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());
    ~HistoryWindow() override;

    // Shows a period of the kind given around `date` (for Range: from `date` to `last`).
    void showPeriod(Period kind, const QDate& date, const QDate& last = {});
    HistoryPeriod period() const { return period_; }
    HistoryChart* chart() const { return chart_; }
    HistoryLevel shownLevel() const { return level_; }

    // "Export…": the shown period of the ticked channels to a .csv or .xlsx file.
    void exportClick();
    // "Import log file…": a log file of the log table into the history.
    void importClick();

private:
    void buildControls();
    void periodControlsChanged();
    void reload();
    void updateSize();
    void showNotice(const QString& text);

    HistoryRecorder& recorder_;
    QTimeZone zone_;
    std::unique_ptr<HistoryReader> reader_;
    HistoryChart* chart_ = nullptr;
    QComboBox* kind_ = nullptr;
    QDateEdit* date_ = nullptr;
    QDateEdit* last_ = nullptr;
    std::array<QCheckBox*, kChannelCount> ticks_{};
    QLabel* readout_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* notice_ = nullptr;
    QSpinBox* retention_ = nullptr;
    QTimer* reloadTimer_ = nullptr;
    HistoryPeriod period_;
    HistoryLevel level_ = HistoryLevel::Samples;
};

} // namespace vora
