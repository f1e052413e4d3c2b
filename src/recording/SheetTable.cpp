#include "recording/SheetTable.h"

#include "platform/RegionalFormat.h"
#include "recording/XlsxWriter.h"

namespace vora {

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

SheetCell LogSheet::cell(int column, int row) const {
    SheetCell cell;
    cell.text = table_.cell(column, row);
    if (cell.text.isEmpty())
        return cell;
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
