#pragma once

#include "recording/LogFile.h"

#include <QString>

#include <optional>

namespace vora {

struct RegionalFormat;

// A cell's value as a spreadsheet holds it.
struct XlsxCellValue {
    enum class Kind { Text, Number, Date, Time };
    Kind kind = Kind::Text;
    double number = 0;                    // Number
    int year = 0, month = 0, day = 0;     // Date
    int hour = 0, minute = 0, second = 0; // Time
};

// How a cell of the log table is exported: below the header row, column 0 holding a date in the
// regional short date format is a date, column 1 holding a time in the long time format is a
// time, and a text that is a plain decimal number in the regional format ("12,5", "-3", "1234,")
// is a number. Anything else is text.
XlsxCellValue xlsxCellValue(const QString& text, int column, int row, const RegionalFormat& regional);

// The spreadsheet's number format for a Qt date or time pattern ("dd.MM.yyyy" -> "dd.mm.yyyy").
QString xlsxDateFormat(const QString& qtPattern);
QString xlsxTimeFormat(const QString& qtPattern);

// Writes the whole table as an .xlsx workbook with one sheet "Log": dates, times and numbers as
// such, the rest as text, the header row bold and frozen, columns sized to their content. The
// file is written beside the target and renamed over it at the end, so a failed or cancelled
// export leaves an existing file as it was. False when cancelled. Raises VoraError naming the
// cause.
bool exportXlsx(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
                const WorkProgress& progress = {});

} // namespace vora
