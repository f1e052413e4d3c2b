#pragma once

#include "recording/LogFile.h"

#include <QPointer>

namespace vora {

class LogGrid;

// The log table on screen, as the file formats see it. Holds the grid weakly: once the grid is
// gone it reads as an empty 1 x 1 table and ignores writes.
class LogGridTable final : public LogTable {
public:
    explicit LogGridTable(LogGrid& grid);

    bool alive() const { return !grid_.isNull(); }

    int columnCount() const override;
    int rowCount() const override;
    int columnWidth(int column) const override;
    QString cell(int column, int row) const override;
    QStringView cellView(int column, int row, QString& scratch) const override;
    const LogTableModel* typedCells() const override;
    void resize(int columns, int rows) override;
    void setColumnWidth(int column, int width) override;
    void setCell(int column, int row, const QString& text) override;
    void beginBatch() override;
    void endBatch() override;

private:
    QPointer<LogGrid> grid_;
};

} // namespace vora
