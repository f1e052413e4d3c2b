#pragma once

#include "widgets/GlyphText.h"

#include <QProxyStyle>

namespace vora {

// The application's style, with the one-line texts it draws for items (a header section's label)
// taken from kept glyphs when they are plain and fit: the general text path lays every new text
// out, which for a row number that is new every second costs more than drawing it. Anything else
// is drawn by the style as usual.
class GlyphTextStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // Draws the text from kept glyphs where they give what the style draws; false, with nothing
    // drawn, where the style has to.
    bool drawPlain(QPainter& painter, const QRect& rect, int flags, const QPalette& pal, const QString& text,
                   QPalette::ColorRole textRole) const;

private:
    mutable GlyphText glyphs_;
};

} // namespace vora
