#pragma once

#include <QString>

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

} // namespace vora
