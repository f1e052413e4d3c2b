#include "recording/ui/LogGrid.h"

#include "recording/ui/LogCellDelegate.h"
#include "widgets/GlyphTextStyle.h"
#include "widgets/SteadyScrollBar.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace vora {

namespace {

// The row numbers beside the table. Qt's header measures a sample of some two hundred numbers
// every time rows are added, which costs a recording tick that grows the table far more than the
// tick itself; the widest number is the last one, so that one is measured, and only when the
// count of its digits changes. The numbers are drawn from kept glyphs: a new row's number is
// painted every second while the table follows.
class RowNumbers final : public QHeaderView {
public:
    explicit RowNumbers(QWidget* parent)
        : QHeaderView(Qt::Vertical, parent) {
        auto* style = new GlyphTextStyle;
        style->setParent(this); // the widget only watches its style
        setStyle(style);
    }

    QSize sizeHint() const override {
        const int last = count() - 1;
        const int digits = static_cast<int>(QString::number(std::max(last, 0)).size());
        if (digits != measuredDigits_ || !measured_.isValid()) {
            measured_ = last >= 0 ? sectionSizeFromContents(last) : QHeaderView::sizeHint();
            measuredDigits_ = digits;
        }
        return measured_;
    }

protected:
    void changeEvent(QEvent* event) override {
        measured_ = QSize(); // a new font or style measures again
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize measured_;
    mutable int measuredDigits_ = -1;
};

} // namespace

LogGrid::LogGrid(LogTableModel& model, QWidget* parent)
    : QTableView(parent)
    , model_(model) {
    SteadyScrollBar::install(*this);
    setVerticalHeader(new RowNumbers(this));
    setModel(&model_);
    setItemDelegate(new LogCellDelegate(this));
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    verticalHeader()->setDefaultSectionSize(22);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    hideHeaderRow();
    connect(&model_, &QAbstractItemModel::modelReset, this, &LogGrid::hideHeaderRow);
    // Any scroll decides anew: the view follows while the newest row stays in sight.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { following_ = newestRow_ <= 0 || isRowInView(newestRow_); });
}

bool LogGrid::isRowInView(int row) const {
    const int top = rowViewportPosition(row);
    return top >= 0 && top + rowHeight(row) <= viewport()->height();
}

void LogGrid::followRow(int row) {
    if (row <= newestRow_ || row >= model_.gridRowCount())
        return;
    newestRow_ = row;
    // A hidden table is brought to its newest row when it is shown; measuring rows of a table
    // that just grew would cost a walk over all of them.
    if (!isVisible())
        return;
    if (following_ && !isRowInView(row)) {
        // Only the vertical position follows; the columns in view stay.
        const int across = horizontalScrollBar()->value();
        scrollTo(model_.index(row, 0), QAbstractItemView::PositionAtBottom);
        horizontalScrollBar()->setValue(across);
    }
}

void LogGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (following_ && newestRow_ > 0 && newestRow_ < model_.gridRowCount())
        scrollTo(model_.index(newestRow_, 0), QAbstractItemView::PositionAtBottom);
}

void LogGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                          const QList<int>& roles) {
    QTableView::dataChanged(topLeft, bottomRight, roles);
    // A recorded row's cells change one by one: the row is painted across the whole view, so that
    // what is painted stays one rectangle (with the row the following scroll uncovers) rather
    // than a region of cells, which the raster engine clips line by line.
    if (topLeft != bottomRight || !topLeft.isValid() || !isVisible())
        return;
    const QRect cell = visualRect(topLeft);
    if (cell.isValid())
        viewport()->update(QRect(0, cell.top(), viewport()->width(), cell.height()));
}

void LogGrid::restartFollowing() {
    newestRow_ = 0;
    following_ = true;
    scrollToTop();
}

void LogGrid::hideHeaderRow() {
    // Row 0 is shown as the column headers. It is folded to no height rather than hidden: a
    // hidden row makes the view count hidden rows above every row it scrolls to, a walk over the
    // whole table on every recorded row.
    verticalHeader()->resizeSection(0, 0);
}

void LogGrid::resizeGrid(int columns, int rows) {
    model_.resize(columns, rows);
}

int LogGrid::gridColumnWidth(int column) const {
    return columnWidth(column);
}

void LogGrid::setGridColumnWidth(int column, int width) {
    setColumnWidth(column, width);
}

} // namespace vora
