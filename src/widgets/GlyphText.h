#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRect>
#include <QStringView>

#include <array>
#include <cstdint>

class QPainter;

namespace vora {

// Draws short plain texts (a read-out's number, a log cell) from glyphs looked up once per
// character. The general text path shapes and lays out every new text, which for numbers that
// change every second costs more than the drawing itself. Only characters up to U+00FF that the
// font itself holds take this road; any other text is left to the caller's usual drawing.
class GlyphText {
public:
    explicit GlyphText(const QFont& font = QFont());

    // Draws in `font` from now on; the kept glyphs are looked up again only when it differs.
    void setFont(const QFont& font);
    // Lays the text out from the kept glyphs; false when a character cannot take this road.
    bool prepare(QStringView text);
    // The prepared text's advance.
    qreal width() const { return width_; }
    // The height of a line of the font.
    qreal height() const { return raw_.ascent() + raw_.descent(); }
    // The baseline of a line of the font centred in `area` from top to bottom.
    qreal baselineCentredIn(const QRect& area) const {
        return area.top() + (area.height() - height()) / 2 + raw_.ascent();
    }
    // Draws the prepared text with its left end at x on the baseline y, in the painter's pen.
    void draw(QPainter& painter, QPointF baselineLeft);

private:
    enum class Known : std::uint8_t { Unknown, Held, Missing };
    QFont font_;
    QRawFont raw_;
    std::array<quint32, 256> glyph_{};
    std::array<qreal, 256> advance_{};
    std::array<Known, 256> known_{};
    QList<quint32> indexes_;
    QList<QPointF> positions_;
    QGlyphRun run_;
    qreal width_ = 0;
};

} // namespace vora
