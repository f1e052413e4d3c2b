#pragma once

#include "history/HistoryBlock.h"
#include "history/HistoryDb.h"
#include "history/HistoryEnergy.h"
#include "history/HistoryEvent.h"
#include "history/HistoryTypes.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace vora {

// The writing side of the history, used by one thread: merges frames into minute blocks and
// writes them, their minute and hour summaries, channel labels and link events in one
// transaction per commit. Every write replaces whole rows computed from the merged state, so
// writing the same second again (a later frame of it, or a retry after a failed commit) never
// stores a sample twice. A failed commit keeps everything for the next attempt.
class HistoryWriter {
public:
    explicit HistoryWriter(QString path);
    ~HistoryWriter();

    // See HistoryDb::open. Loads the latest channel labels.
    void open(QString* setAside = nullptr);
    bool isOpen() const { return db_.isOpen(); }
    HistoryDb& db() { return db_; }

    // Merges one second of samples: a later call for the same second and channel wins.
    void add(const HistoryFrame& frame);
    // Merges samples of an imported file without replacing a sample already there; returns how
    // many were new.
    int addImported(int channel, const std::vector<StoredSample>& samples, const ChannelLabel& label);
    void addLinkEvent(qint64 atMs, bool connected);
    // Adds energy increments: parts of the same counter, direction and minute add up, here and
    // with what is stored.
    void addEnergy(const std::vector<EnergyIncrement>& increments);
    void addEvent(const HistoryEvent& event);

    // Commits what is pending, then in one transaction replaces the stored increments of
    // `counters` (both directions) within [fromMs, toMs) by `increments` (those outside are
    // ignored). Returns the stored totals of the range before, per counter and direction.
    std::vector<EnergyRecountChange> replaceEnergy(const std::vector<EnergyCounterId>& counters,
                                                   qint64 fromMs, qint64 toMs,
                                                   const std::vector<EnergyIncrement>& increments);

    bool hasPending() const;
    // Writes everything merged since the last commit; raises HistoryDbError and keeps it on failure.
    void commit();

    // Commits reach the disk at the latest `interval` after they are made: syncLogIfDue() syncs
    // the log once the oldest commit not yet on the disk is that old, so a power cut loses at
    // most that much, and a crash of the program nothing committed. `steadyMs` reads a steady
    // clock in milliseconds (the system clock's steady reading when empty).
    void setLogSync(std::chrono::milliseconds interval, std::function<qint64()> steadyMs = {});
    // How long until the commits not yet on the disk must be synced (zero when they are due);
    // empty when none wait.
    std::optional<std::chrono::milliseconds> untilLogSyncDue() const;
    void syncLogIfDue();
    // Syncs whatever commit is not yet on the disk.
    void syncLogNow();

    // Deletes samples and summaries older than `days` days before `nowSecond`; 0 keeps everything.
    void prune(int days, qint64 nowSecond);
    void setSetting(const QString& name, qint64 value);
    qint64 setting(const QString& name, qint64 fallback);

private:
    struct Statements;
    HistoryBlock& blockFor(qint64 minute, int channel);
    void noteLabel(int channel, qint64 second, const HistorySample& sample);
    void evictCleanBlocks();
    using ChannelSums = std::array<SummaryPoint, kHistoryChannels + 1>; // by channel number
    // Sums the hour's stored minutes, all or all but one; the sums of the channels whose bits are
    // set are then stored as the hour's.
    ChannelSums sumMinutes(qint64 hour, std::optional<qint64> leftOut);
    void saveHourSums(qint64 hour, std::uint16_t channels, const ChannelSums& sums);
    struct HourChange;
    // Sums the hour again for the channels the commit changed. When it changed one minute of it,
    // that minute's stored summaries are added to the hour's other minutes, which are read from
    // the file once for the minute instead of at every commit.
    void sumHour(qint64 hour, const HourChange& change);
    bool hasLabelBefore(int channel, qint64 second);
    // (kind, number, direction, minute or quarter in UTC ms)
    using EnergyKey = std::tuple<int, int, int, qint64>;
    // Sums the counter's quarters that overlap [fromMs, toMs) again from their minutes.
    void sumQuarters(const EnergyKey& counter, qint64 fromMs, qint64 toMs);
    void writeEnergy();
    template <typename Work> void inTransaction(Work work);

    HistoryDb db_;
    std::chrono::milliseconds logSyncInterval_ = kHistoryLogSyncInterval;
    std::function<qint64()> steadyMs_;
    std::optional<qint64> unsyncedSinceMs_; // the oldest commit not yet on the disk
    std::unique_ptr<Statements> st_;
    std::map<std::pair<qint64, int>, HistoryBlock> blocks_;
    std::set<std::pair<qint64, int>> dirty_;
    std::vector<ChannelLabel> pendingLabels_;
    std::vector<std::pair<qint64, bool>> pendingLinks_;
    std::map<EnergyKey, double> pendingEnergy_;
    std::vector<HistoryEvent> pendingEvents_;
    std::array<std::optional<ChannelLabel>, kHistoryChannels> lastLabel_;
    qint64 newestMinute_ = 0;
    // The hour's stored minutes but one, as sumHour() last read them; forgotten when a commit
    // fails or several minutes of the hour change at once.
    struct HourRest {
        qint64 hour = 0;
        qint64 leftOut = 0;
        ChannelSums sums{};
    };
    std::optional<HourRest> hourRest_;
};

} // namespace vora
