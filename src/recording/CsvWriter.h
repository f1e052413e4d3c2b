#pragma once

#include "recording/LogFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vora {

struct RegionalFormat;

// The list separator spreadsheet programs expect in the user's locale: ";" where the decimal
// separator is a comma, else ",".
QChar csvSeparator(const RegionalFormat& regional);

// One field, quoted as RFC 4180 says when it holds the separator, a quote, CR or LF.
QString csvField(const QString& text, QChar separator);

// The whole table as CSV: UTF-8 with a byte-order mark, one record per row (header row
// included), fields split by `separator`, every record ending in CR LF. `progress` runs every
// few thousand rows; empty when it returned false.
std::optional<QByteArray> csvBytes(const LogTable& table, QChar separator, const WorkProgress& progress = {});

// Writes the .csv file atomically; false when cancelled (nothing written). Raises VoraError.
bool exportCsv(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
               const WorkProgress& progress = {});

} // namespace vora
