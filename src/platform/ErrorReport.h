#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <utility>

namespace vora {

// The default error report's text: the message with a full stop appended when it lacks one.
QString errorReportText(const QString& message);

// Shows the default error report through the installed user interaction.
void reportError(const QString& message);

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
