#include "recording/LogTableModel.h"

namespace vora {

LogTableModel::LogTableModel(QObject* parent)
    : LogTableModel(kLogTableColumns, kLogTableRows, parent) {
    static const char* const headers[] = {"Date", "Time", "m1", "m2", "m3", "m4",
                                          "m5",   "m6",   "m7", "m8", "m9"};
    for (int c = 0; c < kLogTableColumns; ++c)
        setCell(c, 0, QString::fromLatin1(headers[c]));
}

LogTableModel::LogTableModel(int columns, int rows, QObject* parent)
    : QAbstractTableModel(parent)
    , columns_(std::max(columns, 1)) {
    rows_ = std::max(rows, 1);
    fitBlocks(rows_);
}

void LogTableModel::fitBlocks(int rows) {
    // Rows dropped are emptied first, so growing again finds them empty and long texts are freed.
    for (int r = rows; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            texts_.release(at(c, r));
    const size_t needed = (static_cast<size_t>(rows) + kBlockRows - 1) >> kBlockShift;
    const size_t blockCells = static_cast<size_t>(kBlockRows) * columns_;
    while (blocks_.size() > needed)
        blocks_.pop_back();
    while (blocks_.size() < needed)
        blocks_.push_back(std::make_unique<CellText[]>(blockCells));
}

QString LogTableModel::cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return {};
    return texts_.text(at(column, row));
}

QStringView LogTableModel::cellView(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return {};
    return texts_.view(at(column, row));
}

bool LogTableModel::setCell(int column, int row, const QString& text) {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
        return false;
    CellText& c = at(column, row);
    if (row > 0 && !text.isEmpty())
        setUnsaved(true);
    if (texts_.holds(c, text))
        return true;
    if (row > 0 && column >= 2 && !text.isEmpty())
        ++unsavedSamples_;
    texts_.set(c, text);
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
    if (rows > kLogTableMaxRows) {
        rows = kLogTableMaxRows;
        if (!limitReported_) {
            limitReported_ = true;
            emit rowLimitReached();
        }
    }
    if (columns == columns_ && rows == rows_)
        return;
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
    columns_ = columns;
    rows_ = 0;
    fitBlocks(rows);
    rows_ = rows;
    for (int r = 0; r < oldRows; ++r)
        for (int c = 0; c < oldColumns; ++c) {
            CellText& from =
                old[r >> kBlockShift][static_cast<size_t>(r & (kBlockRows - 1)) * oldColumns + c];
            if (r < rows && c < columns)
                at(c, r) = from;
            else
                texts_.release(from);
        }
    endResetModel();
}

void LogTableModel::clearBelowHeader() {
    for (int r = 1; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c)
            texts_.release(at(c, r));
    limitReported_ = false;
    setUnsaved(false);
    if (rows_ > 1)
        emit dataChanged(index(1, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

void LogTableModel::beginBatch() {
    batching_ = true;
}

void LogTableModel::endBatch() {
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
    return section;
}

} // namespace vora
