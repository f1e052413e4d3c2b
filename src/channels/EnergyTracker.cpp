/*
 * Keeps one optional EnergyCounter per power channel and per channel's charge, and feeds each
 * frame's values to them. configure creates, keeps or drops counters to match the settings and
 * units, and addSampleAt feeds every existing counter. Each counter's increments come back through
 * collect, which sums them per minute in the counter's slot. takeIncrements and takeGaps hand over
 * what was gathered since the last call. recountEnergy runs the same path over stored samples in a
 * fresh tracker.
 */
#include "channels/EnergyTracker.h"
#include "channels/ChannelCount.h"

#include <cmath>

namespace vora {

using Kind = EnergyCounterId::Kind;

EnergyTracker::EnergyTracker(const QTimeZone& zone)
    : zone_(zone) {}

// Returns null for a number outside the kind's range. makeCounter, configure and collect
// dereference the result, so they may only see valid ids.
EnergyTracker::Slot* EnergyTracker::slot(EnergyCounterId id) {
    if (id.kind == Kind::Energy)
        return id.number >= 1 && id.number <= kPowerChannelCount ? &energy_[id.number - 1] : nullptr;
    return id.number >= 1 && id.number <= kChannelCount ? &charge_[id.number - 1] : nullptr;
}

EnergyCounter* EnergyTracker::counter(EnergyCounterId id) {
    Slot* s = slot(id);
    return s && s->counter ? &*s->counter : nullptr;
}

const EnergyCounter* EnergyTracker::counter(EnergyCounterId id) const {
    return const_cast<EnergyTracker*>(this)->counter(id);
}

void EnergyTracker::makeCounter(EnergyCounterId id, bool countsBothWays) {
    Slot& s = *slot(id);
    // An existing counter is kept with its totals; only its sign mode and maximum gap follow the
    // new settings.
    if (!s.counter) {
        s.counter.emplace(std::chrono::seconds(settings_.maxGapSeconds), zone_);
        s.counter->onIncrement([this, id](const EnergyCounter::Increment& i) { collect(id, i); });
        s.counter->onGap([this](const QDateTime& from, const QDateTime& to) { noteGap(from, to); });
    }
    s.counter->setSigned(countsBothWays);
    s.counter->setMaxGap(std::chrono::seconds(settings_.maxGapSeconds));
}

QStringList EnergyTracker::configure(const EnergySettings& settings, const ChannelUnitNames& units) {
    settings_ = settings;
    const auto dropOrMake = [this](EnergyCounterId id, bool wanted, bool countsBothWays) {
        Slot& s = *slot(id);
        if (wanted) {
            makeCounter(id, countsBothWays);
        } else if (s.counter) {
            flush(id, s); // nothing counted is lost
            // Resetting the slot discards the counter, its totals and the slot's minute.
            s = Slot{};
        }
    };
    for (int n = 1; n <= kPowerChannelCount; ++n) {
        const PowerChannel& p = settings.power[n - 1];
        dropOrMake({Kind::Energy, n}, p.defined() && powerPairProblem(p.voltage, p.current, units).isEmpty(),
                   false);
    }
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChargeCounting& c = settings.charge[n - 1];
        dropOrMake({Kind::Charge, n}, c.count && chargeChannelProblem(n, units).isEmpty(), c.countsBothWays);
    }
    // Every kept counter starts a new interval, and the shown power is cleared.
    interrupt();
    return energySettingsProblems(settings, units);
}

void EnergyTracker::addSampleAt(qint64 ms, const EnergyChannelValues& values) {
    for (int n = 0; n < kPowerChannelCount; ++n) {
        Slot& s = energy_[n];
        if (!s.counter)
            continue;
        const PowerChannel& p = settings_.power[n];
        // A power counter exists only when powerPairProblem found nothing, so both channel numbers
        // index values in range. Example: 12.5 V times -4 A gives -50 W, which the unsigned power
        // counter does not count.
        const double watts = values[p.voltage - 1] * values[p.current - 1];
        watts_[n] = std::isfinite(watts) ? std::optional<double>(watts) : std::nullopt;
        s.counter->addAt(ms, watts); // NaN: starts a new interval
    }
    for (int n = 0; n < kChannelCount; ++n) {
        if (charge_[n].counter)
            charge_[n].counter->addAt(ms, values[n]);
    }
}

