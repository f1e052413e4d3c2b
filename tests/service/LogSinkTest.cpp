/*
 * Tests LogSink: line() must prefix each message with its numeric syslog priority in angle
 * brackets and fold it into a single UTF-8 line. A sink writing to a temporary file must also
 * write whole lines, both its own and any Qt messages routed to it while capturing is on.
 */
#include "service/LogSink.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>

using namespace vora;

namespace {

// Everything written to a temporary stream.
QByteArray contents(std::FILE* f) {
    // Flushing and rewinding are needed before reading back a stream that was just written through
    // the same FILE.
    std::fflush(f);
    std::rewind(f);
    QByteArray out;
    char buf[4096];
    // fread returns 0 at end of file, which ends the loop.
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, f))
        out.append(buf, static_cast<qsizetype>(n));
    return out;
}

} // namespace

TEST(LogSink, PrefixesEachLineWithItsSyslogPriority) {
    struct Case {
        LogPriority priority;
        QString message;
        QByteArray line;
    };
    const Case cases[] = {
        {LogPriority::Error, "History file cannot be written", "<3>History file cannot be written"},
        {LogPriority::Warning, "Link lost", "<4>Link lost"},
        {LogPriority::Notice, "Connected to 127.0.0.1:2000", "<5>Connected to 127.0.0.1:2000"},
        {LogPriority::Info, "Viewer left", "<6>Viewer left"},
        {LogPriority::Debug, "x", "<7>x"},
        // One event is one line, whatever the message holds.
        {LogPriority::Warning, "broker said:\nnot authorised\r\n", "<4>broker said: not authorised"},
        {LogPriority::Info, "Kanal \u00b0C",
         QByteArray("<6>Kanal \xc2\xb0"
                    "C")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogSink::line(c.priority, c.message), c.line) << c.message.toStdString();
}

TEST(LogSink, WritesWholeLinesAndTakesQtMessages) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        LogSink sink(f);
        sink.notice(QStringLiteral("Service started"));
        // Qt messages go to the sink only between these two calls; passing nullptr stops the
        // capture before the sink goes out of scope.
        LogSink::captureQtMessages(&sink);
        qWarning("socket %d failed", 3);
        qInfo("ready");
        LogSink::captureQtMessages(nullptr);
    }
    EXPECT_EQ(contents(f), QByteArray("<5>Service started\n<4>socket 3 failed\n<6>ready\n"));
    std::fclose(f);
}
