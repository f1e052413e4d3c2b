#pragma once

#include "channels/ChannelCount.h"
#include "history/HistoryPeriod.h"
#include "history/HistoryViewLoader.h"

#include <QTimeZone>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace vora {

class ElidingLabel;
class EnergyBarsView;
struct EnergyCountingSetup;
class HistoryChart;
class HistoryReader;
class HistoryRecorder;
class HistoryViewLoader;
struct HistoryView;
struct HistoryViewRequest;
struct LogImport;

// The history window, a window of its own beside the main window: a period picker (a day from
// the calendar, its week, month or year, or a free range of days), a tick box per channel named
// as the channel was named in the period, the chart with the period's alarms and relay commands
// as markers, a read-out of the values under the mouse, export of the shown period, import of
// log files, the retention setting and the file's size. Beside the samples, an "Energy" page
// (bars per hour, day or month; see EnergyBarsView) and an "Events" page listing the alarms,
// relay commands and uncounted intervals of the period.
class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    enum Period { Day, Week, Month, Year, Range };

    explicit HistoryWindow(HistoryRecorder& recorder, QWidget* parent = nullptr,
                           const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Browses another history (a VORA service's, named by `where`): views come from `source`;
    // import, export, retention and the file's size, which are the local file's, are hidden.
    HistoryWindow(HistoryRecorder& recorder, HistoryViewLoader::SourceMaker source, const QString& where,
                  QWidget* parent = nullptr, const QTimeZone& zone = QTimeZone::systemTimeZone());
    bool isRemote() const { return remote_; }
    ~HistoryWindow() override;

    // Shows a period of the kind given around `date` (for Range: from `date` to `last`).
    void showPeriod(Period kind, const QDate& date, const QDate& last = {});
    HistoryPeriod period() const { return period_; }
    HistoryChart* chart() const { return chart_; }
    EnergyBarsView* energyView() const { return energy_; }
    QTableWidget* eventTable() const { return events_; }
    // The pages: samples, energy, events.
    enum Page { SamplesPage, EnergyPage, EventsPage };
    void showPage(Page page);

    // Where the Energy page takes the power and charge definitions and the channels' units
    // from (counter names, "Recount energy from history…").
    void setEnergyDefinitions(std::function<EnergyCountingSetup()> current);
    HistoryLevel shownLevel() const { return level_; }
    // Whether the chart shows what the controls ask for (views are read on a thread of their own).
    bool viewIsCurrent() const;

    // "Export…": the shown period of the ticked channels to a .csv or .xlsx file.
    void exportClick();
    // "Import log file…": a log file of the log table into the history. The file is read on a
    // thread of its own with progress and cancel; the samples added are reported once written.
    void importClick();

signals:
    // The chart was redrawn with a view that was read.
    void viewShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct PendingImport;
    void buildControls();
    void periodControlsChanged();
    void reload();
    void showView(const std::shared_ptr<const HistoryView>& view);
    void updateSize();
    void showNotice(const QString& text);
    void fitToScreen();
    void setTickText(int channel, const QString& names);
    void showEvents(const std::vector<HistoryEvent>& events);
    void importRead(const QString& file, LogImport got);
    void importWritten(int channel, int added);

    HistoryRecorder& recorder_;
    QTimeZone zone_;
    std::unique_ptr<HistoryReader> reader_;
    HistoryViewLoader* loader_ = nullptr;
    std::unique_ptr<HistoryViewRequest> asked_; // the view last asked for
    std::unique_ptr<HistoryViewRequest> shown_; // the view drawn
    std::unique_ptr<PendingImport> import_;
    HistoryChart* chart_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QWidget* picker_ = nullptr;
    EnergyBarsView* energy_ = nullptr;
    QTableWidget* events_ = nullptr;
    QComboBox* kind_ = nullptr;
    QDateEdit* date_ = nullptr;
    QDateEdit* last_ = nullptr;
    std::array<QCheckBox*, kChannelCount> ticks_{};
    ElidingLabel* readout_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* notice_ = nullptr;
    QSpinBox* retention_ = nullptr;
    QTimer* reloadTimer_ = nullptr;
    HistoryPeriod period_;
    HistoryLevel level_ = HistoryLevel::Samples;
    bool remote_ = false;
};

} // namespace vora
