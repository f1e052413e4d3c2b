#include "widgets/ChannelChart.h"

#include "platform/VoraError.h"
#include "widgets/TimeOfDayTicker.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace vora {

namespace {

// The room left on the right of the newest point, in pixels.
constexpr double kRoomPixels = 8;
// While following, the axis steps on by this share of the span once the newest point comes
// within kKeptPixels of its end (a marker stays whole on screen).
constexpr double kFollowStep = 0.029;
constexpr double kKeptPixels = 3;
// Finished columns wait on the newest layer until some have gathered, then join the series' layer
// together: that layer is drawn again once for them all. The newest layer is drawn again with
// every point: with G columns waiting it draws about 2G points (four at most a column) for each
// new one, and a joining draws the series' N points once every G columns of k new points each,
// N / (G k) a point; the sum is least at G = sqrt(N / 2k). Few points a column (a view of
// minutes) and a long series wait up to kGatheredColumns; a whole day shown, where each column
// takes minutes of points, joins after a few.
constexpr std::size_t kGatheredColumns = 16;

std::size_t columnsToGather(std::size_t seriesPoints, std::size_t pointsPerColumn) {
    const double best = std::sqrt(static_cast<double>(seriesPoints) /
                                  (2.0 * static_cast<double>(std::max<std::size_t>(pointsPerColumn, 1))));
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(best)), 1, kGatheredColumns);
}

// Reaches the few members QCustomPlot keeps for itself that redrawing one layer into a part of
// the widget needs (a layer's own replot always has the whole widget painted again).
struct PlotAccess : QCustomPlot {
    static bool buffersInvalidated(QCustomPlot* plot) {
        return (plot->*(&PlotAccess::hasInvalidatedPaintBuffers))();
    }
};
struct LayerAccess : QCPLayer {
    static QSharedPointer<QCPAbstractPaintBuffer> buffer(QCPLayer* layer) {
        return (layer->*(&LayerAccess::mPaintBuffer)).toStrongRef();
    }
    static void draw(QCPLayer* layer) { (layer->*(&LayerAccess::drawToPaintBuffer))(); }
};

