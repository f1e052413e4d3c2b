#pragma once

#include "recording/LogFile.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace vora {

struct RegionalFormat;

// One cell of a table written to a spreadsheet or CSV file: its kind and value, and the text it
// is shown as where that text should be kept (a number as the table shows it).
struct SheetCell {
    enum class Kind { Empty, Text, Number, Date, Time, DateTime };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDate date;
    QTime time;
};

// A cell's text in a CSV file: dates as yyyy-MM-dd and date-times as yyyy-MM-dd HH:mm:ss (which
// every spreadsheet reads as such), a time or number as its text (a number without one in the
// shortest exact form with a full stop), text as it is.
QString csvText(const SheetCell& cell);
// A cell's width in characters as a sheet shows it.
double shownWidth(const SheetCell& cell);

// A table as the spreadsheet and CSV writers take it: row 0 is the header row.
class SheetTable {
public:
    virtual ~SheetTable() = default;
    virtual int columnCount() const = 0;
    // The rows to write, header row included.
    virtual int rowCount() const = 0;
    virtual SheetCell cell(int column, int row) const = 0;
    // The same as csvText(cell()) and shownWidth(cell()); a table may give them more cheaply.
    virtual QString csvCellText(int column, int row) const { return csvText(cell(column, row)); }
    virtual double cellWidth(int column, int row) const { return shownWidth(cell(column, row)); }
};

// The log table as a sheet: rows up to the last one holding a text (no trailing empty rows);
// below the header, column 0 holding a date in the regional short date format is a date,
// column 1 holding a time in the long time format a time, a plain decimal number in the regional
// format a number (keeping its text), anything else text.
class LogSheet final : public SheetTable {
public:
    LogSheet(const LogTable& table, const RegionalFormat& regional);
    int columnCount() const override { return table_.columnCount(); }
    int rowCount() const override { return rows_; }
    SheetCell cell(int column, int row) const override;
    // Only the date column is converted; every other cell keeps the table's text.
    QString csvCellText(int column, int row) const override;
    double cellWidth(int column, int row) const override;

private:
    // The date of a date-column text; the last one is kept, as rows share their dates.
    QDate dateOf(const QString& text) const;

    const LogTable& table_;
    const RegionalFormat& regional_;
    int rows_;
    mutable QString lastDateText_;
    mutable QDate lastDate_;
    mutable QString lastIsoDate_; // lastDate_ as yyyy-MM-dd, or the text when it is no date
};

// The rows of `table` up to its last row holding a text, header row included (at least 1).
int rowsHoldingText(const LogTable& table);

} // namespace vora
