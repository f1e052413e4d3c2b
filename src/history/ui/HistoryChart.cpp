/*
 * Draws channel series over time on a QCustomPlot, with x in seconds since the epoch shown in
 * zone_. showPlots() replaces every plot: the first channel gets the left axis, the second the
 * right, and each further one a new axis on alternating sides. Each channel is drawn as a line, as
 * dots for isolated points and, when banded, as a minimum-to-maximum stroke per point. Event
 * markers are vertical lines with labels, kept apart from the plots. Mouse moves emit a readout of
 * the nearest drawn point of each channel, and keys pan, zoom or go back to home_.
 */
#include "history/ui/HistoryChart.h"

#include "channels/ChannelCount.h"

#include <QKeyEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace vora {

HistoryChart::HistoryChart(QWidget* parent)
    : QCustomPlot(parent)
    , zone_(QTimeZone::systemTimeZone())
    , ticker_(QSharedPointer<QCPAxisTickerDateTime>::create()) {
    setObjectName(QStringLiteral("HistoryChart"));
    ticker_->setTimeZone(zone_);
    xAxis->setTicker(ticker_);
    // Dragging and wheel zoom move only the time axis; the value axes keep the ranges showPlots()
    // gave them.
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    // Focus lets keyPressEvent() get the keys; mouse tracking emits a readout on moves with no
    // button held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Lines are drawn segment by segment: stroked as one outline, a line that jumps between
    // neighbouring columns (a ramping signal) took seconds to fill.
    setPlottingHint(QCP::phFastPolylines, true);
    setMinimumSize(480, 260);
}

void HistoryChart::setTimeZone(const QTimeZone& zone) {
    zone_ = zone;
    ticker_->setTimeZone(zone);
}

QColor HistoryChart::channelColor(int channel) {
    // One colour per channel.
    static const std::array<QColor, kChannelCount> colors = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f), QColor(0x17, 0xbe, 0xcf)};
    // Channels count from 1, and the double modulo keeps the index in range for any int: channel 1
    // takes the first colour, channel kChannelCount + 1 wraps to the first again, and channel 0
    // takes the last.
    return colors[static_cast<size_t>(((channel - 1) % kChannelCount + kChannelCount) % kChannelCount)];
}

QColor HistoryChart::markerColor(HistoryEvent::Type type) {
    switch (type) {
    case HistoryEvent::Type::AlarmRise:
        return QColor(0xc0, 0x10, 0x10);
    case HistoryEvent::Type::AlarmClear:
        return QColor(0x20, 0x90, 0x20);
    case HistoryEvent::Type::RelayCommand:
        return QColor(0x1f, 0x5f, 0xc0);
    case HistoryEvent::Type::EnergyGap:
        // EnergyGap gets the same fallback colour as any type the switch does not list.
        break;
    }
    return QColor(0x80, 0x80, 0x80);
}

void HistoryChart::showMarkers(const std::vector<HistoryEvent>& events) {
    // Earlier markers are removed from the plot first, so each call shows exactly the events it
    // was given.
    for (QCPAbstractItem* item : markerItems_)
        removeItem(item);
    markerItems_.clear();
    markers_ = events;
    for (const HistoryEvent& e : markers_) {
        // Millisecond times become fractional seconds, the same units as the plots' x values.
        const double x = static_cast<double>(e.time.toMSecsSinceEpoch()) / 1000.0;
        auto* line = new QCPItemStraightLine(this);
        line->point1->setTypeX(QCPItemPosition::ptPlotCoords);
        // x is in plot coordinates and y a fraction of the axis rect, so the line spans the full
        // height whatever the value axes show; the label is pinned at the top.
        line->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
        line->point2->setTypeX(QCPItemPosition::ptPlotCoords);
        line->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
        line->point1->setCoords(x, 0);
        line->point2->setCoords(x, 1);
        QPen pen(markerColor(e.type), 1,
                 e.type == HistoryEvent::Type::AlarmRise ? Qt::SolidLine : Qt::DashLine);
        line->setPen(pen);
        line->setSelectable(false);
        markerItems_.push_back(line);
        auto* label = new QCPItemText(this);
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setCoords(x, 0);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setClipToAxisRect(true);
        label->setColor(markerColor(e.type));
        const QString channel =
            e.type == HistoryEvent::Type::AlarmRise || e.type == HistoryEvent::Type::AlarmClear
                ? (e.channel > 0 ? QStringLiteral(" ch %1").arg(e.channel) : QString())
                : QString();
        label->setText(historyEventKindText(e) + channel);
        label->setSelectable(false);
        markerItems_.push_back(label);
    }
    replot(QCustomPlot::rpQueuedReplot);
}

