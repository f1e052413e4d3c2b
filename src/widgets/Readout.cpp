#include "widgets/Readout.h"

#include "widgets/RepaintLimiter.h"

#include <QPainter>

namespace vora {

Readout::Readout(const QString& text, QWidget* parent)
    : QFrame(parent)
    , text_(text)
    , repaint_(new RepaintLimiter(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void Readout::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    repaint_->request();
    emit textChanged(text_);
}

QSize Readout::sizeHint() const {
    const QFontMetrics m(font());
    return {m.horizontalAdvance(QStringLiteral("00000,0")) + 2 * frameWidth() + 8,
            m.height() + 2 * frameWidth() + 4};
}

void Readout::paintEvent(QPaintEvent* event) {
    repaint_->painted();
    QPainter p(this);
    p.fillRect(contentsRect(), palette().color(QPalette::Base));
    p.setPen(palette().color(QPalette::Text));
    p.drawText(contentsRect().adjusted(3, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text_);
    p.end();
    QFrame::paintEvent(event);
}

} // namespace vora
