#pragma once

#include "history/HistoryEvent.h"
#include "history/HistoryPeriod.h"
#include "history/HistorySeries.h"

#include <QColor>
#include <QTimeZone>
#include <qcustomplot.h>

#include <vector>

namespace vora {

// The history's chart: a real date/time axis in the chosen time zone, a line per channel on a
// value axis of its own titled with its unit, a min/max band where a point stands for several
// samples, gaps as gaps. The mouse drags and wheels the time axis; the arrow keys pan, +/- and
// the up/down keys zoom, Home goes back to the whole period.
class HistoryChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit HistoryChart(QWidget* parent = nullptr);

    void setTimeZone(const QTimeZone& zone);
    // Replaces what is drawn; the time axis shows `visible`.
    void showPlots(std::vector<ChannelPlot> plots, const HistoryPeriod& visible);
    void setHomeRange(const HistoryPeriod& period) { home_ = period; }
    const std::vector<ChannelPlot>& plots() const { return plots_; }
    // Alarm rises (red) and clears (green), relay commands (blue) and uncounted intervals (grey)
    // as vertical lines at their times, each with its words as a label at the top.
    void showMarkers(const std::vector<HistoryEvent>& events);
    const std::vector<HistoryEvent>& markers() const { return markers_; }
    static QColor markerColor(HistoryEvent::Type type);

    // Time and values at a time axis position: of each channel the nearest drawn point within
    // one drawn step, with the unit in force then, or "–" where there is none.
    QString readoutAt(double seconds) const;
    HistoryPeriod visiblePeriod() const;

    static QColor channelColor(int channel);

signals:
    void readout(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setTickFormat(qint64 seconds);
    QCPAxis* valueAxis(std::size_t index);

    QTimeZone zone_;
    QSharedPointer<QCPAxisTickerDateTime> ticker_;
    std::vector<ChannelPlot> plots_;
    std::vector<HistoryEvent> markers_;
    std::vector<QCPAbstractItem*> markerItems_;
    std::vector<QCPAxis*> extraAxes_;
    HistoryPeriod home_;
};

} // namespace vora
