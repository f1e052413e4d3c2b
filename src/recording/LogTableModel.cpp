/*
 * Holds the log table as a Qt table model. Rows are stored in blocks of `kBlockRows` rows times
 * `columns_` `CellText` entries, and a block is allocated only on its first write. Texts live in
 * `texts_`, which each cell's `CellText` refers to, so cells that are dropped or cleared must be
 * released there. `resize` moves cells to a new block layout when the column count changes.
 * `beginBatch`/`endBatch` fold many writes into one signal pair, and the unsaved state is counted
 * as samples are written.
 */
#include "recording/LogTableModel.h"
#include "channels/ChannelCount.h"

#include <utility>

namespace vora {

LogTableModel::LogTableModel(QObject* parent)
    : LogTableModel(kLogTableColumns, kLogTableRows, parent) {
    // Row 0 is the header row: Date, Time, then one "m" column per channel starting at column 2.
    setCell(0, 0, QStringLiteral("Date"));
    setCell(1, 0, QStringLiteral("Time"));
    for (int n = 1; n <= kChannelCount; ++n)
        setCell(n + 1, 0, QStringLiteral("m%1").arg(n));
}

LogTableModel::LogTableModel(int columns, int rows, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::max(columns, 1)) {
    // Never smaller than 1 x 1.
    rows_ = std::max(rows, 1);
    fitBlocks(rows_);
}

CellText& LogTableModel::at(int column, int row) {
    // `row >> kBlockShift` picks the block, and the low bits pick the row within it.
    std::unique_ptr<CellText[]>& block = blocks_[static_cast<size_t>(row >> kBlockShift)];
    if (!block) {
        // Allocated on the first non-const access only; `blocksTaken_` counts the blocks held for
        // `bytesHeld`.
        block = std::make_unique<CellText[]>(static_cast<size_t>(kBlockRows) * columns_);
        ++blocksTaken_;
    }
    return block[static_cast<size_t>(row & (kBlockRows - 1)) * columns_ + column];
}

const CellText& LogTableModel::at(int column, int row) const {
    // An untaken block reads as a shared empty cell, without allocating.
    static const CellText empty{};
    const std::unique_ptr<CellText[]>& block = blocks_[static_cast<size_t>(row >> kBlockShift)];
    return block ? block[static_cast<size_t>(row & (kBlockRows - 1)) * columns_ + column] : empty;
}

void LogTableModel::releaseRows(int first) {
    for (int r = std::max(first, 0); r < rows_; ++r) {
        if (!blocks_[static_cast<size_t>(r >> kBlockShift)]) {
            // Setting the low bits makes the loop's `++r` land on the first row of the next block.
            r |= kBlockRows - 1; // on to the next block
            continue;
        }
        for (int c = 0; c < columns_; ++c)
            texts_.release(at(c, r));
    }
}

void LogTableModel::fitBlocks(int rows) {
    // Rows dropped are emptied first, so growing again finds them empty and kept texts are freed.
    releaseRows(rows);
    // Rounds up. For example, one row more than a whole block takes one more block.
    const size_t blocks = (static_cast<size_t>(rows) + kBlockRows - 1) >> kBlockShift;
    for (size_t b = blocks; b < blocks_.size(); ++b)
        blocksTaken_ -= blocks_[b] ? 1 : 0;
    blocks_.resize(blocks);
}

qint64 LogTableModel::bytesHeld() const {
    const qint64 blockBytes = qint64(kBlockRows) * columns_ * qint64(sizeof(CellText));
    return blocksTaken_ * blockBytes + qint64(blocks_.capacity() * sizeof(blocks_[0])) + texts_.bytesHeld();
}

QString LogTableModel::cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return {};
    return texts_.text(at(column, row));
}

QStringView LogTableModel::cellView(int column, int row, QString& scratch) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return {};
    return texts_.view(at(column, row), scratch);
}