void EnergyTracker::interrupt() {
    for (Slot& s : energy_)
        if (s.counter)
            s.counter->interrupt();
    for (Slot& s : charge_)
        if (s.counter)
            s.counter->interrupt();
    // powerWatts gives nothing until the next sample arrives.
    watts_.fill(std::nullopt);
}

std::optional<double> EnergyTracker::powerWatts(int power) const {
    if (power < 1 || power > kPowerChannelCount || !energy_[power - 1].counter)
        return std::nullopt;
    return watts_[power - 1];
}

QList<EnergyCounterId> EnergyTracker::counters() const {
    QList<EnergyCounterId> ids;
    for (int n = 1; n <= kPowerChannelCount; ++n)
        if (energy_[n - 1].counter)
            ids.append({Kind::Energy, n});
    for (int n = 1; n <= kChannelCount; ++n)
        if (charge_[n - 1].counter)
            ids.append({Kind::Charge, n});
    return ids;
}

EnergyCounter::Totals EnergyTracker::today(EnergyCounterId id, const QDate& date) const {
    const EnergyCounter* c = counter(id);
    return c ? c->today(date) : EnergyCounter::Totals{};
}

EnergyCounter::Totals EnergyTracker::lifetime(EnergyCounterId id) const {
    const EnergyCounter* c = counter(id);
    return c ? c->lifetime() : EnergyCounter::Totals{};
}

bool EnergyTracker::isSigned(EnergyCounterId id) const {
    const EnergyCounter* c = counter(id);
    return c && c->isSigned();
}

void EnergyTracker::restore(EnergyCounterId id, const QDate& day, const EnergyCounter::Totals& dayTotals,
                            const EnergyCounter::Totals& lifetime) {
    if (EnergyCounter* c = counter(id))
        c->restore(day, dayTotals, lifetime);
}

void EnergyTracker::collect(EnergyCounterId id, const EnergyCounter::Increment& i) {
    Slot& s = *slot(id);
    const qint64 minute = i.minuteMs;
    // A new minute closes the slot's open sums into increments_. Sums that are still zero push
    // nothing.
    if (minute != s.minuteMs) {
        flush(id, s);
        s.minuteMs = minute;
    }
    (i.direction == EnergyCounter::Direction::In ? s.open.in : s.open.out) += i.amount;
}

void EnergyTracker::flush(EnergyCounterId id, Slot& s) {
    // Zero sums are skipped. minuteMs stays, so amounts of the same minute that arrive after a
    // hand-over start new sums, and that minute appears again in the next hand-over.
    if (s.open.in > 0)
        increments_.push_back({id, s.minuteMs, EnergyCounter::Direction::In, s.open.in});
    if (s.open.out > 0)
        increments_.push_back({id, s.minuteMs, EnergyCounter::Direction::Out, s.open.out});
    s.open = {};
}

std::vector<EnergyIncrement> EnergyTracker::takeIncrements() {
    // Flushes the open minute of every slot, whether it has a counter or not; an empty slot adds
    // nothing.
    for (int n = 1; n <= kPowerChannelCount; ++n)
        flush({Kind::Energy, n}, energy_[n - 1]);
    for (int n = 1; n <= kChannelCount; ++n)
        flush({Kind::Charge, n}, charge_[n - 1]);
    std::vector<EnergyIncrement> out;
    out.swap(increments_);
    return out;
}

void EnergyTracker::noteGap(const QDateTime& from, const QDateTime& to) {
    // Every counter sees the same hole: report it once.
    const EnergyGap gap{from, to};
    // Only a repeat of the last gap is dropped. Counters that report the same hole one after
    // another while one sample is fed collapse to one entry.
    if (lastGap_ == gap)
        return;
    lastGap_ = gap;
    gaps_.push_back(gap);
}

std::vector<EnergyGap> EnergyTracker::takeGaps() {
    std::vector<EnergyGap> out;
    out.swap(gaps_);
    return out;
}

std::vector<EnergyIncrement> recountEnergy(const EnergySettings& settings, const ChannelUnitNames& units,
                                           const std::vector<EnergySample>& samples, const QTimeZone& zone,
                                           std::vector<EnergyGap>* gaps) {
    EnergyTracker tracker(zone);
    // The problems that configure returns are not used, and the fresh tracker starts its totals at
    // zero.
    tracker.configure(settings, units);
    for (const EnergySample& s : samples)
        tracker.addSample(s.time, s.values);
    if (gaps)
        *gaps = tracker.takeGaps();
    return tracker.takeIncrements();
}

} // namespace vora