QCPAxis* HistoryChart::valueAxis(std::size_t index) {
    if (index == 0)
        return yAxis;
    if (index == 1) {
        yAxis2->setVisible(true);
        return yAxis2;
    }
    // From the third axis on, each is added and kept in extraAxes_ so showPlots() can remove it
    // next time: index 2 goes on the left, index 3 on the right.
    QCPAxis* axis = axisRect()->addAxis(index % 2 ? QCPAxis::atRight : QCPAxis::atLeft);
    extraAxes_.push_back(axis);
    return axis;
}

void HistoryChart::setTickFormat(qint64 seconds) {
    // Up to two days shows time over date, up to 62 days day.month over time, longer spans month
    // over year; a week (604800 s) uses the middle form.
    if (seconds <= 2 * 86400)
        ticker_->setDateTimeFormat(QStringLiteral("HH:mm\ndd.MM.yyyy"));
    else if (seconds <= 62 * 86400)
        ticker_->setDateTimeFormat(QStringLiteral("dd.MM\nHH:mm"));
    else
        ticker_->setDateTimeFormat(QStringLiteral("MMM\nyyyy"));
}

void HistoryChart::showPlots(std::vector<ChannelPlot> plots, const HistoryPeriod& visible) {
    // Everything from the previous call is cleared first, so showing fewer plots leaves no stale
    // axis, label or graph.
    clearPlottables();
    for (QCPAxis* axis : extraAxes_)
        axisRect()->removeAxis(axis);
    extraAxes_.clear();
    yAxis2->setVisible(false);
    yAxis->setLabel(QString());
    plots_ = std::move(plots);
    for (std::size_t i = 0; i < plots_.size(); ++i) {
        const ChannelPlot& p = plots_[i];
        QCPAxis* axis = valueAxis(i);
        const QColor color = channelColor(p.channel);
        axis->setLabel(p.unit.isEmpty() ? p.name : QStringLiteral("%1 [%2]").arg(p.name, p.unit));
        axis->setLabelColor(color);
        axis->setTickLabelColor(color);
        const QVector<double> x(p.series.x.begin(), p.series.x.end());
        if (p.series.banded) {
            // The band from minimum to maximum is a vertical stroke per point (at most one a
            // pixel column): drawn in time proportional to the columns, where a filled polygon
            // of a ramping signal took seconds.
            QVector<double> keys, lows, highs;
            // Only points with a line value get a stroke.
            for (std::size_t k = 0; k < p.series.x.size(); ++k)
                if (!std::isnan(p.series.line[k])) {
                    keys.push_back(p.series.x[k]);
                    lows.push_back(p.series.min[k]);
                    highs.push_back(p.series.max[k]);
                }
            auto* band = new QCPFinancial(xAxis, axis);
            // Open, low, high and close are given as low, low, high and high, so each OHLC bar is
            // a plain vertical stroke from min to max; width 0 drops the side ticks.
            band->setData(keys, lows, highs, lows, highs, true);
            band->setChartStyle(QCPFinancial::csOhlc);
            band->setWidthType(QCPFinancial::wtAbsolute);
            band->setWidth(0);
            band->setTwoColored(false);
            QColor shade = color;
            shade.setAlpha(60);
            band->setPen(QPen(shade, 1));
            band->setAntialiased(false);
            band->setName(p.name + QStringLiteral(" band"));
        }
        // A point with a gap on either side has no line to be part of: it is drawn as a dot.
        QVector<double> lonelyX, lonelyY;
        const auto& ys = p.series.line;
        // A point counts as isolated when both neighbours are NaN or missing: for NaN, 5, NaN, 3,
        // 4 only 5 becomes a dot, and 3 and 4 join as a line.
        for (std::size_t k = 0; k < ys.size(); ++k)
            if (!std::isnan(ys[k]) && (k == 0 || std::isnan(ys[k - 1])) &&
                (k + 1 == ys.size() || std::isnan(ys[k + 1]))) {
                lonelyX.push_back(p.series.x[k]);
                lonelyY.push_back(ys[k]);
            }
        if (!lonelyX.isEmpty()) {
            QCPGraph* dots = addGraph(xAxis, axis);
            dots->setData(lonelyX, lonelyY, true);
            dots->setLineStyle(QCPGraph::lsNone);
            dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, 3));
            dots->setName(p.name + QStringLiteral(" dots"));
        }
        // NaN values break this line, which is why isolated points need the dots above.
        QCPGraph* line = addGraph(xAxis, axis);
        line->setData(x, QVector<double>(p.series.line.begin(), p.series.line.end()), true);
        line->setPen(QPen(color, 1.5));
        line->setName(p.name);
        line->setAdaptiveSampling(true);
        bool found = false;
        QCPRange range = line->getValueRange(found);
        // For banded plots the range widens to every drawn point's minimum and maximum, so the
        // band fits the axis.
        if (found && p.series.banded)
            for (std::size_t k = 0; k < p.series.x.size(); ++k)
                if (!std::isnan(p.series.line[k]))
                    range = QCPRange(std::min(range.lower, p.series.min[k]),
                                     std::max(range.upper, p.series.max[k]));
        if (found) {
            // Padding is 5% of the span, at least 0.5: 0 to 100 becomes -5 to 105; a flat 3
            // becomes 2.5 to 3.5.
            const double pad = std::max(range.size() * 0.05, 0.5);
            axis->setRange(range.lower - pad, range.upper + pad);
        }
    }
    setTickFormat(visible.length());
    // Blocking keeps this call's range change from being signalled, so watchers of the axis hear
    // only the user's drags, zooms and keys.
    const QSignalBlocker block(xAxis);
    xAxis->setRange(static_cast<double>(visible.from), static_cast<double>(visible.to));
    replot(QCustomPlot::rpQueuedReplot);
}

