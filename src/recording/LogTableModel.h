#pragma once

#include "channels/ChannelCount.h"
#include "recording/CellText.h"
#include "settings/SettingNames.h"

#include <QAbstractTableModel>
#include <QString>

#include <memory>
#include <vector>

namespace vora {

// The most rows the log table holds, header row included (about 11.5 days at 1 s). Recording
// stops filling the table there and loading accepts no more, so every saved table loads again.
inline constexpr int kLogTableMaxRows = 1'000'000;
// The columns of the log table: date, time and one per channel; the rows it starts with.
inline constexpr int kLogTableColumns = 2 + kChannelCount;
inline constexpr int kLogTableRows = 5000;

// The log table's cells: a grid of texts, row 0 being the header row. Each cell is held typed in
// 4 bytes (see CellText: readings, times and the like as numerals, anything else as a shared
// text) and gives back exactly the text it was set to. Cells are held row by row in blocks of a
// fixed number of rows; a block is taken only when a cell in it is first written, so a table
// declared with a million rows costs nothing until they are filled. Growing adds block places
// only: no cell is copied or moved.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The table as the window starts it, headed "Date", "Time", "m1" to "m9".
    explicit LogTableModel(QObject* parent = nullptr);
    explicit LogTableModel(int columns, int rows, QObject* parent = nullptr);

    int columnCount() const { return columns_; }
    int gridRowCount() const { return rows_; }
    QString cell(int column, int row) const;
    // The same, in place where the cell keeps its text, else written into `scratch`; valid until
    // the table or the scratch changes. Empty outside the table.
    QStringView cellView(int column, int row, QString& scratch) const;
    // The typed cells of a row, one per column, and the set that reads them: the road of
    // whatever reads every cell in order (saving). Null for a row that was never written (all
    // empty) or one outside the table.
    const CellText* rowCells(int row) const;
    const CellTexts& cellTexts() const { return texts_; }
    // Writes inside the grid only; a cell outside is ignored and false returned.
    bool setCell(int column, int row, const QString& text);
    // Changes the size; cells inside the new bounds keep their text. Rows beyond
    // kLogTableMaxRows are not added: the first such request signals rowLimitReached().
    void resize(int columns, int rows);
    // Empties every cell below the header row; the table then holds nothing unsaved.
    void clearBelowHeader();
    // Between these, cell writes tell the views nothing; the end tells them once.
    void beginBatch();
    void endBatch();

    // True once a sample (a non-empty cell below the header row) was written since the last
    // markSaved() or clearBelowHeader().
    bool hasUnsavedSamples() const { return unsaved_; }
    // Value cells (right of the date and time) below the header row written since then.
    qint64 unsavedSamples() const { return unsavedSamples_; }
    void markSaved() { setUnsaved(false); }

    // Memory the cells take: the blocks written, their places and the kept patterns and texts.
    qint64 bytesHeld() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void unsavedChanged(bool unsaved);
    // The table reached kLogTableMaxRows and was asked to grow further; once until cleared.
    void rowLimitReached();

private:
    void setUnsaved(bool unsaved);

    bool unsaved_ = false;
    qint64 unsavedSamples_ = 0;
    bool batching_ = false;
    bool limitReported_ = false;

    static constexpr int kBlockShift =
        10; // 1024 rows of 11 cells: 44 KB, below the allocator's mmap threshold
    static constexpr int kBlockRows = 1 << kBlockShift;

    // The cell to write, its block taken when it has none yet.
    CellText& at(int column, int row);
    // The cell to read: an empty one when its block was never written.
    const CellText& at(int column, int row) const;
    // Empties the cells of the written blocks from row `rows` on, then keeps block places for
    // exactly `rows` rows.
    void fitBlocks(int rows);
    // Empties every cell of the rows from `first` on, in the blocks that were written.
    void releaseRows(int first);

    int columns_;
    int rows_ = 0;
    std::vector<std::unique_ptr<CellText[]>> blocks_;
    qint64 blocksTaken_ = 0;
    CellTexts texts_;
};

} // namespace vora
