#include "recording/CsvWriter.h"

#include "platform/RegionalFormat.h"

namespace vora {

namespace {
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

std::optional<QByteArray> csvBytes(const LogTable& table, QChar separator, const WorkProgress& progress) {
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    QByteArray bytes("\xEF\xBB\xBF");
    QString record;
    for (int r = 0; r < rows; ++r) {
        record.clear();
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                record += separator;
            record += csvField(table.cell(c, r), separator);
        }
        record += QLatin1StringView("\r\n");
        bytes += record.toUtf8();
        if (progress && (r + 1) % kRowsPerProgress == 0 && !progress(r + 1, rows))
            return std::nullopt;
    }
    return bytes;
}

bool exportCsv(const LogTable& table, const QString& fileName, const RegionalFormat& regional,
               const WorkProgress& progress) {
    const auto bytes = csvBytes(table, csvSeparator(regional), progress);
    if (!bytes)
        return false;
    writeFileAtomically(fileName, *bytes);
    return true;
}

} // namespace vora
