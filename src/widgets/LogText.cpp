/*
 * A read-only log view with one line per row, built on QAbstractItemView with its own fixed-height
 * row geometry. appendLine queues lines in waiting_, and a zero-interval single-shot timer,
 * started only while the view is visible, moves them in one flush() into LogLines. LogLines is a
 * list model with a capacity, and it drops the oldest lines first. flush() keeps the view at the
 * end when it was there, otherwise shifts the scroll value by the dropped rows, and moves the
 * drawn pixels itself. appending_ keeps the model's signals, rowsInserted and scrollContentsBy
 * from repainting while it runs. A delegate draws each row, using GlyphText for lines it can
 * handle.
 */
#include "widgets/LogText.h"

#include "widgets/GlyphText.h"
#include "widgets/SteadyScrollBar.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>

namespace vora {

namespace {

// Draws a log line as plain text on its baseline, highlighted when selected: the style's item
// drawing lays each text out for wrapping and eliding, which a line of the log never needs.
class LogLineDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The colour group follows the item state, and disabled comes first, so a disabled view
        // uses Disabled colours whether or not it is active.
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        if (selected)
            painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics& metrics = option.fontMetrics;
        // Centres the font's line height in the row. For example, a row at top 100 that is 17
        // pixels high, with a font height of 15 and an ascent of 12, gets its baseline at 100+1+12
        // = 113.
        const int baseline =
            option.rect.top() + (option.rect.height() - metrics.height()) / 2 + metrics.ascent();
        const QString line = index.data(Qt::DisplayRole).toString();
        glyphs_.setFont(option.font);
        // A line of plain characters is drawn from kept glyphs; others (a name in another
        // script) go the general way.
        if (glyphs_.prepare(line))
            glyphs_.draw(*painter, QPointF(option.rect.left() + kMargin, baseline));
        else
            painter->drawText(QPoint(option.rect.left() + kMargin, baseline), line);
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            // Copies only the QStyleOption part (state, rect, palette, font and so on) into the
            // focus option.
            focus.QStyleOption::operator=(option);
            focus.backgroundColor =
                option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
            const QWidget* widget = option.widget;
            // Without a widget, the application's style draws the focus frame.
            QStyle* style = widget ? widget->style() : QApplication::style();
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    // Left inset of the text, in pixels.
    static constexpr int kMargin = 3;

private:
    // Mutable because paint() is const; the glyph cache then lasts across rows and paints, and is
    // rebuilt only when the font changes.
    mutable GlyphText glyphs_;
};

} // namespace

// A capacity below 1 is raised to 1.
LogLines::LogLines(int capacity, QObject* parent)
    : QAbstractListModel(parent)
    , capacity_(std::max(capacity, 1)) {}

void LogLines::append(std::deque<std::string>& lines) {
    // Only the last capacity_ incoming lines could survive, so older ones are dropped before any
    // model signal.
    while (static_cast<int>(lines.size()) > capacity_)
        lines.pop_front();
    if (lines.empty())
        return;
    // Rows are removed from the top before the insert. For example, with 95 held, capacity 100 and
    // 10 new lines, drop is 5: rows 0 to 4 go, then the new lines are inserted as rows 90 to 99.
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
    // The caller's deque is left empty; its strings were moved out.
    lines.clear();
}

qint64 LogLines::bytesHeld() const {
    // An estimate: one std::string object per line, plus capacity+1 bytes (the +1 is the
    // terminating null) for each line whose characters live on the heap.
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
    // A row beyond the count yields an empty value instead of reading past the list.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    return line(index.row());
}

LogText::LogText(int capacity, QWidget* parent)
    : QAbstractItemView(parent)
    , capacity_(std::max(capacity, 1))
    , lines_(capacity_, this) {
    SteadyScrollBar::install(*this);
    setModel(&lines_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideNone);
    setItemDelegate(new LogLineDelegate(this));
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each row is the font's height plus 2 pixels, and at least 1, so rowAt and moveCursor never
    // divide by zero.
    lineHeight_ = std::max(1, fontMetrics().height() + 2);
    flushTimer_.setParent(this);
    flushTimer_.setObjectName(QStringLiteral("LogTextFlush"));
    flushTimer_.setSingleShot(true);
    // A zero interval fires once control returns to the event loop, so every line appended in the
    // same pass is flushed together.
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &LogText::flush);
    // Lines dropped from the top move what is shown (flush() moves it itself).
    connect(&lines_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // flush() sets appending_ around its own append, so this reacts only to rows removed at
        // other times.
        if (appending_)
            return;
        updateGeometries();
        viewport()->update();
    });
}

