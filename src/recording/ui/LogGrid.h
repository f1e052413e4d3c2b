#pragma once

#include "recording/LogTableModel.h"

#include <QTableView>

namespace vora {

// The log table on screen: shows recording's table model, whose row 0 is the header row (shown
// as the column headers). The model belongs to recording; the view only shows it.
// Like a terminal, it keeps the newest recorded row in view until the user scrolls away from it;
// scrolling back to it resumes following.
class LogGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kDefaultColumns = kLogTableColumns;
    static constexpr int kDefaultRows = kLogTableRows;
    static constexpr int kDefaultColumnWidth = 112;

    explicit LogGrid(LogTableModel& model, QWidget* parent = nullptr);

    LogTableModel& cells() { return model_; }
    const LogTableModel& cells() const { return model_; }
    QString cell(int column, int row) const { return model_.cell(column, row); }
    void setCell(int column, int row, const QString& text) { model_.setCell(column, row, text); }
    int gridColumnCount() const { return model_.columnCount(); }
    int gridRowCount() const { return model_.gridRowCount(); }
    void resizeGrid(int columns, int rows);
    int gridColumnWidth(int column) const;
    void setGridColumnWidth(int column, int width);

    // Row has just been recorded: scrolls it into view while the view follows the newest row.
    void followRow(int row);
    // Starts following again from the top (after the table is cleared).
    void restartFollowing();
    bool isFollowing() const { return following_; }

protected:
    void showEvent(QShowEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

private:
    void hideHeaderRow();
    bool isRowInView(int row) const;
    int newestRow_ = 0;
    bool following_ = true;

    LogTableModel& model_;
};

} // namespace vora
