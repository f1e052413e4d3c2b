#include "widgets/LogText.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

#include <algorithm>

namespace vora {

LogLines::LogLines(int capacity, QObject* parent)
    : QAbstractListModel(parent)
    , capacity_(std::max(capacity, 1)) {}

void LogLines::append(std::deque<std::string>& lines) {
    while (static_cast<int>(lines.size()) > capacity_)
        lines.pop_front();
    if (lines.empty())
        return;
    const int drop = std::max(0, count() + static_cast<int>(lines.size()) - capacity_);
    if (drop > 0) {
        beginRemoveRows({}, 0, drop - 1);
        lines_.erase(lines_.begin(), lines_.begin() + drop);
        endRemoveRows();
    }
    beginInsertRows({}, count(), count() + static_cast<int>(lines.size()) - 1);
    for (std::string& line : lines)
        lines_.push_back(std::move(line));
    endInsertRows();
    lines.clear();
}

qint64 LogLines::bytesHeld() const {
    qint64 bytes = static_cast<qint64>(lines_.size() * sizeof(std::string));
    for (const std::string& line : lines_)
        if (line.capacity() > 15) // beyond the characters a string holds in place
            bytes += static_cast<qint64>(line.capacity()) + 1;
    return bytes;
}

int LogLines::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant LogLines::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    return line(index.row());
}

LogText::LogText(int capacity, QWidget* parent)
    : QListView(parent)
    , capacity_(std::max(capacity, 1))
    , lines_(capacity_, this) {
    setModel(&lines_);
    setUniformItemSizes(true); // every line the same height: nothing is measured line by line
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideNone);
    flushTimer_.setParent(this);
    flushTimer_.setObjectName(QStringLiteral("LogTextFlush"));
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &LogText::flush);
}

void LogText::appendLine(const QString& line) {
    waiting_.push_back(line.toStdString());
    // Lines the text would drop at once need not wait either.
    while (static_cast<int>(waiting_.size()) > capacity_)
        waiting_.pop_front();
    if (isVisible() && !flushTimer_.isActive())
        flushTimer_.start();
}

void LogText::flush() {
    flushTimer_.stop();
    if (waiting_.empty())
        return;
    // Scrolled to the end (or not scrollable yet), the view stays with the newest line.
    const QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    lines_.append(waiting_);
    if (atEnd)
        scrollToBottom();
}

QString LogText::text() {
    flush();
    return toPlainText();
}

int LogText::lineCount() {
    flush();
    return lines_.count();
}

QString LogText::toPlainText() const {
    QString text;
    for (int row = 0; row < lines_.count(); ++row) {
        if (row > 0)
            text += u'\n';
        text += lines_.line(row);
    }
    return text;
}

QString LogText::selectedText() const {
    QModelIndexList selected = selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected)
        lines << lines_.line(index.row());
    return lines.join(u'\n');
}

void LogText::copy() const {
    if (selectionModel()->hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void LogText::showEvent(QShowEvent* event) {
    flush();
    QListView::showEvent(event);
}

void LogText::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LogText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &LogText::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(selectionModel()->hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, &QAbstractItemView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lines_.count() > 0);
    menu.exec(event->globalPos());
}

} // namespace vora