// The buffer a layer draws into alone, or null when the layer cannot be drawn again by itself
// (it shares a buffer, or the plot's buffers are new and the whole plot must be replotted).
QSharedPointer<QCPAbstractPaintBuffer> ownBuffer(QCustomPlot* plot, QCPLayer* layer) {
    if (layer->mode() != QCPLayer::lmBuffered || PlotAccess::buffersInvalidated(plot))
        return {};
    return LayerAccess::buffer(layer);
}

} // namespace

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
    plot_->xAxis->setLabel(QStringLiteral("Time of day"));
    plot_->xAxis->setTicker(QSharedPointer<TimeOfDayTicker>::create());
    plot_->yAxis->setRange(0, 100);
    plot_->yAxis->setLabel(QStringLiteral("Voltage"));

    series_ = plot_->addGraph();
    series_->setName(QStringLiteral("Series1"));
    series_->setPen(QPen(QColor(255, 0, 0), 1.5));
    series_->setLineStyle(QCPGraph::lsLine);
    series_->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QColor(255, 0, 0), QColor(255, 0, 0), 5));
    series_->setAdaptiveSampling(true);
    // The series on a buffered layer of its own, above the grid and below the axes: a new point
    // redraws that layer alone.
    plot_->addLayer(QStringLiteral("series"), plot_->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    seriesLayer_ = plot_->layer(QStringLiteral("series"));
    seriesLayer_->setMode(QCPLayer::lmBuffered);
    series_->setLayer(seriesLayer_);
    plot_->addLayer(QStringLiteral("newest"), seriesLayer_, QCustomPlot::limAbove);
    newestLayer_ = plot_->layer(QStringLiteral("newest"));
    newestLayer_->setMode(QCPLayer::lmBuffered);
    newest_ = plot_->addGraph();
    newest_->setPen(series_->pen());
    newest_->setLineStyle(series_->lineStyle());
    newest_->setScatterStyle(series_->scatterStyle());
    newest_->setLayer(newestLayer_);
    joint_ = new QCPItemLine(plot_);
    joint_->setPen(series_->pen());
    joint_->setLayer(newestLayer_);
    joint_->setVisible(false);
    // Everything else (axes, legend, the selection overlay) shares the grid's buffer below the
    // series: a paint then puts three buffers together instead of five. The points are clipped
    // to the axis rectangle, so they never cover a tick label.
    QCPLayer* below = plot_->layer(QStringLiteral("main"));
    for (const char* name : {"axes", "legend", "overlay"}) {
        QCPLayer* layer = plot_->layer(QString::fromLatin1(name));
        if (!layer)
            continue;
        layer->setMode(QCPLayer::lmLogical);
        plot_->moveLayer(layer, below, QCustomPlot::limAbove);
        below = layer;
    }
    connect(plot_, &QCustomPlot::afterReplot, this, &ChannelChart::drawn);
    // The axis rectangle's place is known once the plot is laid out, before it draws.
    connect(plot_, &QCustomPlot::afterLayout, this, &ChannelChart::decimateIfColumnsMoved);
    // The line as separate segments: stroking an hour's polyline of thousands of points with a
    // pen wider than a pixel costs milliseconds a replot; the segments look the same at a 1.5
    // pixel width.
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // The point markers square on the pixel grid, unsmoothed: a second's redraw of the newest
    // points fills their squares directly instead of rasterising each with coverage.
    plot_->setNotAntialiasedElements(QCP::aeScatters);

    // A child, so the window's timers can be found (the fake-clock drivers fire them).
    replotTimer_.setParent(this);
    replotTimer_.setObjectName(QStringLiteral("ReplotTimer"));
    replotTimer_.setSingleShot(true);
    replotTimer_.setInterval(250);
    connect(&replotTimer_, &QTimer::timeout, this, &ChannelChart::replotIfOnScreen);
    plot_->installEventFilter(this);

    mark_ = new QCPItemText(plot_);
    mark_->setClipToAxisRect(false);
    mark_->position->setType(QCPItemPosition::ptAxisRectRatio);
    mark_->position->setCoords(1, 0);
    mark_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    mark_->setPadding(QMargins(2, 1, 4, 1));
    mark_->setFont(QFont(QStringLiteral("Tahoma"), 7));
    mark_->setColor(QColor(64, 64, 64));
    mark_->setText(QStringLiteral("following"));

    // The mouse moves the time axis only; the value axis keeps the channel's range (a Shift
    // rectangle zooms both, where the chart allows it).
    plot_->axisRect()->setRangeDrag(Qt::Horizontal);
    plot_->axisRect()->setRangeZoom(Qt::Horizontal);
    plot_->setFocusPolicy(Qt::ClickFocus);
    setZoom(zoom_);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { follow(); });
    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &ChannelChart::onBottomRangeChanged);
    connect(plot_->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { wholeReplot_ = true; });

    // An empty chart follows the clock: once a minute is often enough to keep its end in step.
    emptyFollowTimer_.setParent(this);
    emptyFollowTimer_.setObjectName(QStringLiteral("FollowTimer"));
    emptyFollowTimer_.setInterval(60 * 1000);
    connect(&emptyFollowTimer_, &QTimer::timeout, this, [this] {
        if (following_ && !newestX_) {
            applyFollowedView();
            scheduleReplot();
        }
    });
    emptyFollowTimer_.start();
}

void ChannelChart::setZoom(Zoom zoom) {
    zoom_ = zoom;
    plot_->setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    plot_->setSelectionRectMode(QCP::srmNone); // a rectangle only with Shift held, see onMousePress
}

void ChannelChart::follow() {
    setFollowing(true);
    applyFollowedView();
    applyLeftRange(leftMin_, leftMax_);
}

QString ChannelChart::modeMark() const {
    return mark_->text();
}

void ChannelChart::setFollowing(bool following) {
    if (following_ == following)
        return;
    following_ = following;
    mark_->setText(following ? QStringLiteral("following") : QStringLiteral("paused"));
    scheduleReplot();
}

void ChannelChart::setSpan(double minutes) {
    span_ = minutes;
    follow();
}

void ChannelChart::setTimeOfDaySource(std::function<double()> minutesNow) {
    minutesNow_ = std::move(minutesNow);
    if (following_ && !newestX_) {
        applyFollowedView();
        scheduleReplot();
    }
}

