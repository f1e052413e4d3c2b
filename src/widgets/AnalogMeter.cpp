#include "widgets/AnalogMeter.h"

#include "platform/VoraError.h"
#include "widgets/RepaintLimiter.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vora {

namespace {
const QString kOutOfRange = QStringLiteral("Value out of range.");
constexpr double kPivotRadius = 6;
} // namespace

AnalogMeter::AnalogMeter(QWidget* parent, int minimum, int maximum)
    : QWidget(parent)
    , min_(minimum)
    , max_(maximum)
    , position_(minimum)
    , repaint_(new RepaintLimiter(this)) {
    setMinimumSize(160, 110);
}

void AnalogMeter::setMinimum(int value) {
    setRange(value, max_);
}

void AnalogMeter::setMaximum(int value) {
    if (value < min_)
        throw VoraError(kOutOfRange);
    setRange(min_, value);
}

void AnalogMeter::setRange(int minimum, int maximum) {
    if (minimum > maximum)
        throw VoraError(kOutOfRange);
    if (minimum == min_ && maximum == max_)
        return;
    min_ = minimum;
    max_ = maximum;
    position_ = std::clamp(position_, min_, max_);
    faceChanged();
}

void AnalogMeter::setPosition(int value) {
    const int clamped = std::clamp(value, min_, max_);
    if (clamped == position_)
        return;
    // Only where the needle was and where it is now need painting.
    const QRect before = needleBounds(position_);
    position_ = clamped;
    repaint_->request(before | needleBounds(position_));
}

void AnalogMeter::setCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    faceChanged();
}

void AnalogMeter::setAlarmMark(bool marked) {
    if (marked == alarmMark_)
        return;
    alarmMark_ = marked;
    update();
}

MeterFace AnalogMeter::face() const {
    return cachedFace();
}

const MeterFace& AnalogMeter::cachedFace() const {
    if (!face_)
        face_ = meterFace(size(), font(), min_, max_, caption_);
    return *face_;
}

void AnalogMeter::faceChanged() {
    face_.reset();
    dial_ = QPixmap();
    update();
}

void AnalogMeter::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        faceChanged();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void AnalogMeter::resizeEvent(QResizeEvent* event) {
    faceChanged();
    QWidget::resizeEvent(event);
}

QLineF AnalogMeter::needle(int position) const {
    const MeterFace& f = cachedFace();
    const double range = std::max(1.0, double(max_) - min_);
    const double fraction = std::clamp((double(position) - min_) / range, 0.0, 1.0);
    const QPointF tip = f.pointAt(fraction, f.radius * 0.95);
    // The needle starts at the rim of the pivot's disc, which the dial holds: a move paints
    // the line alone, not the disc over it again.
    const double length = std::hypot(tip.x() - f.pivot.x(), tip.y() - f.pivot.y());
    if (length <= kPivotRadius)
        return {f.pivot, tip};
    const double inset = (kPivotRadius - 1) / length; // under the disc's antialiased edge
    return {f.pivot + (tip - f.pivot) * inset, tip};
}

QRect AnalogMeter::needleBounds(int position) const {
    const QLineF line = needle(position);
    // Room for the pen's width, its square ends and the antialiased edge.
    return QRectF(line.p1(), line.p2()).normalized().adjusted(-3, -3, 3, 3).toAlignedRect();
}

bool AnalogMeter::event(QEvent* event) {
    // A caption cut short shows in full in the tooltip, above the meter's own hint.
    if (event->type() == QEvent::ToolTip) {
        const MeterFace f = face();
        if (f.captionElided) {
            const QString tip = toolTip().isEmpty() ? caption_ : caption_ + QLatin1Char('\n') + toolTip();
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
            return true;
        }
    }
    return QWidget::event(event);
}