void LogText::appendLine(const QString& line) {
    // Kept as a UTF-8 std::string until flush().
    waiting_.push_back(line.toStdString());
    // Lines the text would drop at once need not wait either.
    while (static_cast<int>(waiting_.size()) > capacity_)
        waiting_.pop_front();
    // While hidden, lines only wait; showEvent, text() and lineCount() flush them later.
    if (isVisible() && !flushTimer_.isActive())
        flushTimer_.start();
}

void LogText::measureLine(const QString& line) {
    // Only a line longer than every line measured so far can be the widest, give or take the
    // glyphs' widths (a margin of a few characters covers those): measuring every line would
    // shape the whole text again.
    if (line.size() <= longestLine_)
        return;
    // Counts UTF-16 units. Later lines of this length or shorter are never measured again, until
    // changeEvent resets the count.
    longestLine_ = static_cast<int>(line.size());
    const QFontMetrics metrics = fontMetrics();
    // Four average characters of slack. For example, a line with a 560-pixel advance in a font
    // whose average character is 7 pixels gives 588.
    const int width = metrics.horizontalAdvance(line) + 4 * metrics.averageCharWidth();
    contentWidth_ = std::max(contentWidth_, width);
}

void LogText::flush() {
    // Stopping the timer lets a direct call from text(), lineCount() or showEvent take the place
    // of the pending one.
    flushTimer_.stop();
    if (waiting_.empty())
        return;
    // Scrolled to the end (or not scrollable yet), the view stays with the newest line.
    QScrollBar* bar = verticalScrollBar();
    // Both readings are taken before the append, which changes the scroll range.
    const bool atEnd = bar->value() >= bar->maximum();
    const int oldValue = bar->value();
    const int before = lines_.count();
    for (const std::string& line : waiting_)
        measureLine(QString::fromStdString(line));
    // At most capacity_ lines can be added, so this is the number of new rows that end up in the
    // model.
    const int adding =
        static_cast<int>(std::min<std::size_t>(waiting_.size(), static_cast<std::size_t>(capacity_)));
    appending_ = true;
    lines_.append(waiting_);
    // The rows removed from the top. For example, 100 held at capacity 100 plus 10 added leaves
    // 100, so 10 were dropped.
    const int dropped = before + adding - lines_.count();
    updateGeometries();
    if (atEnd)
        bar->setValue(bar->maximum());
    else
        bar->setValue(std::max(0, oldValue - dropped * lineHeight_)); // keeps the lines in view
    appending_ = false;
    // How far the lines still held moved on screen: moves what is drawn, so that only what
    // comes into view is drawn.
    const int dy = -dropped * lineHeight_ - (bar->value() - oldValue);
    // A move of a whole viewport height or more leaves nothing worth reusing, so the whole
    // viewport is repainted instead.
    if (dy != 0 && std::abs(dy) < viewport()->height())
        viewport()->scroll(0, dy);
    else if (dy != 0)
        viewport()->update();
    // The new lines, where they show.
    QRect added = visualRect(lines_.index(lines_.count() - adding))
                      .united(visualRect(lines_.index(lines_.count() - 1)));
    added.setLeft(0);
    added.setRight(viewport()->width());
    if (added.intersects(viewport()->rect()))
        viewport()->update(added);
}

QRect LogText::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &lines_)
        return {};
    // A row spans the wider of the content and the viewport, so a selection highlight fills the
    // whole visible line.
    const int width = std::max(contentWidth_, viewport()->width());
    // For example, row 5 with 18-pixel lines and a vertical offset of 40 has its top at 90 - 40 =
    // 50.
    return {-horizontalOffset(), index.row() * lineHeight_ - verticalOffset(), width, lineHeight_};
}

int LogText::rowAt(int y) const {
    const int content = y + verticalOffset();
    // A point above the content gives -1; a point below the last row gives a row at or past the
    // count, which callers clamp.
    return content >= 0 ? content / lineHeight_ : -1;
}

QModelIndex LogText::indexAt(const QPoint& point) const {
    const int row = rowAt(point.y());
    if (row < 0 || row >= lines_.count())
        return {};
    return lines_.index(row);
}

void LogText::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    // The scroll bar clamps each value set below to its range, so a negative or too-large target
    // stops at either end.
    const int top = index.row() * lineHeight_;
    const int view = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(top + lineHeight_ - view);
        break;
    case PositionAtCenter:
        // For example, row 10 of 18 pixels in a 300-pixel viewport puts the value at 180 + 9 - 150
        // = 39.
        bar->setValue(top + lineHeight_ / 2 - view / 2);
        break;
    case EnsureVisible:
        // Scrolls only as far as needed: up to the row's top, or down until its bottom edge is in
        // view.
        if (top < bar->value())
            bar->setValue(top);
        else if (top + lineHeight_ > bar->value() + view)
            bar->setValue(top + lineHeight_ - view);
        break;
    }
}

