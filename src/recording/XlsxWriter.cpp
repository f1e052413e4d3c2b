/*
 * Turns a SheetTable into a one-sheet .xlsx workbook with libxlsxwriter in constant-memory mode,
 * writing into an AtomicPath in the target's folder. Workbook owns the library's workbook and
 * formats and sends every failing step to the AtomicPath. writeXlsx sets column widths from
 * content, freezes the header row and writes cells row by row, asking the progress callback
 * whether to continue. It then closes the workbook and commits the file only after xlsxDamage
 * reads it back. xlsxCellValue and the pattern converters decide from regional text how a cell and
 * its date or time formats are written.
 */
#include "recording/XlsxWriter.h"

#include "platform/RegionalFormat.h"
#include "platform/VoraError.h"
#include "recording/AtomicFile.h"
#include "recording/XlsWriter.h"
#include "recording/XlsxCheck.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vora {

namespace {

// Progress is reported after each 4000th row only: 10,000 rows give calls at 4000 and 8000 and
// none for the last 2000.
constexpr int kRowsPerProgress = 4000;
constexpr int kXlsxMaxTextLength = 32767;
// Upper bound, in characters, of a column's width however wide its widest cell is.
constexpr double kMaxColumnWidth = 60;

// Plain decimal text in the regional format: sign, digits, one separator; at least one digit.
bool regionalNumber(const QString& text, QChar separator, double& value) {
    // Texts over 40 characters are refused before any character is inspected.
    if (text.isEmpty() || text.size() > 40)
        return false;
    QByteArray plain;
    int digits = 0;
    bool separatorSeen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A minus counts only as the first character; "-" alone has no digit and is refused.
        if (i == 0 && c == u'-') {
            plain += '-';
        } else if (c >= u'0' && c <= u'9') {
            plain += static_cast<char>(c.unicode());
            ++digits;
        } else if (c == separator && !separatorSeen) {
            separatorSeen = true;
            plain += '.';
        } else {
            return false;
        }
    }
    if (digits == 0)
        return false;
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

// Dates turn Qt's M into m ("dd.MM.yyyy" gives "dd.mm.yyyy"); times turn H into h and AP/ap into
// AM/PM or am/pm.
QString convertPattern(QString pattern, bool date) {
    if (date) {
        pattern.replace(u'M', u'm');
    } else {
        pattern.replace(u'H', u'h');
        pattern.replace(QLatin1StringView("AP"), QLatin1StringView("AM/PM"));
        pattern.replace(QLatin1StringView("ap"), QLatin1StringView("am/pm"));
    }
    return pattern;
}

// The workbook and its formats; closed (and so written) by close(). Every step that fails
// raises the reason through `file`.
class Workbook {
public:
    Workbook(AtomicPath& file, const XlsxLayout& layout)
        : file_(file) {
        // The library's scratch files go beside the target, not to a temporary folder that may
        // be full while the target's folder has room.
        const QByteArray scratch = QFile::encodeName(file.folder());
        lxw_workbook_options options{};
        // Constant-memory mode writes rows out as they are finished, which needs rows in ascending
        // order; writeXlsx writes them top to bottom.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        options.tmpdir = const_cast<char*>(scratch.constData());
        // Cleared so that an errno left by an earlier call is not reported as this failure's
        // reason.
        errno = 0;
        book_ = workbook_new_opt(QFile::encodeName(file.path()).constData(), &options);
        if (!book_)
            file.fail(errno ? QString::fromLocal8Bit(std::strerror(errno))
                            : QStringLiteral("The workbook could not be started."));
        sheet_ = workbook_add_worksheet(book_, layout.sheetName.constData());
        header_ = workbook_add_format(book_);
        date_ = numberFormat(layout.dateFormat);
        time_ = numberFormat(layout.timeFormat);
        dateTime_ = numberFormat(layout.dateTimeFormat);
        if (!sheet_ || !header_ || !date_ || !time_ || !dateTime_)
            file.fail(QStringLiteral("The workbook could not be started."));
        format_set_bold(header_);
    }
    // Closes a workbook that close() never reached, as on cancel or on a failure raised while
    // writing; close() nulls book_ so the workbook is never closed twice.
    ~Workbook() {
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_worksheet* sheet() const { return sheet_; }
    lxw_format* header() const { return header_; }
    lxw_format* date() const { return date_; }
    lxw_format* time() const { return time_; }
    lxw_format* dateTime() const { return dateTime_; }

    // A step's result: anything but success stops the export with the library's reason.
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR)
            file_.fail(QString::fromUtf8(lxw_strerror(error)));
    }

    void close() {
        errno = 0;
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR) {
            // errno is kept before anything else can change it, and an operating system reason is
            // preferred over the library's.
            const int savedErrno = errno;
            file_.fail(savedErrno ? QString::fromLocal8Bit(std::strerror(savedErrno))
                                  : QString::fromUtf8(lxw_strerror(error)));
        }
    }

private:
    // Null when the library cannot add a format; the constructor checks every format it builds
    // this way.
    lxw_format* numberFormat(const QString& pattern) {
        lxw_format* format = workbook_add_format(book_);
        if (format)
            format_set_num_format(format, pattern.toUtf8().constData());
        return format;
    }

    AtomicPath& file_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* header_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* time_ = nullptr;
    lxw_format* dateTime_ = nullptr;
};

