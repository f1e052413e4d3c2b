#pragma once

#include "history/HistoryEnergy.h"
#include "history/HistoryPeriod.h"
#include "history/HistoryTypes.h"

#include <QString>
#include <QTimeZone>

#include <vector>

namespace vora {

class HistoryReader;

// A period of the history as a table: one row per time, columns per channel (NaN: no value).
struct HistoryTable {
    std::vector<qint64> times; // UTC seconds
    QStringList headers;       // after the two time columns
    std::vector<std::vector<double>> columns;
};

// The chosen channels over the period at the level given: every sample, or the minute or hour
// summaries (mean, minimum and maximum columns). Headers name the channel and its unit as they
// were at the start of the period.
HistoryTable historyTable(HistoryReader& reader, const std::vector<int>& channels,
                          const HistoryPeriod& period, HistoryLevel level);

// The Energy view's bars as a table: one row per bar (its local start), the amount in kWh for
// energy, in Ah "in" and "out" for charge. `name` names the counter in the headers.
HistoryTable energyBarsTable(const EnergyBars& bars, const QString& name);

// Comma-separated text through recording's CSV writer: "Time" (local, yyyy-MM-dd HH:mm:ss),
// "UTC offset" (+hh:mm), then the columns with a full stop as decimal separator. Raises
// VoraError when the file cannot be written; an existing file then stays as it was.
void writeHistoryCsv(const HistoryTable& table, const QString& fileName, const QTimeZone& zone);

// An .xlsx workbook through recording's workbook writer, with the time as a real date/time cell
// and the values as numbers. Raises VoraError when the file cannot be written or holds too many
// rows; an existing file then stays as it was.
void writeHistoryXlsx(const HistoryTable& table, const QString& fileName, const QTimeZone& zone);

} // namespace vora
