/*
 * Paints a round lamp filled with a radial gradient: its lighter centre sits up and to the left of
 * the middle, and is lighter still when lit. setLit repaints only when the state actually changes.
 */
#include "widgets/Led.h"

#include <QPainter>
#include <QRadialGradient>

namespace vora {

Led::Led(QWidget* parent, QColor onColor, QColor offColor)
    : QWidget(parent)
    , on_(onColor)
    , off_(offColor) {
    setMinimumSize(14, 14);
}

void Led::setLit(bool lit) {
    if (lit == lit_)
        return;
    lit_ = lit;
    update();
}

void Led::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The diameter leaves a pixel on each side for the outline. For example, a 22x30 widget gets a
    // 20-pixel circle at x 1 and y 5.
    const int d = std::min(width(), height()) - 2;
    const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    const QColor base = lit_ ? on_ : off_;
    QRadialGradient g(r.center() - QPointF(d / 5.0, d / 5.0), d / 1.5);
    g.setColorAt(0, base.lighter(lit_ ? 170 : 130));
    g.setColorAt(1, base);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(g);
    p.drawEllipse(r);
}

} // namespace vora