// Column widths in characters, from the widest cell of each column.
std::vector<double> contentWidths(const SheetTable& sheet) {
    // Every column starts at 8 characters and grows to its widest cell, capped at 60: cells of
    // width 5, 30 and 90 leave it at 8, then 30, then 60.
    std::vector<double> widths(static_cast<std::size_t>(sheet.columnCount()), 8.0);
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c)
            widths[c] = std::max(widths[c], std::min(sheet.cellWidth(c, r), kMaxColumnWidth));
    return widths;
}

void writeCell(Workbook& book, const SheetCell& cell, int column, int row) {
    lxw_worksheet* sheet = book.sheet();
    const auto r = static_cast<lxw_row_t>(row);
    const auto c = static_cast<lxw_col_t>(column);
    switch (cell.kind) {
    // Empty cells are left unwritten.
    case SheetCell::Kind::Empty:
        return;
    case SheetCell::Kind::Number:
        book.check(worksheet_write_number(sheet, r, c, cell.number, nullptr));
        return;
    case SheetCell::Kind::Date: {
        lxw_datetime when{cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0.0};
        book.check(worksheet_write_datetime(sheet, r, c, &when, book.date()));
        return;
    }
    case SheetCell::Kind::Time: {
        lxw_datetime when{
            0, 0, 0, cell.time.hour(), cell.time.minute(), static_cast<double>(cell.time.second())};
        book.check(worksheet_write_datetime(sheet, r, c, &when, book.time()));
        return;
    }
    case SheetCell::Kind::DateTime: {
        lxw_datetime when{cell.date.year(), cell.date.month(),  cell.date.day(),
                          cell.time.hour(), cell.time.minute(), static_cast<double>(cell.time.second())};
        book.check(worksheet_write_datetime(sheet, r, c, &when, book.dateTime()));
        return;
    }
    case SheetCell::Kind::Text:
        break;
    }
    // Carriage returns are removed before the emptiness test, so a cell holding only "\r" writes
    // nothing; texts in row 0 get the bold header format.
    QString text = cell.text;
    text.remove(u'\r');
    if (text.isEmpty())
        return;
    text.truncate(kXlsxMaxTextLength);
    book.check(
        worksheet_write_string(sheet, r, c, text.toUtf8().constData(), row == 0 ? book.header() : nullptr));
}

} // namespace

XlsxCellValue xlsxCellValue(const QString& text, int column, int row, const RegionalFormat& regional) {
    XlsxCellValue value;
    // The header row is always text.
    if (row == 0)
        return value;
    if (column == 0) {
        const QDate date = regional.readDate(text);
        // Dates before 1900 stay text.
        if (date.isValid() && date.year() >= 1900) {
            value.kind = XlsxCellValue::Kind::Date;
            value.year = date.year();
            value.month = date.month();
            value.day = date.day();
        }
        return value;
    }
    if (column == 1) {
        // Times are read with the regional long time pattern only.
        const QTime time = QTime::fromString(text, regional.longTimeFormat);
        if (time.isValid()) {
            value.kind = XlsxCellValue::Kind::Time;
            value.hour = time.hour();
            value.minute = time.minute();
            value.second = time.second();
        }
        return value;
    }
    if (regionalNumber(text, regional.decimalSeparator, value.number))
        value.kind = XlsxCellValue::Kind::Number;
    return value;
}

QString xlsxDateFormat(const QString& qtPattern) {
    return convertPattern(qtPattern, true);
}

QString xlsxTimeFormat(const QString& qtPattern) {
    return convertPattern(qtPattern, false);
}

bool writeXlsx(const SheetTable& sheet, const QString& fileName, const XlsxLayout& layout,
               const WorkProgress& progress) {
    const int columns = sheet.columnCount();
    const int rows = sheet.rowCount();
    AtomicPath file(fileName);
    // The row limit is checked before the workbook is started, so no file is begun for a table
    // that cannot fit.
    if (rows > kXlsxMaxRows)
        file.fail(
            QStringLiteral("%1 rows are more than a workbook sheet takes (%2).").arg(rows).arg(kXlsxMaxRows));
    {
        // The block ends the workbook's life before commit, so the destructor has nothing left to
        // close and the file is complete when it is read back.
        Workbook book(file, layout);
        const std::vector<double> widths = contentWidths(sheet);
        for (int c = 0; c < columns; ++c)
            book.check(worksheet_set_column(book.sheet(), static_cast<lxw_col_t>(c),
                                            static_cast<lxw_col_t>(c), widths[c], nullptr));
        // Row 0 stays in view while scrolling.
        worksheet_freeze_panes(book.sheet(), 1, 0);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                writeCell(book, sheet.cell(c, r), c, r);
            // On cancel this returns from inside the block: the destructor closes the partial
            // workbook and commit is never reached.
            if (progress && (r + 1) % kRowsPerProgress == 0 && !progress(r + 1, rows))
                return false;
        }
        book.close();
    }
    // xlsxDamage reads the finished file back before it replaces the target.
    file.commit(xlsxDamage);
    return true;
}

bool exportXlsx(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
                const WorkProgress& progress) {
    // Only the date and time patterns come from the regional format; the sheet name and the
    // date-time pattern keep XlsxLayout's defaults.
    XlsxLayout layout;
    layout.dateFormat = xlsxDateFormat(regional.shortDateFormat);
    layout.timeFormat = xlsxTimeFormat(regional.longTimeFormat);
    return writeXlsx(LogSheet(table, regional), fileName, layout, progress);
}

} // namespace vora
