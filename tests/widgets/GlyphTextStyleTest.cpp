/*
 * Checks pixel for pixel that GlyphTextStyle draws what its base style draws. Each case paints the
 * same text into two identical canvases: one through drawPlain, with drawItemText when drawPlain
 * declines, and one straight through baseStyle(). The images must be equal, and drawPlain must
 * take the glyph road exactly in the cases marked for it. A second test compares a whole vertical
 * header, a selected bold section included.
 */
#include "widgets/GlyphTextStyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStandardItemModel>

#include <memory>

using namespace vora;

namespace {

struct ItemTextCase {
    const char* what;
    QString text;
    int flags;
    QSize room;
    bool bold;
    bool glyphRoad; // drawn from kept glyphs, not by the style
};

// Both images start from the same grey fill, so pixels no text touches compare equal too.
QImage canvas() {
    QImage image(120, 40, QImage::Format_RGB32);
    image.fill(QColor(0xe0, 0xe0, 0xe0));
    return image;
}

// Item texts the glyphs can show come out on the same pixels as the style draws them; the others
// are left to the style.
TEST(GlyphTextStyle, PlainItemTextsMatchTheStyleAndOthersAreLeftToIt) {
    // Twenty digits do not fit the 30-pixel room of the "wider than its room" case.
    const QString wide = QStringLiteral("12345678901234567890");
    const ItemTextCase cases[] = {
        {"row number", QStringLiteral("3601"), Qt::AlignLeft | Qt::AlignVCenter, {60, 22}, false, true},
        {"bold row number", QStringLiteral("17"), Qt::AlignLeft | Qt::AlignVCenter, {60, 22}, true, true},
        {"no horizontal flag", QStringLiteral("42"), Qt::AlignVCenter, {60, 22}, false, true},
        {"absolute left",
         QStringLiteral("42"),
         Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter,
         {60, 22},
         false,
         true},
        {"odd height", QStringLiteral("99"), Qt::AlignLeft | Qt::AlignVCenter, {60, 23}, false, true},
        {"right-aligned", QStringLiteral("42"), Qt::AlignRight | Qt::AlignVCenter, {60, 22}, false, false},
        {"centred", QStringLiteral("42"), Qt::AlignCenter, {60, 22}, false, false},
        {"top", QStringLiteral("42"), Qt::AlignLeft | Qt::AlignTop, {60, 22}, false, false},
        {"wider than its room", wide, Qt::AlignLeft | Qt::AlignVCenter, {30, 22}, false, false},
        {"lower than the font",
         QStringLiteral("42"),
         Qt::AlignLeft | Qt::AlignVCenter,
         {60, 4},
         false,
         false},
        {"two lines", QStringLiteral("4\n2"), Qt::AlignLeft | Qt::AlignVCenter, {60, 40}, false, false},
        {"another script", QStringLiteral("Ωμ"), Qt::AlignLeft | Qt::AlignVCenter, {60, 22}, false, false},
    };
    GlyphTextStyle style;
    const QPalette palette = QApplication::palette();
    for (const ItemTextCase& c : cases) {
        QFont font;
        font.setBold(c.bold);
        // The room is offset from the canvas origin, so a text placed relative to (0,0) instead of
        // the room would not match.
        const QRect room(QPoint(7, 5), c.room);
        QImage ours = canvas();
        QImage theirs = canvas();
        bool tookGlyphs = false;
        {
            QPainter p(&ours);
            p.setFont(font);
            // Red never appears in the text, because the ButtonText role decides its colour. The
            // check below proves drawPlain puts the red pen back.
            p.setPen(Qt::red); // the text role's colour replaces it
            tookGlyphs = style.drawPlain(p, room, c.flags, palette, c.text, QPalette::ButtonText);
            // When the glyphs cannot show the text, it goes through the style's own drawItemText,
            // and the image must still match.
            if (!tookGlyphs)
                style.drawItemText(&p, room, c.flags, palette, true, c.text, QPalette::ButtonText);
            EXPECT_EQ(p.pen().color(), QColor(Qt::red)) << c.what << ": the painter's pen is restored";
        }
        {
            QPainter p(&theirs);
            p.setFont(font);
            p.setPen(Qt::red);
            style.baseStyle()->drawItemText(&p, room, c.flags, palette, true, c.text, QPalette::ButtonText);
        }
        EXPECT_EQ(tookGlyphs, c.glyphRoad) << c.what;
        // The images must be equal on either road: the glyph road must not move a single pixel.
        EXPECT_EQ(ours, theirs) << c.what;
    }
}

// A header drawn through the style looks as the application style draws it, selected sections
// (bold) included.
TEST(GlyphTextStyle, AHeaderLooksAsTheApplicationStyleDrawsIt) {
    QStandardItemModel model(30, 2);
    QItemSelectionModel selection(&model);
    // Row 3 is selected, and with highlightSections its section is drawn bold, so the bold glyphs
    // are compared too.
    selection.select(model.index(3, 0), QItemSelectionModel::Rows | QItemSelectionModel::Select);
    // A null style leaves the header on the application style, which gives the reference image.
    const auto header = [&](QStyle* style) {
        auto view = std::make_unique<QHeaderView>(Qt::Vertical);
        if (style)
            view->setStyle(style);
        view->setModel(&model);
        view->setSelectionModel(&selection);
        view->setHighlightSections(true);
        view->resize(60, 400);
        return view;
    };
    // `style` is declared before `ours`, so it is destroyed after the header that uses it.
    GlyphTextStyle style;
    const auto ours = header(&style);
    const auto theirs = header(nullptr);
    EXPECT_EQ(ours->grab().toImage(), theirs->grab().toImage());
}

} // namespace
