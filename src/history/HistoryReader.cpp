/*
 * Answers the window's history queries from the SQLite file through HistoryDb and
 * HistoryStatement. Sample and summary rows carry a key that combines a time with a channel, and
 * the queries match the low four bits against the channel. Each range query therefore turns UTC
 * seconds into minute or hour key bounds, reads the rows in key order and trims them to the exact
 * range. Every public query calls open() first, and gets an empty result while the file does not
 * exist. Energy sums come from quarter rows, falling back to minute rows for any quarter that a
 * bar edge cuts.
 */
#include "history/HistoryReader.h"

#include "history/HistoryBlock.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

#include <sqlite3.h>

namespace vora {

HistoryReader::HistoryReader(QString path)
    : db_(std::move(path)) {}

HistoryReader::~HistoryReader() = default;

// Reuses an open connection and never creates the file, so any query may call it first without
// side effects.
bool HistoryReader::open() {
    if (db_.isOpen())
        return true;
    if (!QFileInfo::exists(db_.path()))
        return false;
    db_.openForReading();
    return true;
}

std::vector<StoredSample> HistoryReader::samples(int channel, qint64 from, qint64 to) {
    std::vector<StoredSample> out;
    if (!open() || to <= from)
        return out;
    // One slot per second of the range at most, capped at 2^22, so a very wide range does not
    // reserve a huge buffer up front.
    out.reserve(static_cast<std::size_t>(std::min<qint64>(to - from, 1 << 22)));
    HistoryStatement s(db_.handle(), "SELECT key, utc_offset, missing, vals FROM block "
                                     "WHERE key>=?1 AND key<?2 AND (key & 15)=?3 ORDER BY key");
    // Bounds in whole minutes: from=125, to=185 gives floorDiv(125,60)=2 up to
    // floorDiv(184,60)+1=4, covering minutes 2 and 3; the per-second check below trims the rest.
    s.bind(1, historyKey(floorDiv(from, 60), 0))
        .bind(2, historyKey(floorDiv(to - 1, 60) + 1, 0))
        .bind(3, qint64{channel});
    HistoryBlock block;
    while (s.step()) {
        // Each row is one minute block; the missing column yields the presence mask and vals the
        // packed values, and one block object is reused for every row.
        block.minute = keyTime(s.integer(0));
        block.unpack(HistoryBlock::presentFrom(static_cast<std::uint64_t>(s.integer(2))), s.blob(3));
        // The offset is stored once per block and given to every sample taken from it.
        const int offset = static_cast<int>(s.integer(1));
        for (int slot = 0; slot < 60; ++slot) {
            const qint64 second = block.minute * 60 + slot;
            // The first and last blocks can reach outside [from, to), so their outer seconds are
            // dropped here.
            if (block.has(slot) && second >= from && second < to)
                out.push_back(StoredSample{second, block.values[slot], offset});
        }
    }
    s.reset();
    return out;
}

std::vector<SummaryPoint> HistoryReader::minutes(int channel, qint64 from, qint64 to) {
    std::vector<SummaryPoint> out;
    if (!open() || to <= from)
        return out;
    HistoryStatement s(db_.handle(), "SELECT key, n, s FROM minute_summary "
                                     "WHERE key>=?1 AND key<?2 AND (key & 15)=?3 ORDER BY key");
    s.bind(1, historyKey(floorDiv(from, 60), 0))
        .bind(2, historyKey(floorDiv(to - 1, 60) + 1, 0))
        .bind(3, qint64{channel});
    while (s.step()) {
        // min, max and mean start at 0 and are filled by unpackSummary from the packed s column.
        SummaryPoint p{keyTime(s.integer(0)) * 60, static_cast<int>(s.integer(1)), 0, 0, 0};
        unpackSummary(s.blob(2), p);
        out.push_back(p);
    }
    s.reset();
    return out;
}

std::vector<SummaryPoint> HistoryReader::hours(int channel, qint64 from, qint64 to) {
    std::vector<SummaryPoint> out;
    if (!open() || to <= from)
        return out;
    HistoryStatement s(db_.handle(), "SELECT key, n, mn, mx, mean FROM hour_summary "
                                     "WHERE key>=?1 AND key<?2 AND (key & 15)=?3 ORDER BY key");
    // Same bounds in hours: from=3599, to=3601 gives hours 0 up to floorDiv(3600,3600)+1=2, so
    // hours 0 and 1.
    s.bind(1, historyKey(floorDiv(from, 3600), 0))
        .bind(2, historyKey(floorDiv(to - 1, 3600) + 1, 0))
        .bind(3, qint64{channel});
    while (s.step())
        out.push_back(SummaryPoint{keyTime(s.integer(0)) * 3600, static_cast<int>(s.integer(1)), s.real(2),
                                   s.real(3), s.real(4)});
    s.reset();
    return out;
}

std::array<std::vector<SummaryPoint>, kHistoryChannels> HistoryReader::hoursOfAll(qint64 from, qint64 to) {
    std::array<std::vector<SummaryPoint>, kHistoryChannels> out;
    if (!open() || to <= from)
        return out;
    // No channel filter: each row's channel is read from its key, so one scan fills every channel.
    HistoryStatement s(db_.handle(), "SELECT key, n, mn, mx, mean FROM hour_summary WHERE key>=?1 AND key<?2 "
                                     "ORDER BY key");
    s.bind(1, historyKey(floorDiv(from, 3600), 0)).bind(2, historyKey(floorDiv(to - 1, 3600) + 1, 0));
    while (s.step()) {
        const qint64 key = s.integer(0);
        const int channel = keyChannel(key);
        // Channels outside 1..kHistoryChannels are skipped so the index channel-1 stays inside the
        // array.
        if (channel < 1 || channel > kHistoryChannels)
            continue;
        out[channel - 1].push_back(SummaryPoint{keyTime(key) * 3600, static_cast<int>(s.integer(1)),
                                                s.real(2), s.real(3), s.real(4)});
    }
    s.reset();
    return out;
}

std::vector<ChannelLabel> HistoryReader::labels(int channel, qint64 from, qint64 to) {
    std::vector<ChannelLabel> out;
    if (!open())
        return out;
    HistoryStatement s(db_.handle(),
                       "SELECT since, name, unit_index, unit_name FROM channel_label WHERE channel=?1 AND "
                       "since<?3 AND since>=coalesce((SELECT max(since) FROM channel_label WHERE channel=?1 "
                       "AND since<=?2), ?2) ORDER BY since");
    // Keeps the label in force at `from` and those starting before `to`: with labels since 100,
    // 200 and 300 and a range of 250 to 400, the newest since at or before 250 is 200, so 200 and
    // 300 come back; with none that early, the lower bound falls back to `from`.
    s.bind(1, qint64{channel}).bind(2, from).bind(3, to);
    while (s.step())
        out.push_back(
            ChannelLabel{channel, s.integer(0), s.text(1), static_cast<int>(s.integer(2)), s.text(3)});
    s.reset();
    return out;
}

std::vector<std::pair<qint64, bool>> HistoryReader::linkEvents(qint64 from, qint64 to) {
    std::vector<std::pair<qint64, bool>> out;
    if (!open())
        return out;
    HistoryStatement s(db_.handle(), "SELECT at_ms, connected FROM link_event WHERE at_ms>=?1 AND at_ms<?2 "
                                     "ORDER BY at_ms");
    // Link events are stored in milliseconds, so the second bounds are scaled by 1000.
    s.bind(1, from * 1000).bind(2, to * 1000);
    while (s.step())
        out.emplace_back(s.integer(0), s.integer(1) != 0);
    s.reset();
    return out;
}

std::pair<qint64, qint64> HistoryReader::span() {
    if (!open())
        return {0, 0};
    HistoryStatement s(db_.handle(), "SELECT min(key), max(key) FROM block");
    std::pair<qint64, qint64> r{0, 0};
    // min and max of an empty table are NULL, which leaves the result at 0, 0; the end is one
    // minute past the newest block's start, so its last second is inside.
    if (s.step() && !s.isNull(0))
        r = {keyTime(s.integer(0)) * 60, keyTime(s.integer(1)) * 60 + 60};
    s.reset();
    return r;
}

// Does not open the file itself; every caller has already called open().
bool HistoryReader::hasTable(const char* name) {
    // A file of an earlier version gets the energy and event tables when the writer opens it.
    HistoryStatement s(db_.handle(), "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1");
    s.bind(1, QString::fromLatin1(name));
    const bool found = s.step();
    s.reset();
    return found;
}

std::vector<HistoryEvent> HistoryReader::events(qint64 fromMs, qint64 toMs, qint64 limit) {
    std::vector<HistoryEvent> out;
    if (!open() || !hasTable("history_event"))
        return out;
    HistoryStatement s(db_.handle(), "SELECT at_ms, type, channel, value, threshold, text FROM history_event "
                                     "WHERE at_ms>=?1 AND at_ms<?2 ORDER BY at_ms, id LIMIT ?3");
    // The default limit of -1 is a negative LIMIT, which SQLite treats as no limit.
    s.bind(1, fromMs).bind(2, toMs).bind(3, limit);
    while (s.step()) {
        // A type this version does not know (written by a later one) is left out.
        const std::optional<HistoryEvent::Type> type = historyEventTypeFrom(s.text(1));
        if (!type)
            continue;
        // A value that was not a number is kept as none (SQLite stores NaN as NULL).
        auto number = [&s](int col) {
            return s.isNull(col) ? std::numeric_limits<double>::quiet_NaN() : s.real(col);
        };
        out.push_back(HistoryEvent{QDateTime::fromMSecsSinceEpoch(s.integer(0), Qt::UTC), *type,
                                   static_cast<int>(s.integer(2)), number(3), number(4), s.text(5)});
    }
    s.reset();
    return out;
}

std::vector<EnergyCounterId> HistoryReader::energyCounters() {
    std::vector<EnergyCounterId> out;
    if (!open() || !hasTable("energy_quarter"))
        return out;
    HistoryStatement s(db_.handle(),
                       "SELECT DISTINCT kind, number FROM energy_quarter ORDER BY kind, number");
    while (s.step())
        out.push_back({s.integer(0) == 0 ? EnergyCounterId::Kind::Energy : EnergyCounterId::Kind::Charge,
                       static_cast<int>(s.integer(1))});
    s.reset();
    return out;
}

std::vector<EnergyIncrement> HistoryReader::energyMinutes(EnergyCounterId counter, qint64 fromMs,
                                                          qint64 toMs) {
    std::vector<EnergyIncrement> out;
    if (!open() || !hasTable("energy_minute"))
        return out;
    HistoryStatement s(db_.handle(),
                       "SELECT direction, minute_ms, amount FROM energy_minute WHERE kind=?1 AND "
                       "number=?2 AND minute_ms>=?3 AND minute_ms<?4 ORDER BY minute_ms, direction");
    s.bind(1, qint64{energyKindCode(counter.kind)})
        .bind(2, qint64{counter.number})
        .bind(3, fromMs)
        .bind(4, toMs);
    while (s.step())
        out.push_back({counter, s.integer(1),
                       s.integer(0) == 0 ? EnergyCounter::Direction::In : EnergyCounter::Direction::Out,
                       s.real(2)});
    s.reset();
    return out;
}

std::vector<double> HistoryReader::energySums(EnergyCounterId counter, EnergyCounter::Direction direction,
                                              const std::vector<qint64>& edges) {
    // n edges make n-1 intervals; fewer than two edges give an empty result that is returned at
    // once.
    std::vector<double> sums(edges.size() > 1 ? edges.size() - 1 : 0, 0.0);
    if (sums.empty() || !open() || !hasTable("energy_quarter"))
        return sums;
    // The bar holding a moment, -1 outside all of them.
    auto barOf = [&](qint64 at) {
        // With edges {0, 10, 20}: a moment of 5 finds 10 at index 1, giving bar 0; a moment of 20
        // or later reaches the end and a moment before 0 stays at the beginning, and both give -1.
        const auto after = std::upper_bound(edges.begin(), edges.end(), at);
        if (after == edges.begin() || after == edges.end())
            return -1;
        return static_cast<int>(after - edges.begin()) - 1;
    };
    const qint64 kind = energyKindCode(counter.kind), dir = energyDirectionCode(direction);
    HistoryStatement quarters(db_.handle(), "SELECT quarter_ms, amount FROM energy_quarter WHERE kind=?1 AND "
                                            "number=?2 AND direction=?3 AND quarter_ms>=?4 AND quarter_ms<?5 "
                                            "ORDER BY quarter_ms");
    HistoryStatement minutes(db_.handle(), "SELECT minute_ms, amount FROM energy_minute WHERE kind=?1 AND "
                                           "number=?2 AND direction=?3 AND minute_ms>=?4 AND minute_ms<?5");
    quarters.bind(1, kind)
        .bind(2, qint64{counter.number})
        .bind(3, dir)
        .bind(4, floorDiv(edges.front(), kEnergyQuarterMs) * kEnergyQuarterMs)
        .bind(5, edges.back());
    while (quarters.step()) {
        const qint64 q = quarters.integer(0);
        const auto inside = std::upper_bound(edges.begin(), edges.end(), q);
        // A quarter is added whole when no edge falls strictly inside it: with edges {0, 3600000}
        // and the quarter at 0, the next edge 3600000 lies at or past its end, so all of the
        // quarter goes to bar 0.
        if (inside == edges.end() || *inside >= q + kEnergyQuarterMs) {
            if (const int bar = barOf(q); bar >= 0)
                sums[static_cast<std::size_t>(bar)] += quarters.real(1);
            continue;
        }
        // A bar starts within this quarter (a zone whose hours do not start on a quarter): its
        // minutes go where they belong.
        minutes.bind(1, kind)
            .bind(2, qint64{counter.number})
            .bind(3, dir)
            .bind(4, q)
            .bind(5, q + kEnergyQuarterMs);
        while (minutes.step())
            if (const int bar = barOf(minutes.integer(0)); bar >= 0)
                sums[static_cast<std::size_t>(bar)] += minutes.real(1);
        minutes.reset();
    }
    quarters.reset();
    return sums;
}

EnergyBars HistoryReader::energyBars(const EnergyBarsRequest& request, const QTimeZone& zone) {
    EnergyBars bars;
    bars.request = request;
    bars.zone = zone;
    bars.starts = energyBarEdges(request.span, request.date, zone);
    bars.labels = energyBarLabels(request.span, bars.starts, zone);
    bars.in = energySums(request.counter, EnergyCounter::Direction::In, bars.starts);
    bars.out = energySums(request.counter, EnergyCounter::Direction::Out, bars.starts);
    // The in and out vectors come from the same edges, so they have the same length and can be
    // summed by one index.
    for (std::size_t i = 0; i < bars.in.size(); ++i) {
        bars.total.in += bars.in[i];
        bars.total.out += bars.out[i];
    }
    const std::vector<qint64> before =
        energyBarEdges(request.span, previousEnergyPeriod(request.span, request.date), zone);
    // Two edges make a single interval, so energySums returns exactly one sum covering the whole
    // previous period, and front() reads it.
    const std::vector<qint64> whole{before.front(), before.back()};
    bars.previous.in = energySums(request.counter, EnergyCounter::Direction::In, whole).front();
    bars.previous.out = energySums(request.counter, EnergyCounter::Direction::Out, whole).front();
    return bars;
}

std::vector<EnergyRestore> HistoryReader::readEnergyRestore(const QDate& today, const QTimeZone& zone) {
    std::vector<EnergyRestore> out;
    for (const EnergyCounterId& id : energyCounters()) {
        EnergyRestore r{id, {}, {}};
        const std::vector<qint64> day = energyBarEdges(EnergySpan::Day, today, zone);
        const std::vector<qint64> whole{day.front(), day.back()};
        r.today.in = energySums(id, EnergyCounter::Direction::In, whole).front();
        r.today.out = energySums(id, EnergyCounter::Direction::Out, whole).front();
        HistoryStatement s(db_.handle(),
                           "SELECT direction, total(amount) FROM energy_quarter WHERE kind=?1 AND "
                           "number=?2 GROUP BY direction");
        s.bind(1, qint64{energyKindCode(id.kind)}).bind(2, qint64{id.number});
        // total() returns 0.0 rather than NULL for an empty group; direction 0 is in and any other
        // value is out.
        while (s.step())
            (s.integer(0) == 0 ? r.lifetime.in : r.lifetime.out) = s.real(1);
        s.reset();
        out.push_back(r);
    }
    return out;
}

} // namespace vora
