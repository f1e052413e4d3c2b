#include "widgets/AnalogMeter.h"

#include "platform/VoraError.h"
#include "widgets/RepaintLimiter.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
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

MeterFace AnalogMeter::face() const {
    return meterFace(size(), font(), min_, max_, caption_);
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

void AnalogMeter::paintEvent(QPaintEvent*) {
    repaint_->painted();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MeterFace f = face();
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

    const double range = std::max(1.0, double(max_) - min_);
    const double fraction = std::clamp((double(position_) - min_) / range, 0.0, 1.0);
    p.setPen(QPen(QColor(180, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(f.pivot, f.pointAt(fraction, f.radius * 0.95));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(f.pivot, 6, 6);
}

} // namespace vora
