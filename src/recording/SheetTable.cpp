/*
 * Turns the log table's texts into typed sheet cells, with their CSV text and their shown widths.
 * LogSheet counts the rows to write once, when it is built, and then answers each cell on demand.
 * csvCellText and cellWidth skip the full conversion: they read cells in place and convert only
 * the date column. dateOf and csvCellText share a one-entry cache holding the last date text, its
 * date and its yyyy-MM-dd form; the cache is mutable so that const reads can refill it.
 */
#include "recording/SheetTable.h"

#include "platform/RegionalFormat.h"
#include "recording/XlsxWriter.h"

namespace vora {

// A Time or Number that kept its text returns that text unchanged, so a reading is written exactly
// as the table showed it; Text and Empty fall through to the stored text.
QString csvText(const SheetCell& cell) {
    switch (cell.kind) {
    case SheetCell::Kind::Date:
        return cell.date.toString(QStringLiteral("yyyy-MM-dd"));
    case SheetCell::Kind::DateTime:
        return cell.date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
               cell.time.toString(QStringLiteral("HH:mm:ss"));
    case SheetCell::Kind::Time:
        return cell.text.isEmpty() ? cell.time.toString(QStringLiteral("HH:mm:ss")) : cell.text;
    case SheetCell::Kind::Number:
        // Only a number without text gets here; 'g' with 9 significant digits turns 2.5 into "2.5"
        // and 1234567890 into "1.23456789e+09".
        return cell.text.isEmpty() ? QString::number(cell.number, 'g', 9) : cell.text;
    case SheetCell::Kind::Text:
    case SheetCell::Kind::Empty:
        break;
    }
    return cell.text;
}

// Kinds with a fixed form get fixed widths; anything that keeps a text counts its length plus two
// characters of margin, so "12.5" gives 6.
double shownWidth(const SheetCell& cell) {
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return 0;
    case SheetCell::Kind::Date:
        return 12;
    case SheetCell::Kind::Time:
        return 10;
    case SheetCell::Kind::DateTime:
        return 20;
    case SheetCell::Kind::Number:
        if (cell.text.isEmpty())
            return 12;
        break;
    case SheetCell::Kind::Text:
        break;
    }
    return cell.text.size() + 2.0;
}

// Scans upward from the last row and stops at the first row with any non-empty cell. Row 0 is
// never examined, so a table that holds only its header yields 1. If the last text sits in row 6,
// the result is 7. One scratch serves every read, because each view is used before the next read.
int rowsHoldingText(const LogTable& table) {
    QString scratch;
    for (int r = table.rowCount() - 1; r > 0; --r)
        for (int c = 0; c < table.columnCount(); ++c)
            if (!table.cellView(c, r, scratch).isEmpty())
                return r + 1;
    return 1;
}

LogSheet::LogSheet(const LogTable& table, const RegionalFormat& regional)
    : table_(table)
    , regional_(regional)
    , rows_(rowsHoldingText(table)) {}

// A text equal to the cached one returns the cached date without parsing. Column 0 and row 1 are
// passed so that xlsxCellValue judges the text as a date-column body cell. A text that is no date
// leaves an invalid QDate, and lastIsoDate_ keeps the text itself.
QDate LogSheet::dateOf(const QString& text) const {
    if (text != lastDateText_) {
        const XlsxCellValue value = xlsxCellValue(text, 0, 1, regional_);
        lastDateText_ = text;
        lastDate_ =
            value.kind == XlsxCellValue::Kind::Date ? QDate(value.year, value.month, value.day) : QDate();
        lastIsoDate_ = lastDate_.isValid() ? lastDate_.toString(QStringLiteral("yyyy-MM-dd")) : text;
    }
    return lastDate_;
}

// The header row and every column but the date column return the table's text unchanged.
QString LogSheet::csvCellText(int column, int row) const {
    if (column != 0 || row == 0)
        return table_.cell(column, row);
    // Rows share their dates: the date text is compared in place and converted once.
    QString scratch;
    const QStringView text = table_.cellView(column, row, scratch);
    if (text.isEmpty())
        return {};
    // The view is compared with the cached text without building a string. Only when the date
    // changes is a QString made and parsed, and that refreshes lastIsoDate_ before it is returned.
    if (text != lastDateText_)
        dateOf(text.toString());
    return lastIsoDate_;
}

// Takes the raw text length plus two for every cell, whatever its kind, so no cell is parsed here.
double LogSheet::cellWidth(int column, int row) const {
    QString scratch;
    return table_.cellView(column, row, scratch).size() + 2.0;
}

SheetCell LogSheet::cell(int column, int row) const {
    SheetCell cell;
    cell.text = table_.cell(column, row);
    if (cell.text.isEmpty())
        return cell;
    // Body cells of the date column go through the dateOf cache; a text there that is no date
    // becomes Text.
    if (column == 0 && row > 0) {
        cell.date = dateOf(cell.text);
        cell.kind = cell.date.isValid() ? SheetCell::Kind::Date : SheetCell::Kind::Text;
        return cell;
    }
    // Every other cell, header row included, is classified by xlsxCellValue. The cell keeps its
    // original text, which csvText later returns for a Number or Time.
    const XlsxCellValue value = xlsxCellValue(cell.text, column, row, regional_);
    switch (value.kind) {
    case XlsxCellValue::Kind::Text:
        cell.kind = SheetCell::Kind::Text;
        break;
    case XlsxCellValue::Kind::Number:
        cell.kind = SheetCell::Kind::Number;
        cell.number = value.number;
        break;
    case XlsxCellValue::Kind::Date:
        cell.kind = SheetCell::Kind::Date;
        cell.date = QDate(value.year, value.month, value.day);
        break;
    case XlsxCellValue::Kind::Time:
        cell.kind = SheetCell::Kind::Time;
        cell.time = QTime(value.hour, value.minute, value.second);
        break;
    }
    return cell;
}

} // namespace vora
