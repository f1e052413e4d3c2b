#pragma once

#include "platform/ErrorReport.h"
#include "service/LogSink.h"

namespace vora {

// Where the core's reports go in the service: there is nobody to show a box to, so an error
// report becomes an error line, a message a notice and an information a warning.
class LogReports : public ReportSink {
public:
    explicit LogReports(LogSink& log)
        : log_(log) {}

    void report(ReportKind kind, const QString& text) override {
        switch (kind) {
        case ReportKind::Error:
            log_.error(text);
            return;
        case ReportKind::Message:
            log_.notice(text);
            return;
        case ReportKind::Information:
            log_.warning(text);
            return;
        }
    }

private:
    LogSink& log_;
};

} // namespace vora
