#pragma once

#include "recording/LogFile.h"
#include "recording/SheetTable.h"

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

// How a workbook is laid out: its one sheet's name and the spreadsheet number formats of its
// dates, times and date-times.
struct XlsxLayout {
    QByteArray sheetName = "Log";
    QString dateFormat = QStringLiteral("dd.mm.yyyy");
    QString timeFormat = QStringLiteral("hh:mm:ss");
    QString dateTimeFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
};

// The most rows a workbook sheet takes, header row included.
inline constexpr int kXlsxMaxRows = 1'048'576;

// Writes the sheet as an .xlsx workbook with one sheet: dates, times and numbers as such, the
// rest as text, the header row bold and frozen, columns sized to their content. The workbook and
// the library's scratch files are written in the target's folder, every step is checked, and
// the finished file is read back (xlsxDamage) before it is renamed over the target, so a failed,
// cut or cancelled export leaves an existing file as it was. False when cancelled. Raises
// VoraError naming the cause.
bool writeXlsx(const SheetTable& sheet, const QString& fileName, const XlsxLayout& layout,
               const WorkProgress& progress = {});

// The log table as an .xlsx workbook with one sheet "Log", up to its last row holding a sample,
// in the regional date and time formats.
bool exportXlsx(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
                const WorkProgress& progress = {});

} // namespace vora
