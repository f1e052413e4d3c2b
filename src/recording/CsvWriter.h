#pragma once

#include "recording/LogFile.h"
#include "recording/SheetTable.h"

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

// How a CSV file is laid out beyond its fields.
struct CsvStyle {
    QChar separator = u',';
    bool byteOrderMark = true; // UTF-8 byte-order mark first
    // Header fields from this column on are always quoted (names the user chose), not only where
    // RFC 4180 needs it; -1: none.
    int quotedHeadersFrom = -1;
};

// The whole sheet as CSV: UTF-8, one record per row (header row included), fields split by the
// style's separator, every record ending in CR LF. `progress` runs every few thousand rows;
// empty when it returned false.
std::optional<QByteArray> csvBytes(const SheetTable& sheet, const CsvStyle& style,
                                   const WorkProgress& progress = {});

// Writes the sheet as a .csv file through a temporary file beside it, checked before it takes
// the name: a failure leaves an existing file as it was. False when cancelled (nothing written).
// Raises VoraError naming the cause.
bool writeCsv(const SheetTable& sheet, const QString& fileName, const CsvStyle& style,
              const WorkProgress& progress = {});

// The log table as a .csv file with the regional list separator, up to its last row holding a
// sample. False when cancelled. Raises VoraError.
bool exportCsv(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
               const WorkProgress& progress = {});

} // namespace vora
