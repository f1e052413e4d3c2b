#pragma once

#include <QString>

#include <cstdio>

namespace vora {

// Syslog priorities as journald reads them from a "<N>" line prefix.
enum class LogPriority { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// The service's log: one line per event on stderr (or the given stream), prefixed with its
// priority. A message's own line breaks become spaces, so one event never spans two lines.
class LogSink {
public:
    explicit LogSink(std::FILE* out = stderr);

    void write(LogPriority priority, const QString& message);
    void error(const QString& m) { write(LogPriority::Error, m); }
    void warning(const QString& m) { write(LogPriority::Warning, m); }
    void notice(const QString& m) { write(LogPriority::Notice, m); }
    void info(const QString& m) { write(LogPriority::Info, m); }
    void debug(const QString& m) { write(LogPriority::Debug, m); }

    // The line written for a message, without its line end.
    static QByteArray line(LogPriority priority, const QString& message);

    // Sends Qt's own messages (qWarning and the like) through `sink` with their priorities.
    static void captureQtMessages(LogSink* sink);

private:
    std::FILE* out_;
};

} // namespace vora
