/*
 * Builds tables of times and value columns from stored samples, summaries or energy bars, and
 * writes them as CSV or a workbook through one sheet adapter. historyTable merges every channel's
 * points into one map keyed by time, so channels with different timestamps share a row and fill
 * the cells they lack with NaN. HistorySheet then shows the table with a header row and two
 * leading time columns in the chosen zone, leaving NaN cells empty. The workbook writer rejects a
 * table past the sheet's row limit before it writes anything.
 */
#include "history/HistoryExport.h"

#include "history/HistoryReader.h"
#include "platform/VoraError.h"
#include "recording/CsvWriter.h"
#include "recording/XlsxWriter.h"

#include <QDateTime>

#include <cmath>
#include <limits>
#include <map>

namespace vora {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The header uses the first label stored for the period; without a name it falls back to "Channel
// N", and the unit is added in brackets only when known, e.g. "Channel 3 [V]".
QString labelOf(HistoryReader& reader, int channel, const HistoryPeriod& period) {
    const std::vector<ChannelLabel> labels = reader.labels(channel, period.from, period.to);
    QString name = QStringLiteral("Channel %1").arg(channel);
    QString unit;
    if (!labels.empty()) {
        if (!labels.front().name.isEmpty())
            name = labels.front().name;
        unit = labels.front().unitName;
    }
    return unit.isEmpty() ? name : QStringLiteral("%1 [%2]").arg(name, unit);
}

// Formats an offset in seconds as a sign and hh:mm, e.g. -16200 gives "-04:30" and 0 gives
// "+00:00".
QString offsetText(int seconds) {
    const QChar sign = seconds < 0 ? u'-' : u'+';
    seconds = std::abs(seconds);
    return QStringLiteral("%1%2:%3")
        .arg(sign)
        .arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(seconds % 3600 / 60, 2, 10, QChar(u'0'));
}

} // namespace

HistoryTable historyTable(HistoryReader& reader, const std::vector<int>& channels,
                          const HistoryPeriod& period, HistoryLevel level) {
    // time -> one value per column
    std::map<qint64, std::vector<double>> rows;
    // Samples give one column per channel and summaries three (mean, min, max), so channel i's
    // columns start at i * perChannel.
    const int perChannel = level == HistoryLevel::Samples ? 1 : 3;
    const std::size_t width = channels.size() * perChannel;
    HistoryTable table;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const int ch = channels[i];
        const QString label = labelOf(reader, ch, period);
        // A row is created on its first use with NaN in every column, so a time that only some
        // channels have keeps no value for the others.
        auto cellsAt = [&](qint64 t) -> std::vector<double>& {
            auto& r = rows[t];
            if (r.empty())
                r.assign(width, kNone);
            return r;
        };
        if (level == HistoryLevel::Samples) {
            table.headers << label;
            for (const StoredSample& s : reader.samples(ch, period.from, period.to))
                cellsAt(s.second)[i] = s.value;
            continue;
        }
        table.headers << label + QStringLiteral(" mean") << label + QStringLiteral(" min")
                      << label + QStringLiteral(" max");
        const auto points = level == HistoryLevel::Minutes ? reader.minutes(ch, period.from, period.to)
                                                           : reader.hours(ch, period.from, period.to);
        for (const SummaryPoint& p : points) {
            auto& r = cellsAt(p.second);
            r[i * 3] = p.mean;
            r[i * 3 + 1] = p.min;
            r[i * 3 + 2] = p.max;
        }
    }
    table.columns.assign(width, {});
    // The map iterates in ascending time, so the rows come out sorted and every column gets
    // exactly one entry per row.
    for (auto& [t, values] : rows) {
        table.times.push_back(t);
        for (std::size_t c = 0; c < width; ++c)
            table.columns[c].push_back(values[c]);
    }
    return table;
}

