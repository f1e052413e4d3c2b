/*
 * Buffers incoming history in memory and writes it to the SQLite history file, one transaction per
 * commit: per-second samples in blocks keyed by minute and channel, channel labels, link events,
 * energy increments and events. add and addImported merge samples into blocks that blockFor first
 * loads from disk. commit saves each dirty block with its minute summary, recomputes the summaries
 * of the hours it touched, and writes labels, links, energy minutes with their quarter sums, and
 * events. Pending state is cleared only once the transaction succeeds. Statements are prepared in
 * open, and without it a transaction raises HistoryDbError; each successful transaction marks the
 * log unsynced until syncLogIfDue or syncLogNow syncs it.
 */
#include "history/HistoryWriter.h"

#include "platform/Clock.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace vora {

namespace {

// Adds a minute's summary to an hour's running sum, whose mean holds the weighted total until
// the hour is stored.
void addSummary(SummaryPoint& sum, const SummaryPoint& minute) {
    sum.min = std::min(sum.min, minute.min);
    sum.max = std::max(sum.max, minute.max);
    // Weighted by count: minutes of mean 2.0 and 4.0 with 30 samples each leave mean 180 and count
    // 60, which saveHourSums later divides to 3.0.
    sum.mean += minute.mean * minute.count;
    sum.count += minute.count;
}

} // namespace

// What a commit wrote of one hour: the channels whose minutes changed and, when they are all of
// one minute, that minute with its summaries as stored.
struct HistoryWriter::HourChange {
    // Bit n stands for channel n, so bit 0 stays clear.
    std::uint16_t channels = 0; // bits by channel number
    // The first minute seen for the hour; each later block is compared with it to set
    // severalMinutes.
    qint64 minute = 0;
    bool severalMinutes = false;
    // Indexed by channel number; only entries whose bit is set in channels are filled.
    ChannelSums stored{};
};

struct HistoryWriter::Statements {
    // addEnergy adds to an existing minute row instead of replacing it. sumQuarters rebuilds
    // quarter rows as sums of minute rows grouped into 900000 ms spans, and dropQuarters clears
    // the span first so the insert meets no existing rows. BEGIN IMMEDIATE takes the write lock as
    // the transaction starts.
    explicit Statements(sqlite3* db)
        : loadBlock(db, "SELECT utc_offset, missing, vals FROM block WHERE key=?1")
        , saveBlock(db, "INSERT OR REPLACE INTO block(key, utc_offset, missing, vals) VALUES(?1,?2,?3,?4)")
        , saveMinute(db, "INSERT OR REPLACE INTO minute_summary(key, n, s) VALUES(?1,?2,?3)")
        , hourMinutes(db, "SELECT key, n, s FROM minute_summary WHERE key>=?1 AND key<?2")
        , saveHour(db, "INSERT OR REPLACE INTO hour_summary(key, n, mn, mx, mean) VALUES(?1,?2,?3,?4,?5)")
        , dropHour(db, "DELETE FROM hour_summary WHERE key=?1")
        , saveLabel(db, "INSERT OR REPLACE INTO channel_label(channel, since, name, unit_index, unit_name) "
                        "VALUES(?1,?2,?3,?4,?5)")
        , lastLabels(db, "SELECT channel, since, name, unit_index, unit_name FROM channel_label c "
                         "WHERE since=(SELECT max(since) FROM channel_label d WHERE d.channel=c.channel)")
        , saveLink(db, "INSERT OR REPLACE INTO link_event(at_ms, connected) VALUES(?1,?2)")
        , addEnergy(db, "INSERT INTO energy_minute(kind, number, direction, minute_ms, amount) "
                        "VALUES(?1,?2,?3,?4,?5) ON CONFLICT DO UPDATE SET amount=amount+excluded.amount")
        , dropQuarters(db, "DELETE FROM energy_quarter WHERE kind=?1 AND number=?2 AND direction=?3 AND "
                           "quarter_ms>=?4 AND quarter_ms<?5")
        , sumQuarters(db, "INSERT INTO energy_quarter(kind, number, direction, quarter_ms, amount) "
                          "SELECT ?1, ?2, ?3, minute_ms - minute_ms % 900000, sum(amount) FROM energy_minute "
                          "WHERE kind=?1 AND number=?2 AND direction=?3 AND minute_ms>=?4 AND minute_ms<?5 "
                          "GROUP BY minute_ms / 900000")
        , saveEvent(db, "INSERT INTO history_event(at_ms, type, channel, value, threshold, text) "
                        "VALUES(?1,?2,?3,?4,?5,?6)")
        , begin(db, "BEGIN IMMEDIATE")
        , commit(db, "COMMIT")
        , rollback(db, "ROLLBACK") {}

