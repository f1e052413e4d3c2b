#include "widgets/AnalogMeter.h"

#include "platform/VoraError.h"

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
    , position_(minimum) {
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
    update();
}

void AnalogMeter::setCaption(const QString& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

void AnalogMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect().adjusted(4, 4, -4, -4);
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.setBrush(QColor(250, 248, 235));
    p.drawRoundedRect(r, 8, 8);

    // Dial: a 100 degree arc centred on the vertical, pivot near the bottom.
    const QPointF pivot(r.center().x(), r.bottom() - r.height() * 0.12);
    const double radius = std::min(r.width() * 0.46, r.height() * 0.78);
    const double span = 100.0;
    const double start = 90.0 + span / 2.0;
    auto angleOf = [&](double fraction) { return qDegreesToRadians(start - span * fraction); };
    auto pointAt = [&](double fraction, double rad) {
        const double a = angleOf(fraction);
        return QPointF(pivot.x() + rad * std::cos(a), pivot.y() - rad * std::sin(a));
    };

    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    const double range = std::max(1, max_ - min_);
    for (int i = 0; i <= 10; ++i) {
        const double f = i / 10.0;
        const bool major = i % 5 == 0;
        p.setPen(QPen(Qt::black, major ? 2 : 1));
        p.drawLine(pointAt(f, radius), pointAt(f, radius * (major ? 0.86 : 0.92)));
        if (major) {
            const int label = qRound(min_ + (max_ - min_) * f);
            const QPointF at = pointAt(f, radius * 0.74);
            p.drawText(QRectF(at.x() - 30, at.y() - 8, 60, 16), Qt::AlignCenter, QString::number(label));
        }
    }
    // Red zone on the last tenth of the scale.
    QPainterPath zone;
    p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::FlatCap));
    const QRectF arcRect(pivot.x() - radius, pivot.y() - radius, radius * 2, radius * 2);
    p.drawArc(arcRect, int((start - span) * 16), int(span * 0.1 * 16));

    QFont captionFont = font();
    captionFont.setPixelSize(14);
    captionFont.setBold(true);
    p.setFont(captionFont);
    p.setPen(QColor(30, 30, 90));
    p.drawText(QRectF(r.left(), pivot.y() - radius * 0.45, r.width(), 20), Qt::AlignCenter, caption_);

    const double fraction = (position_ - min_) / range;
    p.setPen(QPen(QColor(180, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(pivot, pointAt(std::clamp(fraction, 0.0, 1.0), radius * 0.95));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(pivot, 5, 5);
}

} // namespace vora
