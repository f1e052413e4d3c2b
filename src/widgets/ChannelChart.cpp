#include "widgets/ChannelChart.h"

#include "platform/VoraError.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

namespace vora {

ChannelChart::ChannelChart(QWidget* parent)
    : QWidget(parent)
    , plot_(new QCustomPlot(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);

    plot_->setBackground(QColor(192, 192, 192));
    plot_->axisRect()->setBackground(QColor(192, 192, 192));
    plot_->legend->setVisible(false);
    plot_->plotLayout()->insertRow(0);
    title_ =
        new QCPTextElement(plot_, QStringLiteral("TChart"), QFont(QStringLiteral("Tahoma"), 10, QFont::Bold));
    plot_->plotLayout()->addElement(0, 0, title_);

    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
        axis->grid()->setPen(QPen(Qt::white, 1, Qt::DotLine));
        axis->grid()->setVisible(true);
    }
    plot_->xAxis->setRange(0, 60);
    plot_->xAxis->setLabel(QStringLiteral("Minutes"));
    plot_->yAxis->setRange(0, 100);
    plot_->yAxis->setLabel(QStringLiteral("Voltage"));

    series_ = plot_->addGraph();
    series_->setName(QStringLiteral("Series1"));
    series_->setPen(QPen(QColor(255, 0, 0), 1.5));
    series_->setLineStyle(QCPGraph::lsLine);
    series_->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(255, 0, 0), QColor(255, 0, 0), 5));
    series_->setAdaptiveSampling(true);

    // A child, so the window's timers can be found (the fake-clock drivers fire them).
    replotTimer_.setParent(this);
    replotTimer_.setObjectName(QStringLiteral("ReplotTimer"));
    replotTimer_.setSingleShot(true);
    replotTimer_.setInterval(250);
    connect(&replotTimer_, &QTimer::timeout, plot_, [this] { plot_->replot(QCustomPlot::rpQueuedReplot); });
}

QString ChannelChart::title() const {
    return title_->text();
}

void ChannelChart::setTitle(const QString& title) {
    title_->setText(title);
    scheduleReplot();
}

QString ChannelChart::leftAxisTitle() const {
    return plot_->yAxis->label();
}

void ChannelChart::setLeftAxisTitle(const QString& title) {
    plot_->yAxis->setLabel(title);
    scheduleReplot();
}

double ChannelChart::leftMinimum() const {
    return leftMin_;
}
double ChannelChart::leftMaximum() const {
    return leftMax_;
}

void ChannelChart::setLeftMinimum(double value) {
    if (value > leftMax_)
        throw VoraError(QStringLiteral("Axis Minimum Value must be <= Maximum"));
    applyLeftRange(value, leftMax_);
}

void ChannelChart::setLeftMaximum(double value) {
    if (value < leftMin_)
        throw VoraError(QStringLiteral("Axis Maximum Value must be >= Minimum"));
    applyLeftRange(leftMin_, value);
}

void ChannelChart::setLeftRange(double minimum, double maximum) {
    if (minimum > maximum)
        throw VoraError(QStringLiteral("Axis Minimum Value must be <= Maximum"));
    applyLeftRange(minimum, maximum);
}

void ChannelChart::applyLeftRange(double minimum, double maximum) {
    leftMin_ = minimum;
    leftMax_ = maximum;
    // The plot cannot draw an empty range; equal limits are shown with a hair of width.
    const double drawnMax = maximum > minimum ? maximum : minimum + 1e-6;
    plot_->yAxis->setRange(minimum, drawnMax);
    scheduleReplot();
}

double ChannelChart::bottomMaximum() const {
    return plot_->xAxis->range().upper;
}

void ChannelChart::setBottomMaximum(double value) {
    plot_->xAxis->setRangeUpper(value);
    scheduleReplot();
}

void ChannelChart::addPoint(double x, double y) {
    series_->addData(x, y);
    scheduleReplot();
}

void ChannelChart::clearPoints() {
    series_->data()->clear();
    scheduleReplot();
}

int ChannelChart::pointCount() const {
    return series_->data()->size();
}

std::vector<std::pair<double, double>> ChannelChart::points() const {
    std::vector<std::pair<double, double>> result;
    for (auto it = series_->data()->constBegin(); it != series_->data()->constEnd(); ++it)
        result.emplace_back(it->key, it->value);
    return result;
}

void ChannelChart::scheduleReplot() {
    if (!replotTimer_.isActive())
        replotTimer_.start();
}

} // namespace vora
