#pragma once

#include "channels/EnergyCounter.h"
#include "channels/EnergySettings.h"
#include "channels/EnergyTracker.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace vora {

class HistoryWriter;

// How the history keeps energy: each counter's per-minute increments per direction
// (energy_minute) and the same summed per quarter of an hour (energy_quarter). Every time zone's
// hours and days start on a quarter, so the bars of a day, a month or a year are sums of
// quarters: a year of one counter is 35,040 rows. Quarters outlive the retention of samples and
// minutes, so a lifetime total never shrinks when old samples go.
inline constexpr qint64 kEnergyQuarterMs = 15 * 60 * 1000;

// The counter and direction a stored row belongs to.
inline int energyKindCode(EnergyCounterId::Kind kind) {
    return kind == EnergyCounterId::Kind::Energy ? 0 : 1;
}
inline int energyDirectionCode(EnergyCounter::Direction d) {
    return d == EnergyCounter::Direction::In ? 0 : 1;
}

// The unit a counter is shown in: "kWh" for energy (kept in Wh), "Ah" for charge.
QString energyCounterUnit(EnergyCounterId id);

// A counter's short name, as the service's HTTP answers use it: "energy1" to "energy4" (power
// channels), "charge1" to "charge9" (current channels); back, nothing for any other text.
QString energyCounterKey(EnergyCounterId id);
std::optional<EnergyCounterId> energyCounterFromKey(const QString& key);

// The bars of the History window's Energy view: per local hour of a day, day of a month or month
// of a year.
enum class EnergySpan { Day, Month, Year };
// "day", "month", "year" and back.
QString energySpanName(EnergySpan span);
std::optional<EnergySpan> energySpanFrom(const QString& name);

struct EnergyBarsRequest {
    EnergyCounterId counter;
    EnergySpan span = EnergySpan::Day;
    QDate date; // any day of the period
    bool operator==(const EnergyBarsRequest&) const = default;
};

struct EnergyBars {
    EnergyBarsRequest request;
    std::vector<qint64> starts;     // each bar's start, UTC milliseconds; one more: the period's end
    std::vector<QString> labels;    // "00:00", "13", "Mar" (local)
    std::vector<double> in;         // Wh or Ah per bar
    std::vector<double> out;        // what flowed out (signed charge counters), as a positive amount
    EnergyCounter::Totals total;    // the period
    EnergyCounter::Totals previous; // the period before (the day, month or year before)
    QString error;                  // the history could not be read
    QTimeZone zone;                 // whose local periods and labels these are
    std::size_t size() const { return in.size(); }
};

// The local periods a span covers, as UTC milliseconds: bar starts and the end.
std::vector<qint64> energyBarEdges(EnergySpan span, const QDate& date, const QTimeZone& zone);
// The same span one period earlier.
QDate previousEnergyPeriod(EnergySpan span, const QDate& date);
std::vector<QString> energyBarLabels(EnergySpan span, const std::vector<qint64>& edges,
                                     const QTimeZone& zone);

// What the counters restart from: the totals of today (local) and of all time, per counter.
struct EnergyRestore {
    EnergyCounterId counter;
    EnergyCounter::Totals today;
    EnergyCounter::Totals lifetime;
};

// What a recount changed: per counter and direction, the range's total before and after.
struct EnergyRecountChange {
    EnergyCounterId counter;
    EnergyCounter::Direction direction = EnergyCounter::Direction::In;
    double before = 0;
    double after = 0;
};

struct EnergyRecount {
    QDateTime from; // the range recounted (clipped to the stored samples)
    QDateTime to;
    qint64 samples = 0;
    std::vector<EnergyRecountChange> changes;
    std::vector<EnergyGap> gaps;
    QString error;
    bool cancelled = false;
    // One paragraph for the user: what was recounted and how the totals changed.
    QString summary(const EnergySettings& settings) const;
};

// Counts the stored samples of [from, to) again with `settings` and replaces the increments of
// the counters those settings define in that range, in one transaction. Samples just outside the
// range are read too, so an unchanged definition gives back exactly what the live count stored.
// `progress` hears the days counted and the days to count, and stops the recount (nothing
// changed, `cancelled` set) by returning false. Raises HistoryDbError when the file cannot be read
// or written.
EnergyRecount recountEnergyFromHistory(HistoryWriter& writer, const QDateTime& from, const QDateTime& to,
                                       const EnergySettings& settings, const ChannelUnitNames& units,
                                       const QTimeZone& zone,
                                       const std::function<bool(qint64 done, qint64 total)>& progress = {});

// A recount running on the history's writer thread: its progress, a way to stop it and its result.
struct EnergyRecountTask {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancel{false};
    std::future<EnergyRecount> result;
};

} // namespace vora
