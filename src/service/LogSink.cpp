/*
 * Writes the service's log as "<N>message" lines and can send Qt's own messages through a chosen
 * sink. captureQtMessages keeps that sink in a file-level pointer that the installed handler
 * reads, so only one sink at a time receives Qt's messages.
 */
#include "service/LogSink.h"

#include <QtGlobal>

namespace vora {

namespace {

LogSink* qtSink = nullptr;

LogPriority priorityOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return LogPriority::Debug;
    case QtInfoMsg:
        return LogPriority::Info;
    case QtWarningMsg:
        return LogPriority::Warning;
    case QtCriticalMsg:
    case QtFatalMsg:
        return LogPriority::Error;
    }
    return LogPriority::Warning;
}

void qtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (qtSink)
        qtSink->write(priorityOf(type), message);
}

} // namespace

LogSink::LogSink(std::FILE* out)
    : out_(out) {}

QByteArray LogSink::line(LogPriority priority, const QString& message) {
    QByteArray text = message.trimmed().toUtf8();
    // CR LF is replaced before the single characters, so "a\r\nb" becomes "a b" with one space,
    // not two.
    text.replace("\r\n", " ").replace('\n', ' ').replace('\r', ' ');
    return '<' + QByteArray::number(static_cast<int>(priority)) + '>' + text;
}

void LogSink::write(LogPriority priority, const QString& message) {
    const QByteArray text = line(priority, message) + '\n';
    // One fwrite per line and a flush: journald and a pipe see whole lines at once.
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out_);
    std::fflush(out_);
}

void LogSink::captureQtMessages(LogSink* sink) {
    qtSink = sink;
    // A null sink clears the pointer and restores Qt's default handler.
    qInstallMessageHandler(sink ? qtMessage : nullptr);
}

} // namespace vora
