#pragma once

#include "history/HistoryTypes.h"
#include "platform/RegionalFormat.h"
#include "recording/LogFile.h"

#include <QByteArray>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <array>
#include <vector>

namespace vora {

// The samples of a log file of the log table, ready for the history.
struct LogImport {
    std::array<std::vector<StoredSample>, kHistoryChannels> samples; // by channel, in row order
    std::array<QString, kHistoryChannels> names;                     // from the header row
    int rowsWithValues = 0;
    // Rows holding values whose date and time cannot be read in the regional format, or name a
    // local time that did not exist or happened twice (at a daylight-saving change): skipped.
    int undatedRows = 0;
    // Cells that are neither empty nor a number: skipped.
    int unreadableValues = 0;
    // Cells that read as a number the history cannot hold: not finite ("nan", "inf") or beyond
    // single precision ("1e39"). Skipped.
    int outOfRangeValues = 0;

    int sampleCount() const;
};

// Reads a log file's bytes (the log table's file format): column 0 is the date, column 1 the
// time, column N+1 channel N's display text. Dates and times are read in `format` and in the
// time zone `zone`. Raises VoraError when the file itself is broken.
LogImport readLogImport(const QByteArray& bytes, const QString& source, const RegionalFormat& format,
                        const QTimeZone& zone);
// The same, reporting how far it has come now and then; empty when `progress` returned false.
std::optional<LogImport> readLogImport(const QByteArray& bytes, const QString& source,
                                       const RegionalFormat& format, const QTimeZone& zone,
                                       const WorkProgress& progress);

// Reads a log file and takes it apart (readLogImport) on a thread of its own, so the window
// stays responsive with a big file; the owner polls it. The thread shares its state with the
// job and is never waited for: a job ended or dropped leaves it to finish on its own.
class LogImportJob {
public:
    LogImportJob(QString file, RegionalFormat format, QTimeZone zone);
    // Cancels the work if it still runs.
    ~LogImportJob();
    LogImportJob(const LogImportJob&) = delete;
    LogImportJob& operator=(const LogImportJob&) = delete;

    // Waits up to `timeout` for the end of the work; true once it has ended.
    bool waitFor(std::chrono::milliseconds timeout);
    // How far the work has come: done and total.
    std::pair<qint64, qint64> progress() const;
    void cancel();
    // Once ended: what was read, empty when cancelled; raises the VoraError met.
    std::optional<LogImport> take();

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The UTC second of a local date and time in `zone`; empty when that local time did not exist
// or happened twice.
std::optional<qint64> unambiguousUtc(const QDate& date, const QTime& time, const QTimeZone& zone);

} // namespace vora
