#pragma once

#include "history/HistoryDb.h"
#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"
#include "history/HistoryTypes.h"

#include <array>
#include <memory>
#include <vector>

namespace vora {

// Reads the history for the window and exports, on a connection of its own (WAL lets it read
// while the writer thread writes). Ranges are UTC seconds, `from` included, `to` excluded.
class HistoryReader {
public:
    explicit HistoryReader(QString path);
    ~HistoryReader();

    // Opens the file when it exists; raises HistoryDbError when it cannot be read.
    bool open();
    bool isOpen() const { return db_.isOpen(); }

    std::vector<StoredSample> samples(int channel, qint64 from, qint64 to);
    std::vector<SummaryPoint> minutes(int channel, qint64 from, qint64 to);
    std::vector<SummaryPoint> hours(int channel, qint64 from, qint64 to);
    // Hour summaries of every channel in one pass over the table (index 0 is channel 1).
    std::array<std::vector<SummaryPoint>, kHistoryChannels> hoursOfAll(qint64 from, qint64 to);
    // The names and units a channel had during the range, oldest first (the one in force at
    // `from` included).
    std::vector<ChannelLabel> labels(int channel, qint64 from, qint64 to);
    // Link changes during the range: UTC milliseconds and whether the link came up.
    std::vector<std::pair<qint64, bool>> linkEvents(qint64 from, qint64 to);
    // Time of the oldest and newest stored sample of any channel (0, 0 when empty).
    std::pair<qint64, qint64> span();
    qint64 sizeOnDisk() const { return db_.sizeOnDisk(); }

    // Events in [fromMs, toMs) (UTC milliseconds), oldest first; at most `limit` of them.
    std::vector<HistoryEvent> events(qint64 fromMs, qint64 toMs, qint64 limit = -1);
    // The counters the history holds energy of, energy before charge, by number.
    std::vector<EnergyCounterId> energyCounters();
    // A counter's stored minutes in [fromMs, toMs), in time order, both directions.
    std::vector<EnergyIncrement> energyMinutes(EnergyCounterId counter, qint64 fromMs, qint64 toMs);
    // The bars of a local day, month or year in `zone`, with the period's and the previous
    // period's totals.
    EnergyBars energyBars(const EnergyBarsRequest& request, const QTimeZone& zone);
    // What each stored counter restarts from on `today` (a local day in `zone`).
    std::vector<EnergyRestore> readEnergyRestore(const QDate& today, const QTimeZone& zone);

private:
    bool hasTable(const char* name);
    // The counter's amounts in each interval between neighbouring edges (UTC ms, ascending), from
    // quarters where every edge is on one, else from minutes.
    std::vector<double> energySums(EnergyCounterId counter, EnergyCounter::Direction direction,
                                   const std::vector<qint64>& edges);

    HistoryDb db_;
};

} // namespace vora
