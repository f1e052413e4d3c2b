/*
 * Paints each log cell's single line of text itself, with its own caches. It fills the background
 * from the selection and alternate-row state, then draws the text from GlyphText's kept glyphs
 * when it fits, or else from a cached QStaticText layout, elided when too wide, and finally the
 * focus frame. laidOut keeps prepared layouts keyed by text for a single font. The mutable caches
 * let the const paint reuse work from earlier paints.
 */
#include "recording/ui/LogCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace vora {

LogCellDelegate::LogCellDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// The hash holds layouts for one font only. A font change, or reaching kKeptLayouts (4096)
// entries, empties it whole, so it never holds more than 4096 layouts and never hands back a
// layout prepared with another font.
const QStaticText& LogCellDelegate::laidOut(const QString& text, const QFont& font) const {
    if (font != keptFont_ || kept_.size() >= kKeptLayouts) {
        kept_.clear();
        keptFont_ = font;
    }
    auto it = kept_.find(text);
    if (it == kept_.end()) {
        // Plain text keeps markup-like cell text literal; prepare with the identity transform and
        // the font does the layout once, so each later drawStaticText reuses it.
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        // Counts only texts laid out anew; a text found in kept_ leaves the count as it was, which
        // is what tests read through layouts().
        ++layouts_;
        it = kept_.insert(text, laid);
    }
    // The reference points into kept_, and a later call may clear or grow the hash, so callers
    // read it before calling laidOut again.
    return *it;
}

void LogCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    // A disabled cell takes the Disabled group before its window's activity is looked at; the
    // chosen group colours both the background and the text.
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    if (selected)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    else if (option.features & QStyleOptionViewItem::Alternate)
        painter->fillRect(option.rect, option.palette.brush(group, QPalette::AlternateBase));

    // Empty cells skip the font, pen and layout work and get only their background and focus
    // frame.
    if (!text.isEmpty()) {
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // If the metric is 2, the margin is 3 px on each side, so a 112 px cell leaves 106 px of
        // room for the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        glyphs_.setFont(option.font);
        // The glyph path is taken only when prepare succeeds and the prepared width fits the room;
        // every other text, including one that must be elided, goes through the cached layouts.
        if (glyphs_.prepare(text) && glyphs_.width() <= room.width()) {
            // A plain text that fits, drawn from kept glyphs: no layout for each new number.
            glyphs_.draw(*painter, QPointF(room.left(), glyphs_.baselineCentredIn(room)));
        } else {
            const QStaticText& laid = laidOut(text, option.font);
            const QSizeF size = laid.size();
            // Centred vertically: for a room 22 px high and a layout 16 px high, the text starts 3
            // px below the room's top.
            const QPointF at(room.left(), room.top() + (room.height() - size.height()) / 2);
            if (size.width() <= room.width()) {
                painter->drawStaticText(at, laid);
            } else {
                // Too wide for the column: cut with an ellipsis, as the standard delegate does.
                const QString cut = option.fontMetrics.elidedText(text, Qt::ElideRight, room.width());
                // The elided string is laid out and cached under its own text, so the same cut at
                // the same column width is laid out only once.
                painter->drawStaticText(at, laidOut(cut, option.font));
            }
        }
        painter->restore();
    }

    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies the base option's state, palette, rect and widget fields into the focus option;
        // the flag added on the next lines asks the style for the frame even without a recent
        // keyboard move.
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect;
        focus.state |= QStyle::State_KeyboardFocusChange;
        // Passing the colour behind the frame lets the style pick a frame colour that shows
        // against the highlight or the window.
        focus.backgroundColor =
            option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        const QWidget* widget = option.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

} // namespace vora