void ChannelChart::applyFollowedView() {
    if (!following_)
        return;
    const double newest = newestX_ ? *newestX_ : minutesNow_ ? minutesNow_() : 0;
    const double room = span_ * kRoomPixels / std::max(100, width());
    const double lowest = std::min(span_, kDayMinutes);
    const double upper = std::clamp(newest + std::max(room, span_ * kFollowStep), lowest, kDayMinutes);
    const double lower = std::max(0.0, upper - span_);
    // The view already shown stays while the newest point keeps a few pixels before its end.
    const QCPRange shown = plot_->xAxis->range();
    const double keepFrom =
        std::clamp(newest + span_ * kKeptPixels / std::max(100, width()), lowest, kDayMinutes);
    if (shown.lower == std::max(0.0, shown.upper - span_) && shown.upper >= keepFrom && shown.upper <= upper)
        return;
    settingBottom_ = true;
    plot_->xAxis->setRange(lower, upper);
    settingBottom_ = false;
}

void ChannelChart::onBottomRangeChanged(const QCPRange& range) {
    wholeReplot_ = true;
    // Decimated again when next drawn: a chart off screen does no work for its moving axis.
    if (columns() != decimatedFor_)
        decimationStale_ = true;
    if (settingBottom_)
        return;
    setFollowing(false);
    // Panned or zoomed out beyond the day: kept within it.
    const double size = std::min(range.size(), kDayMinutes);
    const double lower = std::clamp(range.lower, 0.0, kDayMinutes - size);
    if (lower != range.lower || size != range.size()) {
        settingBottom_ = true;
        plot_->xAxis->setRange(lower, lower + size);
        settingBottom_ = false;
    }
}