HistoryPeriod HistoryChart::visiblePeriod() const {
    const QCPRange r = xAxis->range();
    // Rounded outward to whole seconds: 100.4 to 199.2 gives 100 to 200.
    return {static_cast<qint64>(std::floor(r.lower)), static_cast<qint64>(std::ceil(r.upper))};
}

QString HistoryChart::readoutAt(double seconds) const {
    // The time shown is rounded to the nearest second.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::llround(seconds)), zone_);
    QString text = at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    for (const ChannelPlot& p : plots_) {
        const auto& xs = p.series.x;
        // lower_bound gives the first x at or after the cursor. It and the point before it are the
        // only candidates, and a candidate at the end or on a gap is skipped; at the start both
        // candidates are the same point.
        auto it = std::lower_bound(xs.begin(), xs.end(), seconds);
        // The nearest drawn point, not a gap.
        std::size_t best = xs.size();
        double bestDistance = 0;
        for (auto cand : {it, it == xs.begin() ? it : it - 1}) {
            if (cand == xs.end())
                continue;
            const auto i = static_cast<std::size_t>(cand - xs.begin());
            if (std::isnan(p.series.line[i]))
                continue;
            const double d = std::abs(xs[i] - seconds);
            if (best == xs.size() || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        QString value = QStringLiteral("–");
        // A point more than one step from the cursor counts as no value and shows the dash.
        if (best < xs.size() && bestDistance <= p.series.step) {
            value = QString::number(p.series.line[best], 'g', 5);
            if (p.series.banded)
                value += QStringLiteral(" (%1 … %2)")
                             .arg(QString::number(p.series.min[best], 'g', 5),
                                  QString::number(p.series.max[best], 'g', 5));
            // The unit is looked up at the cursor's time, not at the point's.
            const QString unit = p.unitAt(seconds);
            if (!unit.isEmpty())
                value += u' ' + unit;
        }
        text += QStringLiteral("   %1: %2").arg(p.name, value);
    }
    return text;
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    // Emitted on every move, with the cursor's x turned into seconds.
    emit readout(readoutAt(xAxis->pixelToCoord(event->position().x())));
}

void HistoryChart::keyPressEvent(QKeyEvent* event) {
    // Left and Right pan by a tenth of the span. Up or + zooms to 80% and Down or - by 1.25 around
    // the centre, so one of each returns to the start. Home goes back to home_, and other keys go
    // to QCustomPlot.
    const QCPRange r = xAxis->range();
    switch (event->key()) {
    case Qt::Key_Left:
        xAxis->moveRange(-r.size() / 10);
        break;
    case Qt::Key_Right:
        xAxis->moveRange(r.size() / 10);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Up:
        xAxis->scaleRange(0.8, r.center());
        break;
    case Qt::Key_Minus:
    case Qt::Key_Down:
        xAxis->scaleRange(1.25, r.center());
        break;
    case Qt::Key_Home:
        xAxis->setRange(static_cast<double>(home_.from), static_cast<double>(home_.to));
        break;
    default:
        QCustomPlot::keyPressEvent(event);
        return;
    }
    replot(QCustomPlot::rpQueuedReplot);
}

} // namespace vora