void AnalogMeter::drawDial(qreal pixelRatio) {
    const MeterFace& f = cachedFace();
    dial_ = QPixmap((QSizeF(size()) * pixelRatio).toSize());
    dial_.setDevicePixelRatio(pixelRatio);
    // A meter that fills its background carries it in the picture: each paint is then one opaque
    // copy, where Qt would fill the background and blend a transparent picture over it.
    const QBrush& background = palette().brush(backgroundRole());
    const bool opaque =
        autoFillBackground() && background.style() == Qt::SolidPattern && background.isOpaque();
    dial_.fill(opaque ? background.color() : QColor(Qt::transparent));
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    QPainter p(&dial_);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(250, 248, 235));
    p.drawRoundedRect(f.face, 8, 8);

    const QRectF arcRect(f.pivot.x() - f.radius, f.pivot.y() - f.radius, f.radius * 2, f.radius * 2);
    // Coloured bands along the scale: normal, high, top.
    const struct {
        double from, to;
        QColor color;
    } bands[] = {
        {0.0, 0.6, QColor(80, 170, 80)}, {0.6, 0.85, QColor(230, 180, 40)}, {0.85, 1.0, QColor(210, 40, 40)}};
    for (const auto& band : bands) {
        p.setPen(QPen(band.color, 5, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(arcRect.adjusted(3, 3, -3, -3), int((f.startDegrees - f.spanDegrees * band.to) * 16),
                  int(f.spanDegrees * (band.to - band.from) * 16));
    }

    for (int i = 0; i <= 20; ++i) {
        const double fraction = i / 20.0;
        const bool major = i % 5 == 0;
        p.setPen(QPen(QColor(30, 30, 30), major ? 2 : 1));
        p.drawLine(f.pointAt(fraction, f.radius), f.pointAt(fraction, f.radius * (major ? 0.84 : 0.91)));
    }
    p.setFont(f.labelFont);
    for (const MeterFace::Label& label : f.labels)
        p.drawText(label.box, Qt::AlignCenter | Qt::TextDontClip, label.text);

    p.setFont(f.captionFont);
    p.setPen(QColor(30, 30, 90));
    p.drawText(f.captionBox, Qt::AlignCenter, f.caption);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(f.pivot, kPivotRadius, kPivotRadius);
}

void AnalogMeter::paintEvent(QPaintEvent* event) {
    repaint_->painted();
    const qreal pixelRatio = devicePixelRatioF();
    if (dial_.isNull() || dial_.devicePixelRatio() != pixelRatio)
        drawDial(pixelRatio);
    QPainter p(this);
    const QLineF line = needle(position_);
    const QRegion& region = event->region();
    if (region.rectCount() <= 1) {
        paintDialAndNeedle(p, line);
        return;
    }
    // The read-out in the corner cuts a needle's part into several rectangles. Qt's raster
    // engine fills a picture clipped to such a region line by line, handing the lines to helper
    // threads (a wake-up of each for a few hundred pixels); clipped to one rectangle at a time
    // it blends the picture at once.
    for (const QRect& part : region) {
        p.save();
        p.setClipRect(part);
        paintDialAndNeedle(p, line);
        p.restore();
    }
}

void AnalogMeter::paintDialAndNeedle(QPainter& p, const QLineF& line) const {
    p.drawPixmap(0, 0, dial_);

    const MeterFace& f = cachedFace();
    p.setRenderHint(QPainter::Antialiasing);
    // Square ends: a round cap makes the stroker build arcs, four times the cost of the whole
    // needle, for a tip 2.5 pixels wide (the other end meets the pivot's disc).
    p.setPen(QPen(QColor(180, 0, 0), 2.5, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(line);
    if (alarmMark_)
        paintAlarmMark(p, f.face);
}

void AnalogMeter::paintAlarmMark(QPainter& p, const QRectF& face) const {
    p.setPen(QPen(QColor(220, 0, 0), 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(face.adjusted(2, 2, -2, -2), 8, 8);
}

} // namespace vora
