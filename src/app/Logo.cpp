/*
 * Paints the logo into the largest square centred in the given area: a sky-coloured disc, a sun
 * with rays, and a solar panel clipped to the disc, with the name on top. All sizes are fractions
 * of the square's side, so the drawing scales with the area. The painter's state is saved and
 * restored around the drawing.
 */
#include "app/Logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace vora {

void drawLogo(QPainter& p, const QRectF& area) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // For an area of 200 by 100, s is 100 and r is the square from (50, 0) to (150, 100).
    const double s = std::min(area.width(), area.height());
    const QRectF r(area.center().x() - s / 2, area.center().y() - s / 2, s, s);

    // Sky disc.
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0, QColor(40, 110, 200));
    sky.setColorAt(1, QColor(150, 205, 255));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawEllipse(r);

    // Sun with rays.
    const QPointF sun(r.center().x(), r.top() + s * 0.38);
    p.setPen(QPen(QColor(255, 200, 0), s * 0.025, Qt::SolidLine, Qt::RoundCap));
    // Twelve rays at 30° steps run from 0.15s to 0.22s out, leaving a 0.03s gap outside the sun's
    // 0.12s radius.
    for (int i = 0; i < 12; ++i) {
        const double a = qDegreesToRadians(i * 30.0);
        p.drawLine(sun + QPointF(std::cos(a), std::sin(a)) * s * 0.15,
                   sun + QPointF(std::cos(a), std::sin(a)) * s * 0.22);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 215, 0));
    p.drawEllipse(sun, s * 0.12, s * 0.12);

    // Solar panel in perspective, clipped to the disc.
    QPainterPath disc;
    disc.addEllipse(r);
    // The panel's bottom corners lie outside the disc, so without the clip they would poke out
    // past its edge.
    p.setClipPath(disc);
    QPolygonF panel;
    // The top edge is narrower than the bottom one, which gives the perspective.
    panel << QPointF(r.left() + s * 0.18, r.top() + s * 0.62)
          << QPointF(r.right() - s * 0.18, r.top() + s * 0.62)
          << QPointF(r.right() - s * 0.05, r.bottom() - s * 0.08)
          << QPointF(r.left() + s * 0.05, r.bottom() - s * 0.08);
    p.setBrush(QColor(20, 40, 90));
    p.setPen(QPen(QColor(220, 220, 230), s * 0.012));
    p.drawPolygon(panel);
    p.setPen(QPen(QColor(120, 150, 210), s * 0.006));
    // Three dividers at quarters of the top and bottom edges make four columns.
    for (int i = 1; i < 4; ++i) {
        const double f = i / 4.0;
        p.drawLine(panel[0] + (panel[1] - panel[0]) * f, panel[3] + (panel[2] - panel[3]) * f);
    }
    // Two dividers at thirds of the side edges make three rows.
    for (int i = 1; i < 3; ++i) {
        const double f = i / 3.0;
        p.drawLine(panel[0] + (panel[3] - panel[0]) * f, panel[1] + (panel[2] - panel[1]) * f);
    }
    p.setClipping(false);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    // A very small logo would give a pixel size of 0, which a font does not accept, so it is at
    // least 1.
    f.setPixelSize(std::max(1, int(s * 0.16)));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left(), r.top() + s * 0.04, s, s * 0.2), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("VORA"));
    p.restore();
}

QPixmap logoPixmap(int size) {
    QPixmap pixmap(size, size);
    // The pixmap is transparent first, so the corners outside the disc stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    drawLogo(p, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace vora