int LogText::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int LogText::verticalOffset() const {
    return verticalScrollBar()->value();
}

QModelIndex LogText::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int count = lines_.count();
    if (count == 0)
        return {};
    // A page is the number of whole rows that fit in the viewport, and at least 1.
    const int page = std::max(1, viewport()->height() / lineHeight_);
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    int to = row;
    switch (action) {
    case MoveUp:
    case MovePrevious:
        to = row - 1;
        break;
    case MoveDown:
    case MoveNext:
        to = row + 1;
        break;
    case MovePageUp:
        to = row - page;
        break;
    case MovePageDown:
        to = row + page;
        break;
    case MoveHome:
        to = 0;
        break;
    case MoveEnd:
        to = count - 1;
        break;
    default:
        break;
    }
    // The clamp keeps every move on an existing row, so Page Down near the end lands on the last
    // row.
    return lines_.index(std::clamp(to, 0, count - 1));
}

void LogText::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect r = rect.normalized();
    const int count = lines_.count();
    // The top is raised to the start of the content, so a rectangle that starts above it begins at
    // row 0 rather than at row -1.
    const int first = std::max(0, rowAt(std::max(r.top(), -verticalOffset())));
    const int last = std::min(count - 1, rowAt(r.bottom()));
    // An empty or out-of-range rectangle still passes the command with an empty selection, so a
    // Clear flag still clears.
    if (count == 0 || first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(lines_.index(first), lines_.index(last)), command);
}

QRegion LogText::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        if (range.isValid())
            region += visualRect(range.topLeft()).united(visualRect(range.bottomRight()));
    return region;
}

void LogText::updateGeometries() {
    const QSize view = viewport()->size();
    QScrollBar* v = verticalScrollBar();
    v->setSingleStep(lineHeight_);
    v->setPageStep(std::max(1, view.height()));
    // For example, 100 lines of 18 pixels in a 300-pixel viewport give a range of 0 to 1500.
    v->setRange(0, std::max(0, lines_.count() * lineHeight_ - view.height()));
    QScrollBar* h = horizontalScrollBar();
    h->setSingleStep(20);
    h->setPageStep(std::max(1, view.width()));
    // The horizontal range comes from contentWidth_, the widest line measured so far plus its
    // slack.
    h->setRange(0, std::max(0, contentWidth_ - view.width()));
    QAbstractItemView::updateGeometries();
}

void LogText::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
    if (appending_)
        return; // flush() places and draws them
    updateGeometries();
    viewport()->update();
}

void LogText::scrollContentsBy(int dx, int dy) {
    if (appending_)
        return; // flush() moves what is drawn once, for the whole batch
    // Moves the viewport's pixels, so only the strip that comes into view needs painting.
    viewport()->scroll(dx, dy);
}

void LogText::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // Paints only the rows that meet the dirty rectangle; with no lines, last is -1 and the loop
    // does not run.
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(lines_.count() - 1, rowAt(area.bottom()));
    QStyleOptionViewItem option;
    // The option is filled once, and each row gets a copy with its own rect and state.
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = lines_.index(row);
        QStyleOptionViewItem o = option;
        o.rect = visualRect(index);
        if (selectionModel()->isSelected(index))
            o.state |= QStyle::State_Selected;
        if (focused && index == current)
            o.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, o, index);
    }
}

void LogText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A new font or style changes the line height and every width, so all held lines are
        // measured again from scratch; measureLine still shapes only the lines that are longer
        // than every line before them.
        lineHeight_ = std::max(1, fontMetrics().height() + 2);
        contentWidth_ = 0;
        longestLine_ = 0;
        for (int row = 0; row < lines_.count(); ++row)
            measureLine(lines_.line(row));
        updateGeometries();
    }
    QAbstractItemView::changeEvent(event);
}

QString LogText::text() {
    // Flushes first, so queued lines are included in the result.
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
    // The rows come back in the order they were selected, so they are sorted to copy lines in log
    // order.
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
    QAbstractItemView::showEvent(event);
}

void LogText::keyPressEvent(QKeyEvent* event) {
    // Copy is handled here, ahead of the base class's own key handling.
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void LogText::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QStringLiteral("&Copy"), this, &LogText::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    // Copy is offered only with a selection, and Select All only when there are lines.
    copyAction->setEnabled(selectionModel()->hasSelection());
    QAction* all = menu.addAction(QStringLiteral("Select All"), this, &QAbstractItemView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(lines_.count() > 0);
    menu.exec(event->globalPos());
}

} // namespace vora
