#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <utility>

namespace vora {

// What a report is: the default error report, a plain message, or an information.
enum class ReportKind { Error, Message, Information };

// Where the core's reports go. The core only reports; the installed sink decides how they are
// shown: the desktop shows a message box, a program without a display writes a log line.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void report(ReportKind kind, const QString& text) = 0;
};

// Writes each report to standard error as lines with a syslog priority prefix (error "<3>",
// notice "<5>", information "<6>"), which journald and syslog read as the line's priority.
class StderrReportSink : public ReportSink {
public:
    void report(ReportKind kind, const QString& text) override;
    // The lines written for one report, newline-terminated.
    static QByteArray lines(ReportKind kind, const QString& text);
};

// The default error report's text: the message with a full stop appended when it lacks one.
QString errorReportText(const QString& message);

// Hands the default error report to the installed sink (standard error without one).
void reportError(const QString& message);
// A plain message and an information for the installed sink; nothing without one.
void reportMessage(const QString& text);
void reportInformation(const QString& text);

// Message of whatever a handler raised.
QString messageOf(const std::exception_ptr& error);

// Runs a handler body; an error it raises ends it there and is shown by the default error
// report. What the handler did before the error stays done. Nothing crosses the event loop.
template <typename Body> bool guarded(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
        return true;
    } catch (...) {
        reportError(messageOf(std::current_exception()));
        return false;
    }
}

// Runs steps that must not stop one another: each failing step's message is kept, in order,
// and all of them are shown together in one error report.
class ErrorCollector {
public:
    template <typename Body> bool attempt(Body&& body) noexcept {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (...) {
            messages_ << messageOf(std::current_exception());
            return false;
        }
    }
    const QStringList& messages() const { return messages_; }
    // One error report listing every kept message; nothing when there is none.
    void reportAll() const;

private:
    QStringList messages_;
};

} // namespace vora