void ChannelChart::onMousePress(const QEvent* event) {
    // Charts that allow it zoom a rectangle when Shift is held; a plain drag pans.
    const auto* press = static_cast<const QMouseEvent*>(event);
    const bool rectangle = zoom_ == Zoom::WheelAndRectangle && (press->modifiers() & Qt::ShiftModifier);
    plot_->setSelectionRectMode(rectangle ? QCP::srmZoom : QCP::srmNone);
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

double ChannelChart::bottomMinimum() const {
    return plot_->xAxis->range().lower;
}

double ChannelChart::bottomMaximum() const {
    return plot_->xAxis->range().upper;
}

void ChannelChart::addPoint(double x, double y) {
    const bool append = all_.empty() || x >= all_.back().x;
    // Appended beyond the shown span, with the line from the previous point beyond it too, the
    // point changes nothing on screen: no replot (late in the day most points land there). A
    // followed view moves on to the newest point, so there it is always seen.
    const bool seen = following_ || !append || all_.empty() || isWithinShownSpan(all_.back().x, x);
    newestX_ = x;
    applyFollowedView();
    if (append) {
        all_.push_back({x, y});
        if (!decimationStale_) {
            decimateAppended(all_.size() - 1);
            showNewestColumn();
        }
    } else {
        // After every point with a smaller or equal X.
        const auto at = std::upper_bound(all_.begin(), all_.end(), x,
                                         [](double key, const Point& p) { return key < p.x; });
        all_.insert(at, {x, y});
        decimationStale_ = true;
    }
    if (seen)
        scheduleSeriesReplot();
}

ChannelChart::Columns ChannelChart::columns() const {
    const QCPRange range = plot_->xAxis->range();
    const QRect rect = plot_->axisRect()->rect();
    return {range.lower, range.upper, rect.left(), rect.width()};
}

long long ChannelChart::columnOf(double x) const {
    return static_cast<long long>(std::floor(plot_->xAxis->coordToPixel(x)));
}

void ChannelChart::decimateIfColumnsMoved() {
    if (decimationStale_ || columns() != decimatedFor_)
        decimateAll();
}

void ChannelChart::decimateAll() {
    series_->data()->clear();
    tail_.reset();
    gathered_.clear();
    gatheredColumns_ = 0;
    decimatedFor_ = columns();
    decimationStale_ = false;
    // The points in view and one on each side for the line that leaves it: a move of the view
    // decimates again anyway.
    const QCPRange shown = plot_->xAxis->range();
    const auto byX = [](const Point& p, double x) { return p.x < x; };
    auto from = std::lower_bound(all_.begin(), all_.end(), shown.lower, byX);
    auto to = std::lower_bound(from, all_.end(), std::nextafter(shown.upper, kDayMinutes * 2), byX);
    if (from != all_.begin())
        --from;
    if (to != all_.end())
        ++to;
    for (auto it = from; it != to; ++it)
        decimateAppended(static_cast<std::size_t>(it - all_.begin()));
    showNewestColumn();
    seriesChange_ = SeriesChange::Redone;
}

void ChannelChart::decimateAppended(std::size_t i) {
    const Point& p = all_[i];
    const long long column = columnOf(p.x);
    if (tail_ && tail_->index == column) {
        Column& c = *tail_;
        if (p.y < all_[c.low].y)
            c.low = i;
        if (p.y > all_[c.high].y)
            c.high = i;
        c.last = i;
        return;
    }
    // A new column: the one before it is finished and waits with the others gathered so far.
    if (tail_) {
        const std::vector<std::size_t> done = tail_->points();
        gathered_.insert(gathered_.end(), done.begin(), done.end());
        const std::size_t landed = tail_->last - tail_->first + 1;
        if (++gatheredColumns_ >= columnsToGather(static_cast<std::size_t>(series_->data()->size()), landed))
            joinGathered();
    }
    tail_ = Column{column, i, i, i, i};
}

std::vector<std::size_t> ChannelChart::Column::points() const {
    std::vector<std::size_t> kept{first, low, high, last};
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    return kept;
}

void ChannelChart::joinGathered() {
    for (std::size_t k : gathered_)
        series_->data()->add(QCPGraphData(all_[k].x, all_[k].y));
    gathered_.clear();
    gatheredColumns_ = 0;
    if (seriesChange_ == SeriesChange::None)
        seriesChange_ = SeriesChange::Joined;
}

void ChannelChart::showNewestColumn() {
    QCPGraphDataContainer& data = *newest_->data();
    data.clear();
    if (!tail_) {
        joint_->setVisible(false);
        return;
    }
    for (std::size_t k : gathered_)
        data.add(QCPGraphData(all_[k].x, all_[k].y));
    for (std::size_t k : tail_->points())
        data.add(QCPGraphData(all_[k].x, all_[k].y));
    const bool joined = !series_->data()->isEmpty();
    joint_->setVisible(joined);
    if (joined) {
        const QCPGraphData& last = *(series_->data()->constEnd() - 1);
        const QCPGraphData& next = *data.constBegin();
        joint_->start->setCoords(last.key, last.value);
        joint_->end->setCoords(next.key, next.value);
    }
}

bool ChannelChart::isWithinShownSpan(double from, double to) const {
    const QCPRange shown = plot_->xAxis->range();
    // A point's marker reaches a few pixels beyond its X.
    const double slack = shown.size() * 8.0 / std::max(1, plot_->axisRect()->width());
    return to >= shown.lower - slack && from <= shown.upper + slack;
}

void ChannelChart::clearPoints() {
    all_.clear();
    series_->data()->clear();
    tail_.reset();
    gathered_.clear();
    gatheredColumns_ = 0;
    showNewestColumn();
    newestX_.reset();
    applyFollowedView();
    scheduleReplot();
}

int ChannelChart::pointCount() const {
    return static_cast<int>(all_.size());
}

int ChannelChart::drawnPointCount() const {
    return series_->data()->size() + newest_->data()->size();
}

std::vector<std::pair<double, double>> ChannelChart::drawnPoints() const {
    std::vector<std::pair<double, double>> result;
    for (const QCPGraph* graph : {series_, newest_})
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            result.emplace_back(it->key, it->value);
    return result;
}

std::vector<std::pair<double, double>> ChannelChart::points() const {
    std::vector<std::pair<double, double>> result;
    result.reserve(all_.size());
    for (const Point& p : all_)
        result.emplace_back(p.x, p.y);
    return result;
}

bool ChannelChart::putOffWhileHidden() {
    const QWindow* shownIn = window()->windowHandle();
    if (plot_->isVisible() && (!shownIn || shownIn->isExposed()))
        return false;
    stale_ = true;
    return true;
}

void ChannelChart::replotIfOnScreen() {
    if (putOffWhileHidden())
        return;
    stale_ = false;
    if (wholeReplot_) {
        wholeReplot_ = false;
        seriesChange_ = SeriesChange::None;
        plot_->replot(QCustomPlot::rpQueuedReplot);
        newestShownArea_ = newestArea();
        return;
    }
    // Only points changed: the layers that hold them (each replots the whole plot while its
    // buffers are new).
    decimateIfColumnsMoved();
    const SeriesChange change = std::exchange(seriesChange_, SeriesChange::None);
    // Joined columns were on the newest layer: painting where it was puts them on screen.
    if (change == SeriesChange::Redone || (change == SeriesChange::Joined && !redrawSeriesBuffer()))
        seriesLayer_->replot();
    if (!redrawNewestArea())
        newestLayer_->replot();
    emit drawn();
}

QRect ChannelChart::newestArea() const {
    // Around the newest points and the joint to them, with room for a marker and the pen: the
    // layer draws nothing outside the box of its points (straight lines between them), so only
    // that box is cleared, drawn and put on screen again, not the axis rectangle's whole height.
    double left = std::numeric_limits<double>::infinity();
    double top = left;
    double right = -left;
    double bottom = -left;
    const auto add = [&](double key, double value) {
        const double x = plot_->xAxis->coordToPixel(key);
        const double y = plot_->yAxis->coordToPixel(value);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    };
    for (const QCPGraphData& d : *newest_->data())
        add(d.key, d.value);
    if (joint_->visible()) {
        add(joint_->start->coords().x(), joint_->start->coords().y());
        add(joint_->end->coords().x(), joint_->end->coords().y());
    }
    if (left > right)
        return {};
    const int margin =
        static_cast<int>(std::ceil(series_->scatterStyle().size() + series_->pen().widthF())) + 2;
    const QRect reach = plot_->axisRect()->rect().adjusted(-margin, -margin, margin, margin);
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom))
        return reach.intersected(plot_->rect());
    // Clamped before the conversion: a value far off the axis is far off any pixel.
    const auto pixel = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
    return QRect(QPoint(pixel(std::floor(left)) - margin, pixel(std::floor(top)) - margin),
                 QPoint(pixel(std::ceil(right)) + margin, pixel(std::ceil(bottom)) + margin))
        .intersected(reach)
        .intersected(plot_->rect());
}

