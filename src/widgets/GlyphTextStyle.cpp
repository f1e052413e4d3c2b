#include "widgets/GlyphTextStyle.h"

#include <QPainter>

namespace vora {

void GlyphTextStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                                  bool enabled, const QString& text, QPalette::ColorRole textRole) const {
    // A disabled text is etched or dithered by the style; a text role tells which brush to use.
    if (!painter || !enabled || textRole == QPalette::NoRole ||
        !drawPlain(*painter, rect, flags, pal, text, textRole))
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
}

bool GlyphTextStyle::drawPlain(QPainter& painter, const QRect& rect, int flags, const QPalette& pal,
                               const QString& text, QPalette::ColorRole textRole) const {
    // One line, centred from top to bottom, placed from its left end (the general path places a
    // right-aligned or centred line by a width it measures its own way), on a painter that does
    // not turn it right to left (plain characters read left to right), in a plain colour.
    constexpr int kHandled = Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute;
    if ((flags & ~kHandled) != 0 || !(flags & Qt::AlignVCenter) ||
        painter.layoutDirection() == Qt::RightToLeft)
        return false;
    const QBrush& brush = pal.brush(textRole);
    if (brush.style() != Qt::SolidPattern || text.isEmpty())
        return false;
    glyphs_.setFont(painter.font());
    if (!glyphs_.prepare(text) || glyphs_.width() > rect.width() || glyphs_.height() > rect.height())
        return false; // the general path clips a text larger than its rectangle
    const QPen saved = painter.pen();
    painter.setPen(QPen(brush, saved.widthF()));
    glyphs_.draw(painter, QPointF(rect.left(), glyphs_.baselineCentredIn(rect)));
    painter.setPen(saved);
    return true;
}

} // namespace vora
