#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <optional>

namespace vora {

// Turns a stream of samples of a rate (watts, amperes) into its integral over time (watt-hours,
// ampere-hours) by the trapezoid rule between consecutive samples. Each interval is cut at whole
// minutes, so the increments land exactly in per-minute buckets and in the local day they belong
// to: a day total is right on 23- and 25-hour days too. An interval longer than the maximum gap is
// not counted (nobody knows what flowed meanwhile) and is reported instead.
//
// A signed counter keeps what flows in (positive values) and what flows out (negative values,
// counted as a positive amount) apart; an unsigned one counts positive values only.
class EnergyCounter {
public:
    enum class Direction { In, Out };

    // One minute's increment of one direction, as the history keeps it.
    struct Increment {
        QDateTime minute; // start of the minute, UTC
        Direction direction = Direction::In;
        double amount = 0;   // in units x hours
        qint64 minuteMs = 0; // the minute's start as UTC milliseconds since the epoch
    };

    struct Totals {
        double in = 0;
        double out = 0;
    };

    explicit EnergyCounter(std::chrono::milliseconds maxGap = std::chrono::seconds(10),
                           const QTimeZone& zone = QTimeZone::systemTimeZone());

    void setMaxGap(std::chrono::milliseconds maxGap) { maxGap_ = maxGap; }
    std::chrono::milliseconds maxGap() const { return maxGap_; }
    void setSigned(bool countsBothWays) { signed_ = countsBothWays; }
    bool isSigned() const { return signed_; }

    // Called with each increment as it is counted, and with each uncounted interval.
    void onIncrement(std::function<void(const Increment&)> sink) { incrementSink_ = std::move(sink); }
    void onGap(std::function<void(const QDateTime& from, const QDateTime& to)> sink) {
        gapSink_ = std::move(sink);
    }

    // Counts the interval from the previous sample to this one. A sample not later than the
    // previous one restarts the integration there (a clock set back), counting nothing.
    void add(const QDateTime& time, double value) { addAt(time.toMSecsSinceEpoch(), value); }
    // The same with the time in milliseconds since the epoch (UTC), for callers that feed many
    // counters one time: converting a local time is the dearest step of a sample.
    void addAt(qint64 msSinceEpoch, double value);
    // Forgets the previous sample: the next one starts a new interval (a closed connection).
    void interrupt() { previous_.reset(); }

    // The totals of the local day of the last counted increment; a new day starts them at zero.
    Totals today(const QDate& date) const;
    // Everything ever counted, restored at start and never decreasing.
    const Totals& lifetime() const { return lifetime_; }
    // Takes the totals kept from an earlier run (the history's sums).
    void restore(const QDate& day, const Totals& dayTotals, const Totals& lifetime);

private:
    struct Sample {
        qint64 ms = 0;
        double value = 0;
    };
    void countPiece(qint64 minuteMs, qint64 ms, double v0, double v1);
    void credit(qint64 minuteMs, Direction direction, double amount);
    // The local day of a UTC minute; the span of the current day is kept, so only a new day
    // asks the time zone.
    QDate dayOf(qint64 minuteMs);

    std::chrono::milliseconds maxGap_;
    QTimeZone zone_;
    bool signed_ = false;
    std::optional<Sample> previous_;
    QDate day_;
    qint64 spanStartMs_ = 0; // the local day dayOfSpan_ as UTC milliseconds [start, end)
    qint64 spanEndMs_ = 0;
    QDate dayOfSpan_;
    Totals dayTotals_;
    Totals lifetime_;
    std::function<void(const Increment&)> incrementSink_;
    std::function<void(const QDateTime&, const QDateTime&)> gapSink_;
};

// The trapezoid area of a linear piece from v0 to v1 over `hours`, split into what lies above and
// below zero (the latter as a positive amount).
EnergyCounter::Totals trapezoid(double v0, double v1, double hours);

} // namespace vora
