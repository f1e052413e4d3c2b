/*
 * Draws a one-line label whose text is cut at the right, with an ellipsis, to the width of its
 * contents rectangle, while text() still returns the full text. shownText() serves both painting
 * and the elision test, so the tooltip with the full text appears only when the drawn text differs
 * from text().
 */
#include "widgets/ElidingLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace vora {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // An Ignored horizontal policy lets a layout squeeze the label below its size hint, which is
    // what makes elision happen at all.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString ElidingLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize ElidingLabel::sizeHint() const {
    const QFontMetrics fm = fontMetrics();
    const int wanted = fm.horizontalAdvance(text()) + 2 * margin() + 2;
    // The text's advance plus margins and two pixels, capped at kPreferredChars average
    // characters. For example, a 300-pixel text in a font whose average character is 7 pixels asks
    // for 112.
    return {std::min(wanted, fm.averageCharWidth() * kPreferredChars), QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const {
    const QFontMetrics fm = fontMetrics();
    // One character and an ellipsis is the narrowest width that still shows something.
    return {fm.horizontalAdvance(QStringLiteral("M…")), QLabel::minimumSizeHint().height()};
}

bool ElidingLabel::event(QEvent* event) {
    // Only an elided label gets this tooltip; otherwise QLabel handles the event as usual,
    // including any tooltip set on it.
    if (event->type() == QEvent::ToolTip && isElided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

void ElidingLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

} // namespace vora