    HistoryStatement loadBlock, saveBlock, saveMinute, hourMinutes, saveHour, dropHour, saveLabel, lastLabels,
        saveLink, addEnergy, dropQuarters, sumQuarters, saveEvent;
    HistoryStatement begin, commit, rollback;
};

namespace {

// One clock, built on the first call and shared by every writer that uses the default.
qint64 systemSteadyMs() {
    static const SystemClock clock;
    return clock.steadyMs();
}

} // namespace

// The file is not opened here; open must run before commit or prune do any work.
HistoryWriter::HistoryWriter(QString path)
    : db_(std::move(path))
    , steadyMs_(systemSteadyMs) {}

// Flushes what was committed but not yet synced; the statements are dropped before the connection
// they were prepared on closes.
HistoryWriter::~HistoryWriter() {
    try {
        syncLogNow();
    } catch (const HistoryDbError&) {
        // Closing the last connection checkpoints, which syncs again; nothing else to do here.
    }
    st_.reset();
    db_.close();
}

// An empty function restores the system's steady clock.
void HistoryWriter::setLogSync(std::chrono::milliseconds interval, std::function<qint64()> steadyMs) {
    logSyncInterval_ = interval;
    steadyMs_ = steadyMs ? std::move(steadyMs) : systemSteadyMs;
}

// Time left until a sync is owed, counted from the first unsynced commit and clamped at zero;
// nothing is owed when every commit is synced. Example: first unsynced at 1000 ms, interval 500
// ms, now 1200 ms gives 300 ms.
std::optional<std::chrono::milliseconds> HistoryWriter::untilLogSyncDue() const {
    if (!unsyncedSinceMs_)
        return std::nullopt;
    const qint64 left = *unsyncedSinceMs_ + logSyncInterval_.count() - steadyMs_();
    return std::chrono::milliseconds(std::max<qint64>(left, 0));
}

// Syncs only once the clamped remainder reaches zero, that is once the interval has fully passed.
void HistoryWriter::syncLogIfDue() {
    if (const auto left = untilLogSyncDue(); left && left->count() == 0)
        syncLogNow();
}

// Clearing the mark after the sync lets the next commit start a new interval; a failing syncLog
// leaves it set.
void HistoryWriter::syncLogNow() {
    if (!unsyncedSinceMs_)
        return;
    db_.syncLog();
    unsyncedSinceMs_.reset();
}

void HistoryWriter::open(QString* setAside) {
    // The statements belong to the old connection, so they go before it is reopened.
    st_.reset();
    db_.open(setAside);
    st_ = std::make_unique<Statements>(db_.handle());
    hourRest_.reset(); // a file opened again (or a new one) holds its own minutes
    lastLabel_ = {};
    // The query yields the newest label of each channel; rows naming a channel outside
    // 1..kHistoryChannels are skipped.
    while (st_->lastLabels.step()) {
        const int channel = static_cast<int>(st_->lastLabels.integer(0));
        if (channel < 1 || channel > kHistoryChannels)
            continue;
        lastLabel_[channel - 1] =
            ChannelLabel{channel, st_->lastLabels.integer(1), st_->lastLabels.text(2),
                         static_cast<int>(st_->lastLabels.integer(3)), st_->lastLabels.text(4)};
    }
    st_->lastLabels.reset();
    // Labels merged while the file was closed are still pending and compare against the new state.
    for (const ChannelLabel& l : pendingLabels_)
        lastLabel_[l.channel - 1] = l;
}

