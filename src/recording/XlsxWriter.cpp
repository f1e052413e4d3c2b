#include "recording/XlsxWriter.h"

#include "platform/RegionalFormat.h"
#include "platform/VoraError.h"
#include "recording/XlsWriter.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace vora {

namespace {

constexpr int kRowsPerProgress = 4000;
constexpr int kXlsxMaxTextLength = 32767;
constexpr double kMaxColumnWidth = 60;

// Plain decimal text in the regional format: sign, digits, one separator; at least one digit.
bool regionalNumber(const QString& text, QChar separator, double& value) {
    if (text.isEmpty() || text.size() > 40)
        return false;
    QByteArray plain;
    int digits = 0;
    bool separatorSeen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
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

[[noreturn]] void failWrite(const QString& fileName, const QString& reason) {
    throw VoraError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, reason));
}

// The workbook and its formats; closed (and so written) by close().
class Workbook {
public:
    Workbook(const QString& path, const RegionalFormat& regional) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        book_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (!book_)
            return;
        sheet_ = workbook_add_worksheet(book_, "Log");
        header_ = workbook_add_format(book_);
        format_set_bold(header_);
        date_ = workbook_add_format(book_);
        format_set_num_format(date_, convertPattern(regional.shortDateFormat, true).toUtf8().constData());
        time_ = workbook_add_format(book_);
        format_set_num_format(time_, convertPattern(regional.longTimeFormat, false).toUtf8().constData());
    }
    ~Workbook() {
        if (book_)
            workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    bool ok() const { return book_ && sheet_; }
    lxw_worksheet* sheet() const { return sheet_; }
    lxw_format* header() const { return header_; }
    lxw_format* date() const { return date_; }
    lxw_format* time() const { return time_; }

    lxw_error close() {
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        return error;
    }

private:
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* header_ = nullptr;
    lxw_format* date_ = nullptr;
    lxw_format* time_ = nullptr;
};

// Column widths in characters, from the longest text of each column.
std::vector<double> contentWidths(const LogTable& table) {
    std::vector<double> widths(table.columnCount(), 8.0);
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            widths[c] = std::max(widths[c], std::min(table.cell(c, r).size() + 2.0, kMaxColumnWidth));
    return widths;
}

void writeCell(Workbook& book, const QString& rawText, int column, int row, const RegionalFormat& regional) {
    QString text = rawText;
    text.remove(u'\r');
    if (text.isEmpty())
        return;
    const XlsxCellValue value = xlsxCellValue(text, column, row, regional);
    lxw_worksheet* sheet = book.sheet();
    switch (value.kind) {
    case XlsxCellValue::Kind::Number:
        worksheet_write_number(sheet, row, static_cast<lxw_col_t>(column), value.number, nullptr);
        return;
    case XlsxCellValue::Kind::Date: {
        lxw_datetime when{value.year, value.month, value.day, 0, 0, 0.0};
        worksheet_write_datetime(sheet, row, static_cast<lxw_col_t>(column), &when, book.date());
        return;
    }
    case XlsxCellValue::Kind::Time: {
        lxw_datetime when{0, 0, 0, value.hour, value.minute, static_cast<double>(value.second)};
        worksheet_write_datetime(sheet, row, static_cast<lxw_col_t>(column), &when, book.time());
        return;
    }
    case XlsxCellValue::Kind::Text:
        break;
    }
    text.truncate(kXlsxMaxTextLength);
    worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column), text.toUtf8().constData(),
                           row == 0 ? book.header() : nullptr);
}

} // namespace

XlsxCellValue xlsxCellValue(const QString& text, int column, int row, const RegionalFormat& regional) {
    XlsxCellValue value;
    if (row == 0)
        return value;
    if (column == 0) {
        const QDate date = regional.readDate(text);
        if (date.isValid() && date.year() >= 1900) {
            value.kind = XlsxCellValue::Kind::Date;
            value.year = date.year();
            value.month = date.month();
            value.day = date.day();
        }
        return value;
    }
    if (column == 1) {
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

bool exportXlsx(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
                const WorkProgress& progress) {
    // The temporary file beside the target proves the folder writable and names why not.
    QTemporaryFile temp(fileName + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw VoraError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, temp.errorString()));
    temp.close();
    const QString tempPath = temp.fileName();

    const int columns = table.columnCount();
    const int rows = table.rowCount();
    {
        Workbook book(tempPath, regional);
        if (!book.ok())
            failWrite(fileName, QStringLiteral("The workbook could not be started"));
        const std::vector<double> widths = contentWidths(table);
        for (int c = 0; c < columns; ++c)
            worksheet_set_column(book.sheet(), static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 widths[c],
                                 c == 0   ? book.date()
                                 : c == 1 ? book.time()
                                          : nullptr);
        worksheet_freeze_panes(book.sheet(), 1, 0);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                writeCell(book, table.cell(c, r), c, r, regional);
            if (progress && (r + 1) % kRowsPerProgress == 0 && !progress(r + 1, rows))
                return false;
        }
        errno = 0;
        const lxw_error error = book.close();
        if (error != LXW_NO_ERROR) {
            const int savedErrno = errno;
            failWrite(fileName, savedErrno ? QString::fromLocal8Bit(std::strerror(savedErrno))
                                           : QString::fromUtf8(lxw_strerror(error)));
        }
    }
    // On disk before it takes the target's name.
    QFile written(tempPath);
    if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
        failWrite(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    written.close();
    written.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(fileName).constData()) != 0)
        failWrite(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);
    return true;
}

} // namespace vora
