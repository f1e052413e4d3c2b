#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace vora {

// A read-only text of log lines that keeps its newest `capacity` lines. Lines are taken in
// batches: while the text is on screen the lines of one pass of the event loop are appended
// together (a text layout pass costs about as much for one line as for ten), and while it is
// hidden they wait, bounded, until it is shown. Read the text through lines() or text(), which
// take in what waits first.
class LogText : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LogText(int capacity, QWidget* parent = nullptr);

    void appendLine(const QString& line);
    // Moves every waiting line into the document.
    void flush();

    QString text();
    int lineCount();
    int waitingLines() const { return static_cast<int>(waiting_.size()); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int capacity_;
    std::deque<QString> waiting_;
    QTimer flushTimer_;
};

} // namespace vora