bool ChannelChart::redrawSeriesBuffer() {
    const QSharedPointer<QCPAbstractPaintBuffer> buffer = ownBuffer(plot_, seriesLayer_);
    if (!buffer)
        return false;
    buffer->clear(Qt::transparent);
    LayerAccess::draw(seriesLayer_);
    buffer->setInvalidated(false);
    return true;
}

bool ChannelChart::redrawNewestArea() {
    // Only the newest layer changed: it is drawn again into its buffer, and only where its
    // points were and are now is the widget painted again from the buffers.
    const QRect area = newestArea();
    const QRect before = newestShownArea_;
    newestShownArea_ = area;
    const QSharedPointer<QCPAbstractPaintBuffer> buffer = ownBuffer(plot_, newestLayer_);
    if (!buffer)
        return false;
    // Everything the layer drew sits within the area it covered before: only that is cleared,
    // not the whole buffer.
    const QRect dirty = area.united(before);
    if (!dirty.isEmpty()) {
        const std::unique_ptr<QCPPainter> eraser(buffer->startPainting()); // ours to delete
        eraser->setCompositionMode(QPainter::CompositionMode_Source);
        eraser->fillRect(dirty, Qt::transparent);
        eraser->end();
        buffer->donePainting();
    }
    LayerAccess::draw(newestLayer_);
    buffer->setInvalidated(false);
    if (!dirty.isEmpty())
        plot_->update(dirty);
    return true;
}

bool ChannelChart::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            onMousePress(event);
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Home) {
                follow();
                return true;
            }
            break;
        case QEvent::Resize:
            wholeReplot_ = true;
            applyFollowedView(); // the room on the right is a number of pixels
            break;
        default:
            break;
        }
    }
    // Shown again (its tab chosen, its window restored): one replot brings it up to date.
    if (watched == plot_ && stale_ && (event->type() == QEvent::Show || event->type() == QEvent::Paint)) {
        stale_ = false;
        wholeReplot_ = false;
        seriesChange_ = SeriesChange::None;
        plot_->replot(QCustomPlot::rpQueuedReplot);
    }
    return QWidget::eventFilter(watched, event);
}

void ChannelChart::scheduleReplot() {
    wholeReplot_ = true;
    scheduleSeriesReplot();
}

void ChannelChart::scheduleSeriesReplot() {
    // No timer runs for a hidden chart, where nine would each start and fire one every second.
    if (putOffWhileHidden())
        return;
    if (!replotTimer_.isActive())
        replotTimer_.start();
}

} // namespace vora
