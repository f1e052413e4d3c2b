#pragma once

#include "history/HistoryDb.h"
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

private:
    HistoryDb db_;
};

} // namespace vora
