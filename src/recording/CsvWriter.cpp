/*
 * Turns a sheet into CSV bytes and writes them out. exportCsv picks the separator from the
 * regional decimal separator. writeCsv encodes through csvBytes and hands the bytes to
 * writeFileAtomically. csvBytes builds each record cell by cell, quoting through csvField.
 */
#include "recording/CsvWriter.h"

#include "platform/RegionalFormat.h"

namespace vora {

namespace {
// Progress is told after every 4000th row, for example at rows 4000 and 8000 of 10000; the last
// stretch gets no call.
constexpr int kRowsPerProgress = 4000;
} // namespace

QChar csvSeparator(const RegionalFormat& regional) {
    return regional.decimalSeparator == u',' ? u';' : u',';
}

QString csvField(const QString& text, QChar separator) {
    const bool quote =
        text.contains(separator) || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!quote)
        return text;
    QString field = text;
    field.replace(u'"', QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

std::optional<QByteArray> csvBytes(const SheetTable& sheet, const CsvStyle& style,
                                   const WorkProgress& progress) {
    const int columns = sheet.columnCount();
    const int rows = sheet.rowCount();
    QByteArray bytes = style.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    QString record;
    for (int r = 0; r < rows; ++r) {
        record.clear();
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                record += style.separator;
            const QString text = sheet.csvCellText(c, r);
            // Header cells from quotedHeadersFrom on are quoted even without need, with their
            // quotes doubled; an empty one goes through csvField and stays bare.
            if (r == 0 && style.quotedHeadersFrom >= 0 && c >= style.quotedHeadersFrom && !text.isEmpty())
                record += u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
            else
                record += csvField(text, style.separator);
        }
        record += QLatin1StringView("\r\n");
        bytes += record.toUtf8();
        // A false answer drops everything built so far, so writeCsv writes nothing.
        if (progress && (r + 1) % kRowsPerProgress == 0 && !progress(r + 1, rows))
            return std::nullopt;
    }
    return bytes;
}

bool writeCsv(const SheetTable& sheet, const QString& fileName, const CsvStyle& style,
              const WorkProgress& progress) {
    const auto bytes = csvBytes(sheet, style, progress);
    if (!bytes)
        return false;
    writeFileAtomically(fileName, *bytes);
    return true;
}

bool exportCsv(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
               const WorkProgress& progress) {
    CsvStyle style;
    style.separator = csvSeparator(regional);
    return writeCsv(LogSheet(table, regional), fileName, style, progress);
}

} // namespace vora