// Returns the cached block for (minute, channel), or builds one and fills it from the stored row
// if there is one, so added seconds keep what the file already holds.
HistoryBlock& HistoryWriter::blockFor(qint64 minute, int channel) {
    const auto key = std::make_pair(minute, channel);
    auto it = blocks_.find(key);
    if (it != blocks_.end())
        return it->second;
    HistoryBlock block;
    block.minute = minute;
    block.channel = channel;
    // A minute already on disk (written before a restart) is merged into, never replaced.
    st_->loadBlock.bind(1, historyKey(minute, channel));
    if (st_->loadBlock.step()) {
        // The stored value describes the missing slots; presentFrom turns it into the mask of
        // present ones that unpack takes.
        block.utcOffset = static_cast<int>(st_->loadBlock.integer(0));
        block.unpack(HistoryBlock::presentFrom(static_cast<std::uint64_t>(st_->loadBlock.integer(1))),
                     st_->loadBlock.blob(2));
    }
    // Reset so the statement can be bound again for the next block.
    st_->loadBlock.reset();
    return blocks_.emplace(key, block).first->second;
}

// Queues a label only when the channel's name or unit differs from the last one known, so a steady
// stream of frames writes a single row.
void HistoryWriter::noteLabel(int channel, qint64 second, const HistorySample& sample) {
    std::optional<ChannelLabel>& last = lastLabel_[channel - 1];
    if (last && last->name == sample.channelName && last->unitIndex == sample.unitIndex &&
        last->unitName == sample.unitName)
        return;
    ChannelLabel label{channel, second, sample.channelName, sample.unitIndex, sample.unitName};
    // A label older than the one known (an out-of-order frame) does not replace it.
    if (last && last->since > second)
        return;
    // lastLabel_ moves on at once, so later frames compare against this label.
    last = label;
    pendingLabels_.push_back(label);
}

void HistoryWriter::add(const HistoryFrame& frame) {
    // floorDiv keeps negative seconds in the right minute: second 125 gives minute 2, slot 5;
    // second -1 gives minute -1, slot 59.
    const qint64 minute = floorDiv(frame.second, 60);
    const int slot = static_cast<int>(frame.second - minute * 60);
    for (int i = 0; i < kHistoryChannels; ++i) {
        const std::optional<HistorySample>& sample = frame.samples[i];
        if (!sample)
            continue;
        HistoryBlock& block = blockFor(minute, i + 1);
        block.set(slot, sample->value);
        // The frame's offset overrides whatever the block held, so the latest frame's offset is
        // the one stored.
        block.utcOffset = frame.utcOffset;
        dirty_.insert({minute, i + 1});
        noteLabel(i + 1, frame.second, *sample);
    }
    // Tracks the newest minute for evictCleanBlocks, which keeps blocks of that minute in memory.
    newestMinute_ = std::max(newestMinute_, minute);
}

