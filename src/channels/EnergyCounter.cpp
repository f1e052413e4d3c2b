/*
 * Integrates rate samples into per-minute amounts. addAt cuts each interval between consecutive
 * samples at whole UTC minutes, countPiece takes each piece's trapezoid, and credit adds it to the
 * day and lifetime totals and hands it to the increment sink. The previous sample, the cached
 * local-day span and the current day's totals carry over from one call to the next.
 */
#include "channels/EnergyCounter.h"

#include <cmath>

namespace vora {

namespace {
constexpr qint64 kMsPerMinute = 60'000;
constexpr double kMsPerHour = 3'600'000.0;
} // namespace

EnergyCounter::Totals trapezoid(double v0, double v1, double hours) {
    EnergyCounter::Totals t;
    if (hours <= 0)
        return t;
    // Zero counts as non-negative, so a piece from 0 to -2 takes the crossing branch with the
    // crossing at its start and all of its area out.
    if ((v0 >= 0) == (v1 >= 0)) {
        const double area = (v0 + v1) / 2 * hours;
        (area >= 0 ? t.in : t.out) = std::abs(area);
        return t;
    }
    // The line crosses zero at v0 / (v0 - v1) of the piece: two triangles.
    const double crossing = v0 / (v0 - v1) * hours;
    const double first = std::abs(v0) * crossing / 2;
    const double second = std::abs(v1) * (hours - crossing) / 2;
    (v0 > 0 ? t.in : t.out) += first;
    (v1 > 0 ? t.in : t.out) += second;
    return t;
}

EnergyCounter::EnergyCounter(std::chrono::milliseconds maxGap, const QTimeZone& zone)
    : maxGap_(maxGap)
    , zone_(zone) {}

void EnergyCounter::addAt(qint64 t1, double value) {
    // A non-finite value is not kept, so the next sample starts a new interval.
    if (!std::isfinite(value)) {
        previous_.reset();
        return;
    }
    const Sample current{t1, value};
    if (!previous_ || previous_->ms >= t1) {
        previous_ = current;
        return;
    }
    const Sample start = *previous_;
    previous_ = current;
    const qint64 t0 = start.ms;
    const qint64 span = t1 - t0;
    // The new sample is already kept as previous, so counting resumes from it.
    if (span > maxGap_.count()) {
        if (gapSink_)
            gapSink_(QDateTime::fromMSecsSinceEpoch(t0, zone_), QDateTime::fromMSecsSinceEpoch(t1, zone_));
        return;
    }
    // Cut at whole minutes (UTC minutes are local minutes in every zone with whole-minute
    // offsets), interpolating the value linearly at each cut.
    qint64 from = t0;
    while (from < t1) {
        // Floors to the minute even before the epoch, where % is negative: from = -1 gives -60000.
        const qint64 minute = from - (from % kMsPerMinute + kMsPerMinute) % kMsPerMinute;
        const qint64 to = std::min(minute + kMsPerMinute, t1);
        const double va = start.value + (value - start.value) * double(from - t0) / double(span);
        const double vb = start.value + (value - start.value) * double(to - t0) / double(span);
        // Example: from 12:00:59 to 12:01:02 gives a 1 s piece in the 12:00 minute and a 2 s piece
        // in the 12:01 minute.
        countPiece(minute, to - from, va, vb);
        from = to;
    }
}

void EnergyCounter::countPiece(qint64 minuteMs, qint64 ms, double v0, double v1) {
    const Totals t = trapezoid(v0, v1, double(ms) / kMsPerHour);
    if (t.in > 0)
        credit(minuteMs, Direction::In, t.in);
    // An unsigned counter drops what lies below zero.
    if (t.out > 0 && signed_)
        credit(minuteMs, Direction::Out, t.out);
}

QDate EnergyCounter::dayOf(qint64 minuteMs) {
    if (minuteMs < spanStartMs_ || minuteMs >= spanEndMs_ || !dayOfSpan_.isValid()) {
        dayOfSpan_ = QDateTime::fromMSecsSinceEpoch(minuteMs, zone_).date();
        // startOfDay in the zone makes the span 23 or 25 hours on a changeover day.
        spanStartMs_ = dayOfSpan_.startOfDay(zone_).toMSecsSinceEpoch();
        spanEndMs_ = dayOfSpan_.addDays(1).startOfDay(zone_).toMSecsSinceEpoch();
    }
    return dayOfSpan_;
}

void EnergyCounter::credit(qint64 minuteMs, Direction direction, double amount) {
    const QDate day = dayOf(minuteMs);
    // The day totals restart only when an amount falls on a new day; until then today() gives zero
    // for any other date.
    if (day != day_) {
        day_ = day;
        dayTotals_ = {};
    }
    double& dayTotal = direction == Direction::In ? dayTotals_.in : dayTotals_.out;
    double& life = direction == Direction::In ? lifetime_.in : lifetime_.out;
    dayTotal += amount;
    life += amount;
    if (incrementSink_)
        incrementSink_(
            Increment{QDateTime::fromMSecsSinceEpoch(minuteMs, Qt::UTC), direction, amount, minuteMs});
}

EnergyCounter::Totals EnergyCounter::today(const QDate& date) const {
    return date == day_ ? dayTotals_ : Totals{};
}

void EnergyCounter::restore(const QDate& day, const Totals& dayTotals, const Totals& lifetime) {
    // Never below what this run has counted already (restoring again after new definitions
    // must not take back what was counted since the history's last commit).
    if (day == day_) {
        dayTotals_.in = std::max(dayTotals_.in, dayTotals.in);
        dayTotals_.out = std::max(dayTotals_.out, dayTotals.out);
    } else {
        day_ = day;
        dayTotals_ = dayTotals;
    }
    // The lifetime keeps the larger value per direction, whatever the day.
    lifetime_.in = std::max(lifetime_.in, lifetime.in);
    lifetime_.out = std::max(lifetime_.out, lifetime.out);
}

} // namespace vora
