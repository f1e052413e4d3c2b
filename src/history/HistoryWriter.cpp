#include "history/HistoryWriter.h"

#include <sqlite3.h>

#include <algorithm>

namespace vora {

struct HistoryWriter::Statements {
    explicit Statements(sqlite3* db)
        : loadBlock(db, "SELECT utc_offset, present, vals FROM block WHERE minute=?1 AND channel=?2")
        , saveBlock(db, "INSERT OR REPLACE INTO block(minute, channel, utc_offset, present, vals) "
                        "VALUES(?1,?2,?3,?4,?5)")
        , saveMinute(db, "INSERT OR REPLACE INTO minute_summary(minute, channel, n, mn, mx, mean) "
                         "VALUES(?1,?2,?3,?4,?5,?6)")
        , saveHour(db, "INSERT OR REPLACE INTO hour_summary(hour, channel, n, mn, mx, mean) "
                       "SELECT ?1, ?2, sum(n), min(mn), max(mx), sum(mean*n)/sum(n) FROM minute_summary "
                       "WHERE minute>=?1*60 AND minute<?1*60+60 AND channel=?2 HAVING count(*)>0")
        , saveLabel(db, "INSERT OR REPLACE INTO channel_label(channel, since, name, unit_index, unit_name) "
                        "VALUES(?1,?2,?3,?4,?5)")
        , lastLabels(db, "SELECT channel, since, name, unit_index, unit_name FROM channel_label c "
                         "WHERE since=(SELECT max(since) FROM channel_label d WHERE d.channel=c.channel)")
        , saveLink(db, "INSERT OR REPLACE INTO link_event(at_ms, connected) VALUES(?1,?2)")
        , begin(db, "BEGIN IMMEDIATE")
        , commit(db, "COMMIT")
        , rollback(db, "ROLLBACK") {}

