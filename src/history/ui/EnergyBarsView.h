#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryPeriod.h"

#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTimer;
class QCustomPlot;
class QCPBars;

namespace vora {

class HistoryRecorder;
class HistoryViewLoader;
struct EnergyView;

// What a recount counts with: the power and charge definitions and the unit each channel shows.
struct EnergyCountingSetup {
    EnergySettings settings;
    ChannelUnitNames units;
};

// The History window's "Energy" page: a counter chooser, a day, month or year, its bars of kWh
// (or Ah: what flowed out below the axis) per hour, day or month, the period's total beside the
// previous period's, export of the bars, and "Recount energy from history…" (disabled through a
// service, which owns that history). The bars are read on the history window's loader thread.
class EnergyBarsView : public QWidget {
    Q_OBJECT
public:
    EnergyBarsView(HistoryRecorder& recorder, HistoryViewLoader& loader, const QTimeZone& zone, bool local,
                   QWidget* parent = nullptr);
    ~EnergyBarsView() override;

    // Where the definitions for naming the counters and for the recount come from (the channel
    // model's units and the stored settings); without one, counters get plain names and the
    // recount is not offered.
    void setDefinitions(std::function<EnergyCountingSetup()> current);

    void showBars(EnergySpan span, const QDate& date);
    // Reads the bars again (new increments, a recount).
    void reload();
    // Reads them again when the page is shown and its period holds the clock's now: the counters
    // add to it every second. A timer calls it every few seconds.
    void refresh();
    bool isCurrent() const;
    const EnergyBars* shownBars() const { return shown_.get(); }
    QCPBars* inBars() const { return in_; }
    QCPBars* outBars() const { return out_; }

    // "Export…": the bars to a .csv or .xlsx file.
    void exportClick();
    // "Recount energy from history…": asks for a range of days, counts their stored samples
    // again with progress, and tells what changed.
    void recountClick();

signals:
    void barsShown();

private:
    void buildControls();
    void showView(const std::shared_ptr<const EnergyView>& view);
    void updateCounters(const std::vector<EnergyCounterId>& counters);
    EnergyBarsRequest currentRequest() const;
    // The range of days to recount, from the user; nothing when cancelled.
    std::optional<HistoryPeriod> askRecountRange();
    QString counterName(EnergyCounterId id) const;
    // The zone of the bars shown (the service's through a service), else the view's.
    QTimeZone barsZone() const;

    HistoryRecorder& recorder_;
    HistoryViewLoader& loader_;
    QTimeZone zone_;
    bool local_;
    std::function<EnergyCountingSetup()> definitions_;
    std::unique_ptr<EnergyBarsRequest> asked_;
    std::unique_ptr<EnergyBars> shown_;
    std::vector<EnergyCounterId> counters_;
    QComboBox* counter_ = nullptr;
    QComboBox* span_ = nullptr;
    QDateEdit* date_ = nullptr;
    QPushButton* recount_ = nullptr;
    QCustomPlot* chart_ = nullptr;
    QCPBars* in_ = nullptr;
    QCPBars* out_ = nullptr;
    QLabel* totals_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
};

} // namespace vora
