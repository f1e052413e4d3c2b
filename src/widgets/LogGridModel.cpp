/*
 * Keeps the grid's texts in one row-major vector, with cell (column, row) at index
 * row*columns+column, and row 0 serving as the horizontal header. setCell marks the model unsaved
 * for any non-empty text below row 0 and, outside a batch, announces the single cell it changed.
 * beginBatch and endBatch hold back those signals and then announce the whole grid once. resize
 * keeps at least one column and row and at most kLogTableMaxRows rows, reporting that limit once
 * until clearBelowHeader runs.
 */
#include "widgets/LogGridModel.h"

namespace vora {

LogGridModel::LogGridModel(int columns, int rows, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(columns)
    , rows_(rows)
    , cells_(static_cast<size_t>(columns) * rows) {}

QString LogGridModel::cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return {};
    // For example, cell(2, 3) in an 11-column grid reads index 3*11+2 = 35.
    return cells_[static_cast<size_t>(row) * columns_ + column];
}

bool LogGridModel::setCell(int column, int row, const QString& text) {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return false;
    QString& c = cells_[static_cast<size_t>(row) * columns_ + column];
    // The unsaved mark is set before the equality check, so writing the same non-empty text again
    // still marks the model unsaved.
    if (row > 0 && !text.isEmpty())
        setUnsaved(true);
    if (c == text)
        return true;
    c = text;
    // Inside a batch, endBatch announces every cell afterwards instead.
    if (batching_)
        return true;
    // Row 0 is what headerData returns, so the header section is told as well as the cell.
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
    return true;
}

void LogGridModel::resize(int columns, int rows) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // Requests above the limit are cut to it; rowLimitReached is emitted only the first time.
    if (rows > kLogTableMaxRows) {
        rows = kLogTableMaxRows;
        if (!limitReported_) {
            limitReported_ = true;
            emit rowLimitReached();
        }
    }
    if (columns == columns_ && rows == rows_)
        return;
    beginResetModel();
    // Builds a new vector and moves the overlap of the old and new grids into it, because a change
    // in the column count changes every row's stride. For example, growing from 11 to 12 columns
    // moves old index 11 (row 1, column 0) to 12.
    std::vector<QString> next(static_cast<size_t>(columns) * rows);
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(columns, columns_); ++c)
            next[static_cast<size_t>(r) * columns + c] =
                std::move(cells_[static_cast<size_t>(r) * columns_ + c]);
    cells_ = std::move(next);
    columns_ = columns;
    rows_ = rows;
    endResetModel();
}

void LogGridModel::clearBelowHeader() {
    // Starting at index columns_ skips row 0, the header texts.
    for (size_t i = columns_; i < cells_.size(); ++i)
        cells_[i].clear();
    // Clearing the log re-arms the one-time row limit report.
    limitReported_ = false;
    setUnsaved(false);
    if (rows_ > 1)
        emit dataChanged(index(1, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

void LogGridModel::beginBatch() {
    batching_ = true;
}

void LogGridModel::endBatch() {
    // A second endBatch without a beginBatch emits nothing.
    if (!batching_)
        return;
    batching_ = false;
    // The batch did not track which cells changed, so every header section and every cell is
    // announced.
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

void LogGridModel::setUnsaved(bool unsaved) {
    if (unsaved_ == unsaved)
        return;
    unsaved_ = unsaved;
    emit unsavedChanged(unsaved);
}

int LogGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int LogGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant LogGridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cell(index.column(), index.row());
}

QVariant LogGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return cell(section, 0);
    // Vertical header sections show their row index as a number.
    return section;
}

} // namespace vora
