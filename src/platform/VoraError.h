#pragma once

#include <QString>
#include <stdexcept>

namespace vora {

// The one error type our handlers raise; the error-report guard shows its message.
class VoraError : public std::runtime_error {
public:
    explicit VoraError(const QString& message)
        : std::runtime_error(message.toStdString())
        , message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace vora
