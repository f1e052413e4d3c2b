#include "recording/ui/LogGrid.h"

#include "recording/ui/LogCellDelegate.h"

#include <QHeaderView>
#include <QScrollBar>

namespace vora {

LogGrid::LogGrid(LogTableModel& model, QWidget* parent)
    : QTableView(parent)
    , model_(model) {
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

void LogGrid::restartFollowing() {
    newestRow_ = 0;
    following_ = true;
    scrollToTop();
}

void LogGrid::hideHeaderRow() {
    setRowHidden(0, true);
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
