#include "history/HistoryExport.h"

#include "history/HistoryReader.h"
#include "platform/VoraError.h"
#include "recording/LogFile.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <limits>
#include <map>

#include <xlsxwriter.h>

namespace vora {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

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
    const int perChannel = level == HistoryLevel::Samples ? 1 : 3;
    const std::size_t width = channels.size() * perChannel;
    HistoryTable table;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const int ch = channels[i];
        const QString label = labelOf(reader, ch, period);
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
    for (auto& [t, values] : rows) {
        table.times.push_back(t);
        for (std::size_t c = 0; c < width; ++c)
            table.columns[c].push_back(values[c]);
    }
    return table;
}

void writeHistoryCsv(const HistoryTable& table, const QString& fileName, const QTimeZone& zone) {
    QByteArray out = "Time,UTC offset";
    for (const QString& h : table.headers)
        out += ",\"" + QString(h).replace(u'"', QStringLiteral("\"\"")).toUtf8() + '"';
    out += "\r\n";
    for (std::size_t r = 0; r < table.times.size(); ++r) {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(table.times[r], zone);
        out += t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() + ',' +
               offsetText(t.offsetFromUtc()).toLatin1();
        for (const auto& column : table.columns) {
            out += ',';
            if (!std::isnan(column[r]))
                out += QByteArray::number(column[r], 'g', 9);
        }
        out += "\r\n";
    }
    writeFileAtomically(fileName, out);
}

void writeHistoryXlsx(const HistoryTable& table, const QString& fileName, const QTimeZone& zone) {
    constexpr std::size_t kMaxRows = 1'048'575; // a sheet's rows, less the header
    if (table.times.size() > kMaxRows)
        throw VoraError(
            QStringLiteral("The period holds %1 rows, more than a workbook sheet can take; export a "
                           "shorter period or a CSV file.")
                .arg(table.times.size()));
    const QByteArray name = QFile::encodeName(fileName);
    lxw_workbook* book = workbook_new(name.constData());
    if (!book)
        throw VoraError(QStringLiteral("Cannot create file %1.").arg(fileName));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "History");
    lxw_format* timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "yyyy-mm-dd hh:mm:ss");
    worksheet_set_column(sheet, 0, 0, 20, nullptr);
    worksheet_write_string(sheet, 0, 0, "Time", nullptr);
    worksheet_write_string(sheet, 0, 1, "UTC offset", nullptr);
    for (int c = 0; c < table.headers.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c + 2), table.headers[c].toUtf8().constData(),
                               nullptr);
    for (std::size_t r = 0; r < table.times.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        const QDateTime t = QDateTime::fromSecsSinceEpoch(table.times[r], zone);
        lxw_datetime dt{t.date().year(), t.date().month(),  t.date().day(),
                        t.time().hour(), t.time().minute(), static_cast<double>(t.time().second())};
        worksheet_write_datetime(sheet, row, 0, &dt, timeFormat);
        worksheet_write_string(sheet, row, 1, offsetText(t.offsetFromUtc()).toLatin1().constData(), nullptr);
        for (std::size_t c = 0; c < table.columns.size(); ++c)
            if (!std::isnan(table.columns[c][r]))
                worksheet_write_number(sheet, row, static_cast<lxw_col_t>(c + 2), table.columns[c][r],
                                       nullptr);
    }
    const lxw_error err = workbook_close(book);
    if (err != LXW_NO_ERROR)
        throw VoraError(
            QStringLiteral("Cannot write file %1: %2").arg(fileName, QString::fromUtf8(lxw_strerror(err))));
}

} // namespace vora
