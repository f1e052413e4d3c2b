/*
 * Carries reports from the core to whichever ReportSink the services hold. reportError adds a full
 * stop and falls back to Qt's warning channel when no sink is installed, while messages and
 * information are dropped without one. StderrReportSink prefixes every line of a report, so each
 * line of a multi-line text keeps its priority. ErrorCollector joins its kept messages into one
 * error report, and messageOf gets text out of a stored exception.
 */
#include "platform/ErrorReport.h"

#include "platform/Services.h"
#include "platform/VoraError.h"

#include <QDebug>

#include <cstdio>

namespace vora {

QString errorReportText(const QString& message) {
    // "Disk full." stays as it is; "Disk full" becomes "Disk full.".
    if (message.endsWith(u'.'))
        return message;
    return message + u'.';
}

QByteArray StderrReportSink::lines(ReportKind kind, const QString& text) {
    const char* prefix = kind == ReportKind::Error ? "<3>" : kind == ReportKind::Message ? "<5>" : "<6>";
    QByteArray out;
    // Each line gets its own prefix: "a\nb" as an error becomes "<3>a\n<3>b\n".
    for (const QString& line : text.split(u'\n')) {
        out += prefix;
        out += line.toUtf8();
        out += '\n';
    }
    return out;
}

void StderrReportSink::report(ReportKind kind, const QString& text) {
    const QByteArray out = lines(kind, text);
    std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stderr);
    // Flushed right away so the whole report is written before the call returns, even when stderr
    // is buffered by redirection.
    std::fflush(stderr);
}

void reportError(const QString& message) {
    const QString text = errorReportText(message);
    if (auto* sink = services().reports) {
        sink->report(ReportKind::Error, text);
    } else {
        qWarning().noquote() << text;
    }
}

void reportMessage(const QString& text) {
    if (auto* sink = services().reports)
        sink->report(ReportKind::Message, text);
}

void reportInformation(const QString& text) {
    if (auto* sink = services().reports)
        sink->report(ReportKind::Information, text);
}

void ErrorCollector::reportAll() const {
    if (messages_.isEmpty())
        return;
    QStringList lines;
    for (const QString& m : messages_)
        lines << errorReportText(m);
    // Each message gets its own full stop before the join, so the single report reads as one
    // sentence per line.
    reportError(lines.join(u'\n'));
}

QString messageOf(const std::exception_ptr& error) {
    try {
        // Rethrowing is the only way to reach the object behind an exception_ptr; the catch order
        // takes the most specific message first.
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
