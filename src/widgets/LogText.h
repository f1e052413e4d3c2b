#pragma once

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QTimer>

#include <deque>
#include <string>

namespace vora {

// The lines of a log text, oldest first, at most `capacity` of them. Each line is kept as UTF-8
// in a string of its own (about 90 bytes for a recorded line), not laid out as a document.
class LogLines : public QAbstractListModel {
    Q_OBJECT
public:
    explicit LogLines(int capacity, QObject* parent = nullptr);

    // Appends the lines, dropping the oldest beyond the capacity.
    void append(std::deque<std::string>& lines);
    QString line(int row) const { return QString::fromStdString(lines_[static_cast<size_t>(row)]); }
    int count() const { return static_cast<int>(lines_.size()); }
    // Memory the lines take, in bytes.
    qint64 bytesHeld() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int capacity_;
    std::deque<std::string> lines_;
};

// A read-only text of log lines that keeps its newest `capacity` lines, shown through a light
// item view: every line is one line high, so where a line sits is worked out, never laid out;
// only the lines in sight are drawn, and a line costs its text and little more. Lines are taken
// in batches: while the text is on screen the lines of one pass of the event loop are appended
// together, and while it is hidden they wait, bounded, until it is shown. Read the text through
// text() or lineCount(), which take in what waits first. The view keeps the newest line in
// sight while it is scrolled to the end, moving what is shown and drawing only the lines that
// came in; lines can be selected and copied (Ctrl+C or the context menu) as text, one line each.
class LogText : public QAbstractItemView {
    Q_OBJECT
public:
    explicit LogText(int capacity, QWidget* parent = nullptr);

    void appendLine(const QString& line);
    // Moves every waiting line into the text.
    void flush();

    QString text();
    int lineCount();
    int waitingLines() const { return static_cast<int>(waiting_.size()); }
    // The lines shown (not those still waiting), one per line of the text.
    QString toPlainText() const;
    // The selected lines, in their order, as copied.
    QString selectedText() const;
    void copy() const;

    const LogLines& lines() const { return lines_; }

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    void measureLine(const QString& line);
    int rowAt(int y) const; // the row at a viewport height, unclamped

    int capacity_;
    LogLines lines_;
    std::deque<std::string> waiting_;
    QTimer flushTimer_;
    int lineHeight_ = 1;
    int contentWidth_ = 0;   // the widest line taken in, in pixels
    int longestLine_ = 0;    // the most characters of a line measured
    bool appending_ = false; // flush() moves the view itself
};

} // namespace vora