// Fills only empty slots, so imported samples never overwrite recorded ones; returns how many
// slots it filled.
int HistoryWriter::addImported(int channel, const std::vector<StoredSample>& samples,
                               const ChannelLabel& label) {
    int added = 0;
    for (const StoredSample& s : samples) {
        const qint64 minute = floorDiv(s.second, 60);
        const int slot = static_cast<int>(s.second - minute * 60);
        HistoryBlock& block = blockFor(minute, channel);
        if (block.has(slot))
            continue;
        // Only an empty block takes the imported offset; one already holding seconds keeps its
        // own.
        if (block.present == 0)
            block.utcOffset = s.utcOffset;
        block.set(slot, s.value);
        dirty_.insert({minute, channel});
        ++added;
    }
    // On an empty list both iterators are end(); the samples.empty() test below comes first, so
    // they are never read.
    const auto [first, last] = std::minmax_element(
        samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    // Queued with since at the earliest imported second, and only when no label is stored or
    // pending at or before the latest one.
    if (!samples.empty() && !label.name.isEmpty() && !hasLabelBefore(channel, last->second)) {
        // The file's header names the channel only where the history knows no name of its own.
        ChannelLabel l = label;
        l.channel = channel;
        l.since = first->second;
        pendingLabels_.push_back(l);
    }
    return added;
}

// Pending labels are checked first, as they are not yet in the file; then the file is asked.
bool HistoryWriter::hasLabelBefore(int channel, qint64 second) {
    for (const ChannelLabel& l : pendingLabels_)
        if (l.channel == channel && l.since <= second)
            return true;
    HistoryStatement s(db_.handle(), "SELECT 1 FROM channel_label WHERE channel=?1 AND since<=?2 LIMIT 1");
    s.bind(1, qint64{channel}).bind(2, second);
    const bool found = s.step();
    s.reset();
    return found;
}

void HistoryWriter::addLinkEvent(qint64 atMs, bool connected) {
    pendingLinks_.emplace_back(atMs, connected);
}

void HistoryWriter::addEnergy(const std::vector<EnergyIncrement>& increments) {
    for (const EnergyIncrement& i : increments) {
        // Nothing, or nothing countable (not a number, infinite), adds nothing.
        if (!(i.amount > 0) || !std::isfinite(i.amount) || i.counter.number < 1)
            continue;
        // A minute's start, whatever the caller handed in.
        const qint64 minute = floorDiv(i.minuteMs, 60000) * 60000;
        // Increments for the same counter, direction and minute merge into one pending amount;
        // minuteMs 125000, for example, is kept at 120000.
        pendingEnergy_[{energyKindCode(i.counter.kind), i.counter.number, energyDirectionCode(i.direction),
                        minute}] += i.amount;
    }
}

void HistoryWriter::addEvent(const HistoryEvent& event) {
    // Events without a valid time are dropped.
    if (event.time.isValid())
        pendingEvents_.push_back(event);
}

bool HistoryWriter::hasPending() const {
    return !dirty_.empty() || !pendingLabels_.empty() || !pendingLinks_.empty() || !pendingEnergy_.empty() ||
           !pendingEvents_.empty();
}

// Runs work between BEGIN and COMMIT. On any exception it rolls back and rethrows the first
// exception; a failing rollback is ignored so it cannot hide that exception.
template <typename Work> void HistoryWriter::inTransaction(Work work) {
    if (!st_)
        throw HistoryDbError(SQLITE_CANTOPEN, QStringLiteral("The history file is not open"));
    st_->begin.run();
    try {
        work();
        st_->commit.run();
        // Only the first unsynced commit sets the mark, so the sync interval runs from the oldest
        // commit not yet synced.
        if (!unsyncedSinceMs_)
            unsyncedSinceMs_ = steadyMs_();
    } catch (...) {
        try {
            st_->rollback.run();
        } catch (...) {
        }
        throw;
    }
}

// Rebuilds the quarter rows of one counter and direction over [fromMs, toMs) widened to whole
// quarters. With Q = kEnergyQuarterMs, from Q+5 becomes Q, to 2Q stays 2Q and to 2Q+1 becomes 3Q.
// Dropping first and then summing the minutes makes each quarter equal the sum of its stored
// minutes.
void HistoryWriter::sumQuarters(const EnergyKey& counter, qint64 fromMs, qint64 toMs) {
    // The key's fourth element, its time, is not used; the range comes from the arguments.
    const auto& [kind, number, direction, ignored] = counter;
    const qint64 from = floorDiv(fromMs, kEnergyQuarterMs) * kEnergyQuarterMs;
    const qint64 to = (floorDiv(toMs - 1, kEnergyQuarterMs) + 1) * kEnergyQuarterMs;
    for (HistoryStatement* s : {&st_->dropQuarters, &st_->sumQuarters})
        s->bind(1, qint64{kind})
            .bind(2, qint64{number})
            .bind(3, qint64{direction})
            .bind(4, from)
            .bind(5, to)
            .run();
}

// Adds pending energy to the minute rows, then rebuilds each touched quarter once, however many of
// its minutes changed; pending events are written in the same pass.
void HistoryWriter::writeEnergy() {
    std::set<EnergyKey> quarters;
    for (const auto& [key, amount] : pendingEnergy_) {
        const auto& [kind, number, direction, minute] = key;
        st_->addEnergy.bind(1, qint64{kind})
            .bind(2, qint64{number})
            .bind(3, qint64{direction})
            .bind(4, minute)
            .bind(5, amount)
            .run();
        // Keyed by quarter start, so two minutes of the same quarter give one entry.
        quarters.insert({kind, number, direction, floorDiv(minute, kEnergyQuarterMs) * kEnergyQuarterMs});
    }
    for (const EnergyKey& q : quarters)
        sumQuarters(q, std::get<3>(q), std::get<3>(q) + kEnergyQuarterMs);
    for (const HistoryEvent& e : pendingEvents_)
        st_->saveEvent.bind(1, e.time.toMSecsSinceEpoch())
            .bind(2, historyEventTypeName(e.type))
            .bind(3, qint64{e.channel})
            .bind(4, e.value)
            .bind(5, e.threshold)
            .bind(6, e.text)
            .run();
}

// Replaces every minute of the listed counters, in both directions, within [fromMs, toMs) with the
// in-range increments, and reports each counter's total before and after.
std::vector<EnergyRecountChange>
HistoryWriter::replaceEnergy(const std::vector<EnergyCounterId>& counters, qint64 fromMs, qint64 toMs,
                             const std::vector<EnergyIncrement>& increments) {
    // Pending data goes in first, so its energy counts in the before totals and is not added on
    // top of the replacement later.
    commit();
    std::vector<EnergyRecountChange> changes;
    // An empty or reversed range changes nothing and returns no changes.
    if (toMs <= fromMs)
        return changes;
    HistoryStatement sum(db_.handle(),
                         "SELECT total(amount) FROM energy_minute WHERE kind=?1 AND number=?2 AND "
                         "direction=?3 AND minute_ms>=?4 AND minute_ms<?5");
    HistoryStatement drop(db_.handle(),
                          "DELETE FROM energy_minute WHERE kind=?1 AND number=?2 AND direction=?3 "
                          "AND minute_ms>=?4 AND minute_ms<?5");
    const auto directions = {EnergyCounter::Direction::In, EnergyCounter::Direction::Out};
    inTransaction([&] {
        for (const EnergyCounterId& id : counters)
            for (EnergyCounter::Direction d : directions) {
                const qint64 kind = energyKindCode(id.kind), dir = energyDirectionCode(d);
                sum.bind(1, kind).bind(2, qint64{id.number}).bind(3, dir).bind(4, fromMs).bind(5, toMs);
                sum.step();
                // SQL total() gives 0.0 when no rows match, so a counter with no minutes starts at
                // zero.
                changes.push_back({id, d, sum.real(0), 0});
                sum.reset();
                drop.bind(1, kind)
                    .bind(2, qint64{id.number})
                    .bind(3, dir)
                    .bind(4, fromMs)
                    .bind(5, toMs)
                    .run();
            }
        for (const EnergyIncrement& i : increments) {
            // Increments outside the range, or not positive and finite, are skipped; those for
            // counters not listed find no change entry below and are skipped too.
            if (i.minuteMs < fromMs || i.minuteMs >= toMs || !(i.amount > 0) || !std::isfinite(i.amount))
                continue;
            auto change = std::find_if(changes.begin(), changes.end(), [&](const EnergyRecountChange& c) {
                return c.counter == i.counter && c.direction == i.direction;
            });
            if (change == changes.end())
                continue;
            // Each matching increment adds to the after total and to its minute row, merging with
            // others of the same minute.
            change->after += i.amount;
            st_->addEnergy.bind(1, qint64{energyKindCode(i.counter.kind)})
                .bind(2, qint64{i.counter.number})
                .bind(3, qint64{energyDirectionCode(i.direction)})
                .bind(4, i.minuteMs)
                .bind(5, i.amount)
                .run();
        }
        // Quarters are rebuilt over the whole range for every listed counter, even one with no
        // increments, since its minutes were dropped.
        for (const EnergyRecountChange& c : changes)
            sumQuarters(
                {energyKindCode(c.counter.kind), c.counter.number, energyDirectionCode(c.direction), 0},
                fromMs, toMs);
    });
    return changes;
}

void HistoryWriter::commit() {
    // Returns without a transaction when nothing is pending.
    if (!hasPending())
        return;
    const auto work = [this] {
        std::map<qint64, HourChange> hours;
        for (const auto& key : dirty_) {
            const HistoryBlock& b = blocks_.at(key);
            const qint64 k = historyKey(b.minute, b.channel);
            st_->saveBlock.bind(1, k)
                .bind(2, qint64{b.utcOffset})
                .bind(3, static_cast<qint64>(b.missing()))
                .bindBlob(4, b.packedValues())
                .run();
            const SummaryPoint s = b.summary();
            const QByteArray packed = packSummary(s);
            st_->saveMinute.bind(1, k).bind(2, qint64{s.count}).bindBlob(3, packed).run();
            // Blocks are grouped by hour: minutes 120 and 121 both fall in hour 2 and together set
            // severalMinutes.
            HourChange& hour = hours[floorDiv(b.minute, 60)];
            if (hour.channels == 0)
                hour.minute = b.minute;
            hour.severalMinutes = hour.severalMinutes || hour.minute != b.minute;
            // Shifted by channel number, matching the loops in sumHour and saveHourSums that start
            // at channel 1.
            hour.channels |= std::uint16_t(1u << b.channel);
            // As stored: the hour comes out exactly as if summed from the stored minutes.
            hour.stored[b.channel].count = s.count;
            unpackSummary(packed, hour.stored[b.channel]);
        }
        // Hours are summed after every minute is saved, so sumMinutes reads this transaction's
        // minutes from the file.
        for (const auto& [hour, change] : hours)
            sumHour(hour, change);
        for (const ChannelLabel& l : pendingLabels_)
            st_->saveLabel.bind(1, qint64{l.channel})
                .bind(2, l.since)
                .bind(3, l.name)
                .bind(4, qint64{l.unitIndex})
                .bind(5, l.unitName)
                .run();
        for (const auto& [at, connected] : pendingLinks_)
            st_->saveLink.bind(1, at).bind(2, qint64{connected ? 1 : 0}).run();
        writeEnergy();
    };
    try {
        inTransaction(work);
    } catch (...) {
        hourRest_.reset(); // read inside a transaction that did not go through
        throw;
    }
    // Pending state is cleared only after success; after a failure it stays, and the next commit
    // writes it again.
    dirty_.clear();
    pendingLabels_.clear();
    pendingLinks_.clear();
    pendingEnergy_.clear();
    pendingEvents_.clear();
    // Runs after dirty_ is cleared, so it drops every block older than the newest minute.
    evictCleanBlocks();
}

// Sums the stored minute summaries of one hour per channel, leaving out the minute leftOut when
// given; the result's mean is a weighted total, not yet divided.
HistoryWriter::ChannelSums HistoryWriter::sumMinutes(qint64 hour, std::optional<qint64> leftOut) {
    ChannelSums sums{};
    for (SummaryPoint& p : sums) {
        // Infinite starting bounds give way to the first real minimum and maximum.
        p.min = std::numeric_limits<double>::infinity();
        p.max = -p.min;
    }
    // The bounds are the hour's first minute and the next hour's first minute, both at channel 0.
    st_->hourMinutes.bind(1, historyKey(hour * 60, 0)).bind(2, historyKey(hour * 60 + 60, 0));
    while (st_->hourMinutes.step()) {
        const qint64 key = st_->hourMinutes.integer(0);
        const int channel = keyChannel(key);
        if (channel < 1 || channel > kHistoryChannels || (leftOut && keyTime(key) == *leftOut))
            continue;
        SummaryPoint m;
        m.count = static_cast<int>(st_->hourMinutes.integer(1));
        unpackSummary(st_->hourMinutes.blob(2), m);
        // Minutes with no samples are skipped, so their stored bounds do not enter the hour.
        if (m.count > 0)
            addSummary(sums[channel], m);
    }
    st_->hourMinutes.reset();
    return sums;
}

// When only one minute of the hour changed, the rest of the hour is read once and kept in
// hourRest_, and repeated commits into that minute add only its new summary. Example: commits at
// seconds 7505 and 7510 both change minute 125 of hour 2, so the second reuses the kept sums.
void HistoryWriter::sumHour(qint64 hour, const HourChange& change) {
    if (change.severalMinutes) {
        hourRest_.reset(); // several minutes changed: what was kept may be out of date
        saveHourSums(hour, change.channels, sumMinutes(hour, std::nullopt));
        return;
    }
    // The kept sums are reused only for the same hour with the same minute left out; any other
    // minute means reading again.
    if (!hourRest_ || hourRest_->hour != hour || hourRest_->leftOut != change.minute)
        hourRest_ = HourRest{hour, change.minute, sumMinutes(hour, change.minute)};
    ChannelSums sums = hourRest_->sums;
    // Only channels marked as changed get their minute added; saveHourSums writes no others, so
    // their sums do not matter.
    for (int channel = 1; channel <= kHistoryChannels; ++channel)
        if (((change.channels >> channel) & 1u) && change.stored[channel].count > 0)
            addSummary(sums[channel], change.stored[channel]);
    saveHourSums(hour, change.channels, sums);
}

// Writes the hours of the channels set in the mask; a channel whose hour holds no samples loses
// its hour row instead.
void HistoryWriter::saveHourSums(qint64 hour, std::uint16_t channels, const ChannelSums& sums) {
    for (int channel = 1; channel <= kHistoryChannels; ++channel) {
        if (!((channels >> channel) & 1u))
            continue;
        const SummaryPoint& h = sums[channel];
        const qint64 key = historyKey(hour, channel);
        if (h.count == 0) {
            st_->dropHour.bind(1, key).run();
            continue;
        }
        st_->saveHour.bind(1, key)
            .bind(2, qint64{h.count})
            .bind(3, h.min)
            .bind(4, h.max)
            .bind(5, h.mean / h.count)
            .run();
    }
}

void HistoryWriter::evictCleanBlocks() {
    // The newest minute stays in memory: the next seconds land in it.
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        // Only clean blocks older than the newest minute go; dirty ones wait to be written.
        if (it->first.first < newestMinute_ && !dirty_.count(it->first))
            it = blocks_.erase(it);
        else
            ++it;
    }
}

