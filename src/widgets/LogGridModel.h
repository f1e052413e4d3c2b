#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace vora {

// The log table's cells: a grid of texts, row 0 being the header row. Cells are held in one
// flat vector; an empty cell costs one null string.
class LogGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogGridModel(int columns, int rows, QObject* parent = nullptr);

    int columnCount() const { return columns_; }
    int gridRowCount() const { return rows_; }
    QString cell(int column, int row) const;
    // Writes inside the grid only; a cell outside is ignored and false returned.
    bool setCell(int column, int row, const QString& text);
    // Changes the size; cells inside the new bounds keep their text.
    void resize(int columns, int rows);
    // Empties every cell below the header row.
    void clearBelowHeader();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    int columns_;
    int rows_;
    std::vector<QString> cells_;
};

} // namespace vora
