#pragma once

#include "widgets/GlyphText.h"

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace vora {

// Paints the log table's cells: one line of plain text, left-aligned and vertically centred,
// elided on the right when the column is narrower, on the row's base or alternate colour (the
// highlight when selected), with the focus frame of the current cell. The standard delegate lays
// each cell's text out three times and walks the style for every cell; this one lays a text out
// once and keeps the layouts of recent texts (dates, repeated readings) for the next paint.
class LogCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LogCellDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // How many texts were laid out (each new text once), for tests.
    qint64 layouts() const { return layouts_; }

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    static constexpr int kKeptLayouts = 4096;
    mutable QHash<QString, QStaticText> kept_;
    mutable QFont keptFont_;
    mutable qint64 layouts_ = 0;
    mutable GlyphText glyphs_; // plain texts (numbers, dates, times) drawn from kept glyphs
};

} // namespace vora