const CellText* LogTableModel::rowCells(int row) const {
    if (row < 0 || row >= rows_)
        return nullptr;
    const CellText* block = blocks_[static_cast<size_t>(row >> kBlockShift)].get();
    return block ? block + static_cast<size_t>(row & (kBlockRows - 1)) * columns_ : nullptr;
}

bool LogTableModel::setCell(int column, int row, const QString& text) {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return false;
    // Any non-empty write below the header marks the table unsaved, even when the text is
    // unchanged.
    if (row > 0 && !text.isEmpty())
        setUnsaved(true);
    // Read first, so that writing an empty text takes no block.
    if (texts_.holds(std::as_const(*this).at(column, row), text))
        return true;
    // Counts only value cells (column 2 and up, below the header) that actually change.
    if (row > 0 && column >= 2 && !text.isEmpty())
        ++unsavedSamples_;
    texts_.set(at(column, row), text);
    // During a batch, `endBatch` sends one signal for the whole table instead.
    if (batching_)
        return true;
    if (row == 0)
        emit headerDataChanged(Qt::Horizontal, column, column);
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
    return true;
}

void LogTableModel::resize(int columns, int rows) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // Clamped to `kLogTableMaxRows`. `rowLimitReached` is sent once until `clearBelowHeader`
    // resets the flag.
    if (rows > kLogTableMaxRows) {
        rows = kLogTableMaxRows;
        if (!limitReported_) {
            limitReported_ = true;
            emit rowLimitReached();
        }
    }
    if (columns == columns_ && rows == rows_)
        return;
    // With the same column count the block layout is unchanged, so rows are only added or dropped
    // at the end.
    if (columns == columns_) {
        if (rows > rows_) {
            beginInsertRows({}, rows_, rows - 1);
            fitBlocks(rows);
            rows_ = rows;
            endInsertRows();
        } else {
            beginRemoveRows({}, rows, rows_ - 1);
            fitBlocks(rows);
            rows_ = rows;
            endRemoveRows();
        }
        return;
    }
    // A new row width: every kept cell moves into blocks of the new layout.
    beginResetModel();
    const int oldColumns = columns_;
    const int oldRows = rows_;
    std::vector<std::unique_ptr<CellText[]>> old = std::move(blocks_);
    blocks_.clear();
    blocksTaken_ = 0;
    columns_ = columns;
    // `rows_` is 0 while `blocks_` is empty, so the `releaseRows` inside `fitBlocks` touches no
    // block.
    rows_ = 0;
    fitBlocks(rows);
    rows_ = rows;
    for (int r = 0; r < oldRows; ++r) {
        CellText* oldBlock = old[static_cast<size_t>(r >> kBlockShift)].get();
        if (!oldBlock) {
            r |= kBlockRows - 1; // a block never written holds nothing to move
            continue;
        }
        for (int c = 0; c < oldColumns; ++c) {
            CellText& from = oldBlock[static_cast<size_t>(r & (kBlockRows - 1)) * oldColumns + c];
            // Cells outside the new bounds have their texts released; the `CellText` itself is
            // copied into the new block.
            if (r >= rows || c >= columns)
                texts_.release(from);
            else if (from.code != 0) // an empty cell stays where no block is taken
                at(c, r) = from;
        }
    }
    endResetModel();
}

void LogTableModel::clearBelowHeader() {
    // The row count is kept; only the texts below the header are released.
    releaseRows(1);
    limitReported_ = false;
    setUnsaved(false);
    if (rows_ > 1)
        emit dataChanged(index(1, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

void LogTableModel::beginBatch() {
    batching_ = true;
}

void LogTableModel::endBatch() {
    // An `endBatch` without a matching `beginBatch` sends no signals.
    if (!batching_)
        return;
    batching_ = false;
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

void LogTableModel::setUnsaved(bool unsaved) {
    if (!unsaved)
        unsavedSamples_ = 0;
    if (unsaved_ == unsaved)
        return;
    unsaved_ = unsaved;
    emit unsavedChanged(unsaved);
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cell(index.column(), index.row());
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return cell(section, 0);
    // The vertical header shows the 0-based row number.
    return section;
}

} // namespace vora
