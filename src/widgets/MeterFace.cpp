/*
 * Works out where an analog meter draws each part for a given widget size, value range and
 * caption. The face is the widget inset by 3 pixels, and the pivot sits 12 pixels plus one radius
 * below its top. Five labels are placed with pointAt at 70% of the radius. The caption box is then
 * narrowed until it clears every label its band overlaps, and the caption is elided to fit.
 */
#include "widgets/MeterFace.h"

#include <QFontMetricsF>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace vora {

QPointF MeterFace::pointAt(double fraction, double distance) const {
    // The angle falls as fraction rises. Fraction 0.5 gives 150 - 60 = 90 degrees, straight above
    // the pivot; y is subtracted because screen y grows downward.
    const double a = qDegreesToRadians(startDegrees - spanDegrees * fraction);
    return {pivot.x() + distance * std::cos(a), pivot.y() - distance * std::sin(a)};
}

MeterFace meterFace(QSizeF size, const QFont& font, int minimum, int maximum, const QString& caption) {
    MeterFace f;
    f.face = QRectF(QPointF(0, 0), size).adjusted(3, 3, -3, -3);
    // Example: a 200 by 100 face gives min(84, 72) = 72. The floor of 1 keeps the radius positive
    // on tiny widgets.
    f.radius = std::max(1.0, std::min(f.face.width() * 0.42, f.face.height() * 0.72));
    f.pivot = QPointF(f.face.center().x(), f.face.top() + 12 + f.radius);

    f.labelFont = font;
    f.labelFont.setPixelSize(std::max(9, int(f.radius / 9)));
    const QFontMetricsF labelMetrics(f.labelFont);
    for (int i = 0; i <= 4; ++i) {
        const double fraction = i / 4.0;
        // The range is taken in double before subtracting, so it cannot overflow int. With 0 to
        // 250, the second mark is 62.5, shown as 63.
        const QString text = QString::number(qRound(minimum + (double(maximum) - minimum) * fraction));
        const QPointF at = f.pointAt(fraction, f.radius * 0.70);
        const double w = labelMetrics.horizontalAdvance(text);
        const double h = labelMetrics.height();
        f.labels.append({QRectF(at.x() - w / 2, at.y() - h / 2, w, h), text});
    }

    f.captionFont = font;
    f.captionFont.setPixelSize(std::max(10, int(f.radius / 7.5)));
    f.captionFont.setBold(true);
    const QFontMetricsF captionMetrics(f.captionFont);
    const double top = f.pivot.y() - f.radius * 0.42;
    const double height = std::max(f.radius * 0.22, captionMetrics.height());
    // The caption is centred on the pivot and stays clear of every number its band meets.
    const double gap = 4;
    double half = f.face.width() / 2 - gap;
    for (const MeterFace::Label& label : f.labels) {
        if (label.box.bottom() <= top || label.box.top() >= top + height)
            continue;
        // Measures the space between the pivot and the label's edge that faces the pivot, on
        // whichever side the label lies.
        const double clear = label.box.center().x() < f.pivot.x() ? f.pivot.x() - label.box.right()
                                                                  : label.box.left() - f.pivot.x();
        half = std::min(half, clear - gap);
    }
    // Labels reaching past the pivot make half negative; the clamp leaves an empty box instead.
    half = std::max(0.0, half);
    f.captionBox = QRectF(f.pivot.x() - half, top, 2 * half, height);
    f.caption = captionMetrics.elidedText(caption, Qt::ElideRight, f.captionBox.width());
    f.captionElided = f.caption != caption;
    return f;
}

} // namespace vora
