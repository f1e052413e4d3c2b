/*
 * Adapts the on-screen `LogGrid` to the `LogTable` interface. Each method checks the `QPointer`
 * first and then either forwards to the grid or its cell model, or returns the default of an empty
 * 1 x 1 table and ignores the write.
 */
#include "recording/LogGridTable.h"

#include "recording/ui/LogGrid.h"

namespace vora {

LogGridTable::LogGridTable(LogGrid& grid)
    : grid_(&grid) {}

int LogGridTable::columnCount() const {
    // 1 rather than 0, so a vanished grid still reads as a 1 x 1 table.
    return grid_ ? grid_->gridColumnCount() : 1;
}

int LogGridTable::rowCount() const {
    return grid_ ? grid_->gridRowCount() : 1;
}

int LogGridTable::columnWidth(int column) const {
    return grid_ ? grid_->gridColumnWidth(column) : 0;
}

QString LogGridTable::cell(int column, int row) const {
    return grid_ ? grid_->cell(column, row) : QString();
}

QStringView LogGridTable::cellView(int column, int row, QString& scratch) const {
    return grid_ ? grid_->cells().cellView(column, row, scratch) : QStringView();
}

const LogTableModel* LogGridTable::typedCells() const {
    return grid_ ? &grid_->cells() : nullptr;
}

void LogGridTable::resize(int columns, int rows) {
    if (grid_)
        grid_->resizeGrid(columns, rows);
}

void LogGridTable::setColumnWidth(int column, int width) {
    // Column bounds are checked here, so out-of-range widths from a file are dropped before they
    // reach the grid.
    if (grid_ && column >= 0 && column < grid_->gridColumnCount())
        grid_->setGridColumnWidth(column, width);
}

void LogGridTable::setCell(int column, int row, const QString& text) {
    if (grid_)
        grid_->setCell(column, row, text);
}

void LogGridTable::beginBatch() {
    // The batch goes to the grid's cell model, which holds back its change signals until
    // `endBatch`.
    if (grid_)
        grid_->cells().beginBatch();
}

void LogGridTable::endBatch() {
    if (grid_)
        grid_->cells().endBatch();
}

} // namespace vora
