#pragma once

#include "history/HistoryTypes.h"
#include "platform/RegionalFormat.h"

#include <QByteArray>
#include <QTimeZone>

#include <optional>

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

// The UTC second of a local date and time in `zone`; empty when that local time did not exist
// or happened twice.
std::optional<qint64> unambiguousUtc(const QDate& date, const QTime& time, const QTimeZone& zone);

} // namespace vora
