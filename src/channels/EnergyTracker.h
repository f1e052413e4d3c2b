#pragma once

#include "channels/ChannelCount.h"
#include "channels/EnergyCounter.h"
#include "channels/EnergySettings.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace vora {

// One counter of the tracker: the energy (Wh) of power channel N, or the charge (Ah) of current
// channel N.
struct EnergyCounterId {
    enum class Kind { Energy, Charge };
    Kind kind = Kind::Energy;
    int number = 0;

    bool operator==(const EnergyCounterId&) const = default;
};

// One minute's increment of one counter in one direction, as the history keeps it. A minute may
// come in several parts (each take hands over what was counted since the last one): the
// history adds them up.
struct EnergyIncrement {
    EnergyCounterId counter;
    qint64 minuteMs = 0; // start of the minute, UTC milliseconds since the epoch
    EnergyCounter::Direction direction = EnergyCounter::Direction::In;
    double amount = 0; // Wh or Ah

    QDateTime minute() const { return QDateTime::fromMSecsSinceEpoch(minuteMs, Qt::UTC); }
    bool operator==(const EnergyIncrement&) const = default;
};

// An interval between two samples that was not counted (longer than the maximum gap).
struct EnergyGap {
    QDateTime from;
    QDateTime to;

    bool operator==(const EnergyGap&) const = default;
};

// The display value of each channel for one sample, channel N at index N-1; NaN for a channel
// that is switched off or absent from the sample.
using EnergyChannelValues = std::array<double, kChannelCount>;
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct EnergySample {
    QDateTime time;
    EnergyChannelValues values{};
};

// Turns per-second samples into power (W = voltage x current per power channel) and counts:
// Wh per qualifying power channel, Ah per counted Ampere channel (signed ones "in" and "out").
// Totals per local day and for the lifetime; per-minute increments and gaps are kept until taken.
class EnergyTracker {
public:
    explicit EnergyTracker(const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The counters report to this object: it stays where it was made.
    EnergyTracker(const EnergyTracker&) = delete;
    EnergyTracker& operator=(const EnergyTracker&) = delete;

    // Takes new definitions and the units the channels show. Counters that remain keep their
    // totals; the next sample starts a new interval. Returns why definitions cannot count.
    QStringList configure(const EnergySettings& settings, const ChannelUnitNames& units);

    void addSample(const QDateTime& time, const EnergyChannelValues& values) {
        addSampleAt(time.toMSecsSinceEpoch(), values);
    }
    // The same with the time in UTC milliseconds since the epoch (converting a local time costs
    // about as much as counting the sample).
    void addSampleAt(qint64 msSinceEpoch, const EnergyChannelValues& values);
    // The link closed: the next sample starts a new interval (nothing is counted across).
    void interrupt();

    // The last power of power channel N (1..4) in W, nothing when it is not counted or its
    // channels had no value.
    std::optional<double> powerWatts(int power) const;
    // The counters in order: energy of power channels 1..4, then charge of channels 1..9.
    QList<EnergyCounterId> counters() const;
    bool counts(EnergyCounterId id) const { return counter(id) != nullptr; }
    EnergyCounter::Totals today(EnergyCounterId id, const QDate& date) const;
    EnergyCounter::Totals lifetime(EnergyCounterId id) const;
    bool isSigned(EnergyCounterId id) const;
    // Totals kept from an earlier run (the history's sums); a lifetime never goes down.
    void restore(EnergyCounterId id, const QDate& day, const EnergyCounter::Totals& dayTotals,
                 const EnergyCounter::Totals& lifetime);

    // What was counted since the last take, merged per counter, minute and direction.
    std::vector<EnergyIncrement> takeIncrements();
    std::vector<EnergyGap> takeGaps();

private:
    struct Slot {
        std::optional<EnergyCounter> counter;
        // The minute being filled, per direction; handed over when the minute changes.
        qint64 minuteMs = std::numeric_limits<qint64>::min();
        EnergyCounter::Totals open;
    };
    EnergyCounter* counter(EnergyCounterId id);
    const EnergyCounter* counter(EnergyCounterId id) const;
    Slot* slot(EnergyCounterId id);
    void makeCounter(EnergyCounterId id, bool countsBothWays);
    void collect(EnergyCounterId id, const EnergyCounter::Increment& i);
    void flush(EnergyCounterId id, Slot& s);
    void noteGap(const QDateTime& from, const QDateTime& to);

    QTimeZone zone_;
    EnergySettings settings_;
    std::array<Slot, kPowerChannelCount> energy_;
    std::array<Slot, kChannelCount> charge_;
    std::array<std::optional<double>, kPowerChannelCount> watts_;
    std::vector<EnergyIncrement> increments_;
    std::vector<EnergyGap> gaps_;
    std::optional<EnergyGap> lastGap_;
};

// Counts a series of raw samples from scratch as the live tracker would, for "Recount energy
// from history": every increment, merged per counter, minute and direction, in time order per
// counter; the gaps go to `gaps` when given.
std::vector<EnergyIncrement> recountEnergy(const EnergySettings& settings, const ChannelUnitNames& units,
                                           const std::vector<EnergySample>& samples, const QTimeZone& zone,
                                           std::vector<EnergyGap>* gaps = nullptr);

} // namespace vora
