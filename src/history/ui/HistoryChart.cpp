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
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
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
    return colors[static_cast<size_t>(((channel - 1) % kChannelCount + kChannelCount) % kChannelCount)];
}

QCPAxis* HistoryChart::valueAxis(std::size_t index) {
    if (index == 0)
        return yAxis;
    if (index == 1) {
        yAxis2->setVisible(true);
        return yAxis2;
    }
    QCPAxis* axis = axisRect()->addAxis(index % 2 ? QCPAxis::atRight : QCPAxis::atLeft);
    extraAxes_.push_back(axis);
    return axis;
}

void HistoryChart::setTickFormat(qint64 seconds) {
    if (seconds <= 2 * 86400)
        ticker_->setDateTimeFormat(QStringLiteral("HH:mm\ndd.MM.yyyy"));
    else if (seconds <= 62 * 86400)
        ticker_->setDateTimeFormat(QStringLiteral("dd.MM\nHH:mm"));
    else
        ticker_->setDateTimeFormat(QStringLiteral("MMM\nyyyy"));
}

void HistoryChart::showPlots(std::vector<ChannelPlot> plots, const HistoryPeriod& visible) {
    clearGraphs();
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
            QCPGraph* lo = addGraph(xAxis, axis);
            QCPGraph* hi = addGraph(xAxis, axis);
            lo->setData(x, QVector<double>(p.series.min.begin(), p.series.min.end()), true);
            hi->setData(x, QVector<double>(p.series.max.begin(), p.series.max.end()), true);
            QColor band = color;
            band.setAlpha(60);
            lo->setPen(QPen(band));
            hi->setPen(QPen(band));
            hi->setBrush(band);
            hi->setChannelFillGraph(lo);
            lo->setName(p.name + QStringLiteral(" min"));
            hi->setName(p.name + QStringLiteral(" max"));
        }
        QCPGraph* line = addGraph(xAxis, axis);
        line->setData(x, QVector<double>(p.series.line.begin(), p.series.line.end()), true);
        line->setPen(QPen(color, 1.5));
        line->setName(p.name);
        line->setAdaptiveSampling(true);
        bool found = false;
        QCPRange range = line->getValueRange(found);
        if (p.series.banded) {
            bool f = false;
            const QCPRange lo = graph(graphCount() - 3)->getValueRange(f);
            const QCPRange hi = graph(graphCount() - 2)->getValueRange(f);
            range =
                found ? QCPRange(std::min(lo.lower, range.lower), std::max(hi.upper, range.upper)) : range;
        }
        if (found) {
            const double pad = std::max(range.size() * 0.05, 0.5);
            axis->setRange(range.lower - pad, range.upper + pad);
        }
    }
    setTickFormat(visible.length());
    const QSignalBlocker block(xAxis);
    xAxis->setRange(static_cast<double>(visible.from), static_cast<double>(visible.to));
    replot(QCustomPlot::rpQueuedReplot);
}

HistoryPeriod HistoryChart::visiblePeriod() const {
    const QCPRange r = xAxis->range();
    return {static_cast<qint64>(std::floor(r.lower)), static_cast<qint64>(std::ceil(r.upper))};
}

QString HistoryChart::readoutAt(double seconds) const {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::llround(seconds)), zone_);
    QString text = at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    for (const ChannelPlot& p : plots_) {
        const auto& xs = p.series.x;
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
        if (best < xs.size()) {
            value = QString::number(p.series.line[best], 'g', 5);
            if (p.series.banded)
                value += QStringLiteral(" (%1 … %2)")
                             .arg(QString::number(p.series.min[best], 'g', 5),
                                  QString::number(p.series.max[best], 'g', 5));
            if (!p.unit.isEmpty())
                value += u' ' + p.unit;
        }
        text += QStringLiteral("   %1: %2").arg(p.name, value);
    }
    return text;
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
    QCustomPlot::mouseMoveEvent(event);
    emit readout(readoutAt(xAxis->pixelToCoord(event->position().x())));
}

void HistoryChart::keyPressEvent(QKeyEvent* event) {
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