// Deletes samples, summaries, link events and energy minutes older than `days` days before
// nowSecond; nothing happens for days <= 0 or a closed file.
void HistoryWriter::prune(int days, qint64 nowSecond) {
    if (days <= 0 || !st_)
        return;
    // Example: days 1 at nowSecond 172800 cuts at second 86400, which is minute 1440 and hour 24.
    const qint64 cutMinute = floorDiv(nowSecond - qint64{days} * 86400, 60);
    const qint64 cutHour = floorDiv(cutMinute, 60);
    // Reset before any deletion, so later commits read the hour's minutes afresh.
    hourRest_.reset(); // the minutes it read may go
    HistoryStatement b(db_.handle(), "DELETE FROM block WHERE key<?1");
    HistoryStatement m(db_.handle(), "DELETE FROM minute_summary WHERE key<?1");
    HistoryStatement h(db_.handle(), "DELETE FROM hour_summary WHERE key<?1");
    HistoryStatement l(db_.handle(), "DELETE FROM link_event WHERE at_ms<?1");
    // Energy minutes go with the samples; their quarters stay, and with them every total. Minutes
    // go only up to the quarter the cut falls in, so that quarter can still be summed again.
    HistoryStatement e(db_.handle(), "DELETE FROM energy_minute WHERE minute_ms<?1");
    inTransaction([&] {
        b.bind(1, historyKey(cutMinute, 0)).run();
        m.bind(1, historyKey(cutMinute, 0)).run();
        // Hour rows carry the hour in their key's time part, so they are cut at cutHour.
        h.bind(1, historyKey(cutHour, 0)).run();
        l.bind(1, cutMinute * 60000).run();
        e.bind(1, floorDiv(cutMinute * 60000, kEnergyQuarterMs) * kEnergyQuarterMs).run();
        // The hour the cut falls into is summed again from the minutes that remain of it.
        saveHourSums(cutHour, 0xffff, sumMinutes(cutHour, std::nullopt));
    });
    // Clean cached blocks before the cut go too, so blockFor does not merge into a minute the file
    // no longer holds; dirty ones stay until a commit writes them.
    for (auto it = blocks_.begin(); it != blocks_.end();)
        it = (it->first.first < cutMinute && !dirty_.count(it->first)) ? blocks_.erase(it) : std::next(it);
    // Runs after the transaction; when the file uses incremental auto-vacuum, SQLite hands the
    // freed pages back to the file system.
    db_.exec("PRAGMA incremental_vacuum");
}

// Writes straight to the file, outside any commit transaction; an existing value of the same name
// is replaced.
void HistoryWriter::setSetting(const QString& name, qint64 value) {
    HistoryStatement s(db_.handle(), "INSERT OR REPLACE INTO setting(name, value) VALUES(?1,?2)");
    s.bind(1, name).bind(2, value).run();
}

qint64 HistoryWriter::setting(const QString& name, qint64 fallback) {
    HistoryStatement s(db_.handle(), "SELECT value FROM setting WHERE name=?1");
    s.bind(1, name);
    // fallback is returned when the name has no row.
    const qint64 v = s.step() ? s.integer(0) : fallback;
    s.reset();
    return v;
}

} // namespace vora
