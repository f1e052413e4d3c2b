#pragma once

#include "recording/LogGridModel.h"

#include <QTableView>

namespace vora {

// The log table: a grid of texts whose row 0 is the header row (shown as the column headers).
// Like a terminal, it keeps the newest recorded row in view until the user scrolls away from it;
// scrolling back to it resumes following.
class LogGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kDefaultColumns = 11;
    static constexpr int kDefaultRows = 5000;
    static constexpr int kDefaultColumnWidth = 112;

    explicit LogGrid(QWidget* parent = nullptr);

    LogGridModel& cells() { return model_; }
    const LogGridModel& cells() const { return model_; }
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

private:
    void hideHeaderRow();
    bool isRowInView(int row) const;
    int newestRow_ = 0;
    bool following_ = true;

    LogGridModel model_;
};

} // namespace vora
