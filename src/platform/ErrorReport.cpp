#include "platform/ErrorReport.h"

#include "platform/Services.h"
#include "platform/UserInteraction.h"
#include "platform/VoraError.h"

#include <QDebug>

namespace vora {

QString errorReportText(const QString& message) {
    if (message.endsWith(u'.'))
        return message;
    return message + u'.';
}

void reportError(const QString& message) {
    const QString text = errorReportText(message);
    if (auto* ui = services().ui) {
        ui->showErrorReport(text);
    } else {
        qWarning().noquote() << text;
    }
}

void ErrorCollector::reportAll() const {
    if (messages_.isEmpty())
        return;
    QStringList lines;
    for (const QString& m : messages_)
        lines << errorReportText(m);
    reportError(lines.join(u'\n'));
}

QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VoraError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace vora
