/*
 * A table view over its own LogGridModel, whose row 0 holds the column names. The view hides that
 * row and lets the horizontal header show those names through the model's headerData. A connection
 * hides row 0 again after every model reset, such as the one resizeGrid causes through the model's
 * resize().
 */
#include "widgets/LogGrid.h"

#include <QHeaderView>

namespace vora {

LogGrid::LogGrid(QWidget* parent)
    : QTableView(parent)
    , model_(kDefaultColumns, kDefaultRows) {
    static const char* const headers[] = {"Date", "Time", "m1", "m2", "m3", "m4",
                                          "m5",   "m6",   "m7", "m8", "m9"};
    // The names go into row 0 of the model, the cells that headerData reads back for the
    // horizontal header.
    for (int c = 0; c < kDefaultColumns; ++c)
        model_.setCell(c, 0, QString::fromLatin1(headers[c]));
    setModel(&model_);
    horizontalHeader()->setDefaultSectionSize(kDefaultColumnWidth);
    verticalHeader()->setDefaultSectionSize(22);
    // Rows are a fixed 22 pixels high, and the user cannot resize them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    hideHeaderRow();
    // Keeps the header row hidden across each reset of the model.
    connect(&model_, &QAbstractItemModel::modelReset, this, &LogGrid::hideHeaderRow);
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
