/*
 * Checks that GlyphText, once given a font and a text through prepare, reports the same width and
 * draws the same pixels as QPainter's drawText, and that it refuses texts it cannot show. The
 * helper drawn renders a text by either path into a black image with the same pen, font and
 * starting point, so the two images can be compared pixel by pixel.
 */
#include "widgets/GlyphText.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace vora;

namespace {

QImage drawn(const QFont& font, const QString& text, bool throughGlyphs) {
    QImage image(160, 40, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(QColor(0x30, 0xff, 0x30));
    p.setFont(font);
    const QFontMetricsF metrics(font);
    if (throughGlyphs) {
        GlyphText glyphs(font);
        EXPECT_TRUE(glyphs.prepare(text));
        // The baseline sits at 4 plus the ascent, so the text's top starts 4 pixels down; both
        // branches share this point, or every pixel comparison would differ.
        glyphs.draw(p, QPointF(4, 4 + metrics.ascent()));
    } else {
        p.drawText(QPointF(4, 4 + metrics.ascent()), text);
    }
    return image;
}

// Texts of plain characters come out as the general text path draws them, as wide and on the
// same pixels; texts the kept glyphs cannot show are refused, so the caller draws them as usual.
TEST(GlyphText, PlainTextsMatchTheGeneralPathAndOthersAreRefused) {
    QFont bold;
    bold.setBold(true);
    for (const QFont& font : {QFont(), bold}) {
        for (const char* utf8 : {"0", "1234,5", "-12.75", "13.12.2026 10:15:42", "°C 99%"}) {
            const QString text = QString::fromUtf8(utf8);
            GlyphText glyphs(font);
            ASSERT_TRUE(glyphs.prepare(text)) << utf8;
            // The width may stray from the general path's advance by at most half a pixel.
            EXPECT_NEAR(glyphs.width(), QFontMetricsF(font).horizontalAdvance(text), 0.5) << utf8;
            const QImage ours = drawn(font, text, true);
            const QImage general = drawn(font, text, false);
            int differing = 0;
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x)
                    differing += ours.pixel(x, y) != general.pixel(x, y);
            EXPECT_EQ(differing, 0) << utf8;
        }
        GlyphText glyphs(font);
        // One object is reused: after the refused texts, an empty text must still prepare and
        // leave a width of 0.
        for (const QString& text : {u"5 Ω"_qs, u"x\ty"_qs, u"∞"_qs})
            EXPECT_FALSE(glyphs.prepare(text)) << text.toStdString();
        EXPECT_TRUE(glyphs.prepare(u"")) << "nothing to draw is fine";
        EXPECT_EQ(glyphs.width(), 0);
    }
}

} // namespace