HistoryTable energyBarsTable(const EnergyBars& bars, const QString& name) {
    HistoryTable table;
    const bool energy = bars.request.counter.kind == EnergyCounterId::Kind::Energy;
    const double divisor = energy ? 1000.0 : 1.0; // stored in Wh, shown in kWh
    const QString unit = energyCounterUnit(bars.request.counter);
    for (std::size_t i = 0; i < bars.size(); ++i)
        table.times.push_back(floorDiv(bars.starts[i], 1000));
    auto column = [&](const std::vector<double>& amounts) {
        std::vector<double> c;
        for (double v : amounts)
            c.push_back(v / divisor);
        table.columns.push_back(std::move(c));
    };
    // Energy counters have only an in column; charge counters get an in and an out column.
    if (energy) {
        table.headers << QStringLiteral("%1 [%2]").arg(name, unit);
        column(bars.in);
    } else {
        table.headers << QStringLiteral("%1 in [%2]").arg(name, unit)
                      << QStringLiteral("%1 out [%2]").arg(name, unit);
        column(bars.in);
        column(bars.out);
    }
    return table;
}

namespace {

// The history table as a sheet: "Time" as a local date-time, "UTC offset", then the values as
// numbers (a missing value is an empty cell).
class HistorySheet final : public SheetTable {
public:
    HistorySheet(const HistoryTable& table, const QTimeZone& zone)
        : table_(table)
        , zone_(zone) {}
    // Two time columns come before the value columns, and row 0 is the header.
    int columnCount() const override { return 2 + static_cast<int>(table_.columns.size()); }
    int rowCount() const override { return 1 + static_cast<int>(table_.times.size()); }
    SheetCell cell(int column, int row) const override {
        SheetCell cell;
        if (row == 0) {
            cell.kind = SheetCell::Kind::Text;
            cell.text = column == 0   ? QStringLiteral("Time")
                        : column == 1 ? QStringLiteral("UTC offset")
                                      : table_.headers.value(column - 2);
            return cell;
        }
        const auto r = static_cast<std::size_t>(row - 1);
        if (column < 2) {
            // Each row's time is read in the given zone, so the offset column follows
            // daylight-saving changes from row to row.
            const QDateTime t = QDateTime::fromSecsSinceEpoch(table_.times[r], zone_);
            if (column == 1) {
                cell.kind = SheetCell::Kind::Text;
                cell.text = offsetText(t.offsetFromUtc());
                return cell;
            }
            cell.kind = SheetCell::Kind::DateTime;
            cell.date = t.date();
            cell.time = t.time();
            return cell;
        }
        const double value = table_.columns[static_cast<std::size_t>(column - 2)][r];
        // A NaN leaves the cell at its default, which becomes an empty cell.
        if (!std::isnan(value)) {
            cell.kind = SheetCell::Kind::Number;
            cell.number = value;
        }
        return cell;
    }

private:
    // Both members are references, so the sheet must not outlive the table and zone it was built
    // from; here it lives only for one write call.
    const HistoryTable& table_;
    const QTimeZone& zone_;
};

} // namespace

void writeHistoryCsv(const HistoryTable& table, const QString& fileName, const QTimeZone& zone) {
    CsvStyle style;
    style.byteOrderMark = false;
    style.quotedHeadersFrom = 2; // the channels' names
    writeCsv(HistorySheet(table, zone), fileName, style);
}

void writeHistoryXlsx(const HistoryTable& table, const QString& fileName, const QTimeZone& zone) {
    // One sheet row goes to the header; the check runs before writing, so no file is touched when
    // the table is too long.
    constexpr std::size_t kMaxRows = kXlsxMaxRows - 1; // a sheet's rows, less the header
    if (table.times.size() > kMaxRows)
        throw VoraError(
            QStringLiteral("The period holds %1 rows, more than a workbook sheet can take; export a "
                           "shorter period or a CSV file.")
                .arg(table.times.size()));
    XlsxLayout layout;
    layout.sheetName = "History";
    writeXlsx(HistorySheet(table, zone), fileName, layout);
}

} // namespace vora
