#include "widgets/GlyphText.h"

#include <QPainter>

namespace vora {

GlyphText::GlyphText(const QFont& font)
    : font_(font)
    , raw_(QRawFont::fromFont(font)) {
    run_.setRawFont(raw_);
}

void GlyphText::setFont(const QFont& font) {
    if (font != font_)
        *this = GlyphText(font);
}

bool GlyphText::prepare(QStringView text) {
    indexes_.clear();
    positions_.clear();
    width_ = 0;
    if (!raw_.isValid())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0xff || u < 0x20)
            return false;
        if (known_[u] == Known::Unknown) {
            const QList<quint32> found = raw_.glyphIndexesForString(QString(c));
            const bool held = found.size() == 1 && found.front() != 0; // 0: the font lacks it
            known_[u] = held ? Known::Held : Known::Missing;
            if (held) {
                glyph_[u] = found.front();
                advance_[u] = raw_.advancesForGlyphIndexes(found).value(0).x();
            }
        }
        if (known_[u] == Known::Missing)
            return false;
        indexes_.append(glyph_[u]);
        positions_.append(QPointF(width_, 0));
        width_ += advance_[u];
    }
    return true;
}

void GlyphText::draw(QPainter& painter, QPointF baselineLeft) {
    if (indexes_.isEmpty())
        return;
    run_.setGlyphIndexes(indexes_);
    run_.setPositions(positions_);
    painter.drawGlyphRun(baselineLeft, run_);
    // Let go of the lists, so that the next prepare() refills them where they are instead of
    // copying them away from the run first.
    run_.setGlyphIndexes({});
    run_.setPositions({});
}

} // namespace vora
