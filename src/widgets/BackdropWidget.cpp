/*
 * Fills the whole widget with the backdrop colour, then paints as usual; only a changed colour
 * schedules a repaint.
 */
#include "widgets/BackdropWidget.h"

#include <QPainter>

namespace vora {

void BackdropWidget::setBackdrop(const QColor& color) {
    if (color == backdrop_)
        return;
    backdrop_ = color;
    update();
}

void BackdropWidget::paintEvent(QPaintEvent* event) {
    // An invalid colour, the default, skips the fill and leaves the usual background.
    if (backdrop_.isValid()) {
        QPainter p(this);
        p.fillRect(rect(), backdrop_);
    }
    QWidget::paintEvent(event);
}

} // namespace vora