    HistoryStatement loadBlock, saveBlock, saveMinute, saveHour, saveLabel, lastLabels, saveLink;
    HistoryStatement begin, commit, rollback;
};

HistoryWriter::HistoryWriter(QString path)
    : db_(std::move(path)) {}

HistoryWriter::~HistoryWriter() {
    st_.reset();
    db_.close();
}

void HistoryWriter::open(QString* setAside) {
    st_.reset();
    db_.open(setAside);
    st_ = std::make_unique<Statements>(db_.handle());
    lastLabel_ = {};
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

HistoryBlock& HistoryWriter::blockFor(qint64 minute, int channel) {
    const auto key = std::make_pair(minute, channel);
    auto it = blocks_.find(key);
    if (it != blocks_.end())
        return it->second;
    HistoryBlock block;
    block.minute = minute;
    block.channel = channel;
    // A minute already on disk (written before a restart) is merged into, never replaced.
    st_->loadBlock.bind(1, minute).bind(2, qint64{channel});
    if (st_->loadBlock.step()) {
        block.utcOffset = static_cast<int>(st_->loadBlock.integer(0));
        block.unpack(static_cast<std::uint64_t>(st_->loadBlock.integer(1)), st_->loadBlock.blob(2));
    }
    st_->loadBlock.reset();
    return blocks_.emplace(key, block).first->second;
}

void HistoryWriter::noteLabel(int channel, qint64 second, const ChannelSample& sample) {
    std::optional<ChannelLabel>& last = lastLabel_[channel - 1];
    if (last && last->name == sample.channelName && last->unitIndex == sample.unitIndex &&
        last->unitName == sample.unitName)
        return;
    ChannelLabel label{channel, second, sample.channelName, sample.unitIndex, sample.unitName};
    // A label older than the one known (an out-of-order frame) does not replace it.
    if (last && last->since > second)
        return;
    last = label;
    pendingLabels_.push_back(label);
}

void HistoryWriter::add(const HistoryFrame& frame) {
    const qint64 minute = floorDiv(frame.second, 60);
    const int slot = static_cast<int>(frame.second - minute * 60);
    for (int i = 0; i < kHistoryChannels; ++i) {
        const std::optional<ChannelSample>& sample = frame.samples[i];
        if (!sample)
            continue;
        HistoryBlock& block = blockFor(minute, i + 1);
        block.set(slot, sample->value);
        block.utcOffset = frame.utcOffset;
        dirty_.insert({minute, i + 1});
        noteLabel(i + 1, frame.second, *sample);
    }
    newestMinute_ = std::max(newestMinute_, minute);
}

int HistoryWriter::addImported(int channel, const std::vector<StoredSample>& samples,
                               const ChannelLabel& label) {
    int added = 0;
    for (const StoredSample& s : samples) {
        const qint64 minute = floorDiv(s.second, 60);
        const int slot = static_cast<int>(s.second - minute * 60);
        HistoryBlock& block = blockFor(minute, channel);
        if (block.has(slot))
            continue;
        if (block.present == 0)
            block.utcOffset = s.utcOffset;
        block.set(slot, s.value);
        dirty_.insert({minute, channel});
        ++added;
    }
    const auto [first, last] = std::minmax_element(
        samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (!samples.empty() && !label.name.isEmpty() && !hasLabelBefore(channel, last->second)) {
        // The file's header names the channel only where the history knows no name of its own.
        ChannelLabel l = label;
        l.channel = channel;
        l.since = first->second;
        pendingLabels_.push_back(l);
    }
    return added;
}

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

bool HistoryWriter::hasPending() const {
    return !dirty_.empty() || !pendingLabels_.empty() || !pendingLinks_.empty();
}

void HistoryWriter::commit() {
    if (!hasPending())
        return;
    if (!st_)
        throw HistoryDbError(SQLITE_CANTOPEN, QStringLiteral("The history file is not open"));
    st_->begin.run();
    try {
        std::set<std::pair<qint64, int>> hours;
        for (const auto& key : dirty_) {
            const HistoryBlock& b = blocks_.at(key);
            st_->saveBlock.bind(1, b.minute)
                .bind(2, qint64{b.channel})
                .bind(3, qint64{b.utcOffset})
                .bind(4, static_cast<qint64>(b.present))
                .bindBlob(5, b.packedValues())
                .run();
            const SummaryPoint s = b.summary();
            st_->saveMinute.bind(1, b.minute)
                .bind(2, qint64{b.channel})
                .bind(3, qint64{s.count})
                .bind(4, s.min)
                .bind(5, s.max)
                .bind(6, s.mean)
                .run();
            hours.insert({floorDiv(b.minute, 60), b.channel});
        }
        for (const auto& [hour, channel] : hours)
            st_->saveHour.bind(1, hour).bind(2, qint64{channel}).run();
        for (const ChannelLabel& l : pendingLabels_)
            st_->saveLabel.bind(1, qint64{l.channel})
                .bind(2, l.since)
                .bind(3, l.name)
                .bind(4, qint64{l.unitIndex})
                .bind(5, l.unitName)
                .run();
        for (const auto& [at, connected] : pendingLinks_)
            st_->saveLink.bind(1, at).bind(2, qint64{connected ? 1 : 0}).run();
        st_->commit.run();
    } catch (...) {
        try {
            st_->rollback.run();
        } catch (...) {
        }
        throw;
    }
    dirty_.clear();
    pendingLabels_.clear();
    pendingLinks_.clear();
    evictCleanBlocks();
}

void HistoryWriter::evictCleanBlocks() {
    // The newest minute stays in memory: the next seconds land in it.
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        if (it->first.first < newestMinute_ && !dirty_.count(it->first))
            it = blocks_.erase(it);
        else
            ++it;
    }
}

void HistoryWriter::prune(int days, qint64 nowSecond) {
    if (days <= 0 || !st_)
        return;
    const qint64 cutMinute = floorDiv(nowSecond - qint64{days} * 86400, 60);
    const qint64 cutHour = floorDiv(cutMinute, 60);
    HistoryStatement b(db_.handle(), "DELETE FROM block WHERE minute<?1");
    HistoryStatement m(db_.handle(), "DELETE FROM minute_summary WHERE minute<?1");
    HistoryStatement h(db_.handle(), "DELETE FROM hour_summary WHERE hour<?1");
    HistoryStatement l(db_.handle(), "DELETE FROM link_event WHERE at_ms<?1");
    // The hour the cut falls into is summed again from the minutes that remain of it.
    HistoryStatement cutHourGone(db_.handle(), "DELETE FROM hour_summary WHERE hour=?1");
    HistoryStatement cutHourAgain(db_.handle(),
                                  "INSERT INTO hour_summary(hour, channel, n, mn, mx, mean) "
                                  "SELECT ?1, channel, sum(n), min(mn), max(mx), sum(mean*n)/sum(n) FROM "
                                  "minute_summary WHERE minute>=?1*60 AND minute<?1*60+60 GROUP BY channel");
    st_->begin.run();
    try {
        b.bind(1, cutMinute).run();
        m.bind(1, cutMinute).run();
        h.bind(1, cutHour).run();
        l.bind(1, cutMinute * 60000).run();
        cutHourGone.bind(1, cutHour).run();
        cutHourAgain.bind(1, cutHour).run();
        st_->commit.run();
    } catch (...) {
        try {
            st_->rollback.run();
        } catch (...) {
        }
        throw;
    }
    for (auto it = blocks_.begin(); it != blocks_.end();)
        it = (it->first.first < cutMinute && !dirty_.count(it->first)) ? blocks_.erase(it) : std::next(it);
    db_.exec("PRAGMA incremental_vacuum");
}

void HistoryWriter::setSetting(const QString& name, qint64 value) {
    HistoryStatement s(db_.handle(), "INSERT OR REPLACE INTO setting(name, value) VALUES(?1,?2)");
    s.bind(1, name).bind(2, value).run();
}

qint64 HistoryWriter::setting(const QString& name, qint64 fallback) {
    HistoryStatement s(db_.handle(), "SELECT value FROM setting WHERE name=?1");
    s.bind(1, name);
    const qint64 v = s.step() ? s.integer(0) : fallback;
    s.reset();
    return v;
}

} // namespace vora
