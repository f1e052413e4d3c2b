#include "history/HistoryImport.h"

#include "recording/LogFile.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace vora {

int LogImport::sampleCount() const {
    return std::accumulate(samples.begin(), samples.end(), 0,
                           [](int n, const auto& v) { return n + static_cast<int>(v.size()); });
}

std::optional<qint64> unambiguousUtc(const QDate& date, const QTime& time, const QTimeZone& zone) {
    if (!date.isValid() || !time.isValid() || !zone.isValid())
        return std::nullopt;
    // The local time read as if it were UTC; a real instant u matches when u + offset(u) == local.
    const qint64 local = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    std::optional<qint64> found;
    int matches = 0;
    for (const qint64 probe : {local - 86400, local + 86400}) {
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(probe, Qt::UTC));
        const qint64 utc = local - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC)) != offset)
            continue;
        if (found && *found == utc)
            continue;
        found = utc;
        ++matches;
    }
    if (matches != 1)
        return std::nullopt;
    return found;
}

namespace {

// A cell's number: empty when it is not one, NaN when it is one the history cannot hold.
std::optional<float> parseValue(QString text, QChar decimalSeparator) {
    text = text.trimmed();
    if (decimalSeparator != u'.')
        text.replace(decimalSeparator, u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    if (!std::isfinite(v) || std::abs(v) > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::quiet_NaN();
    return static_cast<float>(v);
}

} // namespace

LogImport readLogImport(const QByteArray& bytes, const QString& source, const RegionalFormat& format,
                        const QTimeZone& zone) {
    const LogFileContent content = parseLogFile(bytes, source);
    const LogFileContent::Size size = content.size.value_or(LogFileContent::Size{});
    constexpr int kColumns = 2 + kHistoryChannels;
    // Later cells replace earlier ones, and cells outside the table's size are ignored, as when
    // the file is loaded into the log table.
    std::map<int, std::array<QString, kColumns>> rows;
    for (const LogFileContent::Entry& entry : content.entries) {
        const auto* cell = std::get_if<LogFileContent::Cell>(&entry);
        if (!cell || cell->column < 0 || cell->row < 0 || cell->column >= size.columns ||
            cell->row >= size.rows || cell->column >= kColumns)
            continue;
        rows[cell->row][cell->column] = cell->text;
    }
    LogImport out;
    for (auto& [row, cells] : rows) {
        if (row == 0) {
            for (int ch = 0; ch < kHistoryChannels; ++ch)
                out.names[ch] = cells[ch + 2];
            continue;
        }
        bool hasValues = false;
        for (int ch = 0; ch < kHistoryChannels; ++ch)
            hasValues = hasValues || !cells[ch + 2].trimmed().isEmpty();
        if (!hasValues)
            continue;
        ++out.rowsWithValues;
        const QDate date = format.readDate(cells[0].trimmed());
        const QTime time = QTime::fromString(cells[1].trimmed(), format.longTimeFormat);
        const std::optional<qint64> utc = unambiguousUtc(date, time, zone);
        if (!utc) {
            ++out.undatedRows;
            continue;
        }
        const int offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(*utc, Qt::UTC));
        for (int ch = 0; ch < kHistoryChannels; ++ch) {
            const QString& text = cells[ch + 2];
            if (text.trimmed().isEmpty())
                continue;
            const std::optional<float> v = parseValue(text, format.decimalSeparator);
            if (!v)
                ++out.unreadableValues;
            else if (std::isnan(*v))
                ++out.outOfRangeValues;
            else
                out.samples[ch].push_back(StoredSample{*utc, *v, offset});
        }
    }
    return out;
}

} // namespace vora
