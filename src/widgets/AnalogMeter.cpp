#include "widgets/AnalogMeter.h"

#include "platform/VoraError.h"
#include "widgets/RepaintLimiter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace vora {

namespace {
const QString kOutOfRange = QStringLiteral("Value out of range.");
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
    update();
}

void AnalogMeter::setPosition(int value) {
    const int clamped = std::clamp(value, min_, max_);
    if (clamped == position_)
        return;
    position_ = clamped;
    repaint_->request();
}

void AnalogMeter::setCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

void AnalogMeter::paintEvent(QPaintEvent*) {
    repaint_->painted();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect().adjusted(3, 3, -3, -3);
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(QColor(250, 248, 235));
    p.drawRoundedRect(r, 8, 8);

    // Dial: a 120 degree arc around a pivot low in the face.
    const double span = 120.0;
    const double start = 90.0 + span / 2.0;
    const double radius = std::min(r.width() * 0.42, r.height() * 0.72);
    const QPointF pivot(r.center().x(), r.top() + 12 + radius);
    const QRectF arcRect(pivot.x() - radius, pivot.y() - radius, radius * 2, radius * 2);
    auto angleOf = [&](double fraction) { return qDegreesToRadians(start - span * fraction); };
    auto pointAt = [&](double fraction, double rad) {
        const double a = angleOf(fraction);
        return QPointF(pivot.x() + rad * std::cos(a), pivot.y() - rad * std::sin(a));
    };

    // Coloured bands along the scale: normal, high, top.
    const struct {
        double from, to;
        QColor color;
    } bands[] = {
        {0.0, 0.6, QColor(80, 170, 80)}, {0.6, 0.85, QColor(230, 180, 40)}, {0.85, 1.0, QColor(210, 40, 40)}};
    for (const auto& band : bands) {
        p.setPen(QPen(band.color, 5, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(arcRect.adjusted(3, 3, -3, -3), int((start - span * band.to) * 16),
                  int(span * (band.to - band.from) * 16));
    }

    QFont labels = font();
    labels.setPixelSize(std::max(9, int(radius / 9)));
    p.setFont(labels);
    for (int i = 0; i <= 20; ++i) {
        const double f = i / 20.0;
        const bool major = i % 5 == 0;
        p.setPen(QPen(QColor(30, 30, 30), major ? 2 : 1));
        p.drawLine(pointAt(f, radius), pointAt(f, radius * (major ? 0.84 : 0.91)));
        if (major) {
            const double value = min_ + (max_ - min_) * f;
            const QPointF at = pointAt(f, radius * 0.70);
            p.drawText(QRectF(at.x() - 30, at.y() - 9, 60, 18), Qt::AlignCenter,
                       QString::number(qRound(value)));
        }
    }

    QFont captionFont = font();
    captionFont.setPixelSize(std::max(10, int(radius / 7.5)));
    captionFont.setBold(true);
    p.setFont(captionFont);
    p.setPen(QColor(30, 30, 90));
    p.drawText(QRectF(r.left(), pivot.y() - radius * 0.42, r.width(), radius * 0.22), Qt::AlignCenter,
               caption_);

    const double range = std::max(1, max_ - min_);
    const double fraction = std::clamp((position_ - min_) / range, 0.0, 1.0);
    p.setPen(QPen(QColor(180, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, pointAt(fraction, radius * 0.95));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(pivot, 6, 6);
}

} // namespace vora
