#include "widgets/LogText.h"

#include <QTextDocument>

namespace vora {

LogText::LogText(int capacity, QWidget* parent)
    : QPlainTextEdit(parent)
    , capacity_(capacity) {
    setReadOnly(true);
    setMaximumBlockCount(capacity);
    flushTimer_.setParent(this);
    flushTimer_.setObjectName(QStringLiteral("LogTextFlush"));
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(0);
    connect(&flushTimer_, &QTimer::timeout, this, &LogText::flush);
}

void LogText::appendLine(const QString& line) {
    waiting_.push_back(line);
    // Lines the document would drop at once need not wait either.
    while (static_cast<int>(waiting_.size()) > capacity_)
        waiting_.pop_front();
    if (isVisible() && !flushTimer_.isActive())
        flushTimer_.start();
}

void LogText::flush() {
    flushTimer_.stop();
    if (waiting_.empty())
        return;
    QString batch;
    qsizetype size = 0;
    for (const QString& line : waiting_)
        size += line.size() + 1;
    batch.reserve(size);
    for (auto line = waiting_.begin(); line != waiting_.end(); ++line) {
        if (line != waiting_.begin())
            batch += u'\n';
        batch += *line;
    }
    waiting_.clear();
    appendPlainText(batch);
}

QString LogText::text() {
    flush();
    return toPlainText();
}

int LogText::lineCount() {
    flush();
    return document()->isEmpty() ? 0 : blockCount();
}

void LogText::showEvent(QShowEvent* event) {
    flush();
    QPlainTextEdit::showEvent(event);
}

} // namespace vora
