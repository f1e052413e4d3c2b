#pragma once

#include "widgets/CellText.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <vector>

namespace vora {

// The log table's cells: a grid of texts, row 0 being the header row. Cells are held row by
// row in blocks of a fixed number of rows, each cell in 24 bytes (short texts in place). Adding
// rows adds blocks and never moves the rows already held, so growth costs only the rows added.
class LogGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogGridModel(int columns, int rows, QObject* parent = nullptr);

    int columnCount() const { return columns_; }
    int gridRowCount() const { return rows_; }
    QString cell(int column, int row) const;
    // Writes inside the grid only; a cell outside is ignored and false returned.
    bool setCell(int column, int row, const QString& text);
    // Changes the size; cells inside the new bounds keep their text. Rows added or removed at
    // the end are announced as such; a change of the column count resets the model.
    void resize(int columns, int rows);
    // Empties every cell below the header row.
    void clearBelowHeader();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static constexpr int kBlockShift = 8; // 256 rows of 11 cells: 66 KB, below the allocator's mmap threshold
    static constexpr int kBlockRows = 1 << kBlockShift;

    CellText& at(int column, int row) {
        return blocks_[row >> kBlockShift][static_cast<size_t>(row & (kBlockRows - 1)) * columns_ + column];
    }
    const CellText& at(int column, int row) const {
        return blocks_[row >> kBlockShift][static_cast<size_t>(row & (kBlockRows - 1)) * columns_ + column];
    }
    // Empties the cells from row `rows` to the current row count, then holds blocks for exactly
    // `rows` rows.
    void fitBlocks(int rows);

    int columns_;
    int rows_ = 0;
    std::vector<std::unique_ptr<CellText[]>> blocks_;
    CellTexts texts_;
};

} // namespace vora
