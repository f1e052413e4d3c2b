#pragma once

#include "channels/AlarmSettings.h"
#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <bitset>
#include <functional>
#include <optional>
#include <vector>

namespace vora {

enum class AlarmKind { Low, High, NoFrame };

// "low", "high", "no frame".
QString alarmKindText(AlarmKind kind);

// One rise or clear. A rise carries the threshold crossed (low or high); a clear the level the
// value came back over (low + hysteresis, high - hysteresis). A clear without a sample (a changed
// definition, a channel switched off) carries the value of its rise. A "no frame" alarm has
// channel 0, the seconds without a frame as its value and the allowed seconds as its threshold.
struct AlarmEvent {
    QDateTime time;
    int channel = 0; // 1..9, 0 for "no frame"
    AlarmKind kind = AlarmKind::Low;
    bool rise = true; // false: clear
    double value = 0;
    double threshold = 0;

    bool operator==(const AlarmEvent&) const = default;
};

// An alarm that is active now.
struct ActiveAlarm {
    int channel = 0;
    AlarmKind kind = AlarmKind::Low;
    QDateTime since;
    double value = 0; // at the rise
    double threshold = 0;
};

// What the active alarms ask of one relay, with the words that say why ("Battery below 11.8 V").
struct RelayHold {
    bool on = false;
    QString cause;

    bool operator==(const RelayHold&) const = default;
};

// Watches each channel's samples against its alarm definition and the frame arrivals against the
// "no frame" limit, and tells every rise and clear. Driven only by the times it is given (sample
// times, the clock reading passed to check()), so a day runs in a test in microseconds.
//
// Per threshold: an alarm rises when the value has been beyond the threshold (strictly below low,
// strictly above high) on every sample for at least the delay, and clears when it has been back
// past the hysteresis (strictly above low + hysteresis, below high - hysteresis) for as long. A
// sample on the other side restarts the wait. With a delay of 0 the first such sample decides.
class AlarmEvaluator {
public:
    explicit AlarmEvaluator(const AlarmSettings& settings = {});

    // Called with every rise and clear, in order.
    void onEvent(std::function<void(const AlarmEvent&)> sink) { sink_ = std::move(sink); }

    // Takes new definitions. A channel whose definition changed has its active alarms cleared (at
    // `now`) and starts over; the others keep their state.
    void setSettings(const AlarmSettings& settings, const QDateTime& now);
    const AlarmSettings& settings() const { return settings_; }

    // The channel's name and unit, for the words of relayHolds().
    void setChannelLabel(int channel, const QString& name, const QString& unit);

    // One sample of a channel in its display unit; it also counts as a frame arrival.
    void addSample(int channel, const QDateTime& time, double value);
    // The same with the time in milliseconds since the epoch.
    void addSample(int channel, qint64 msecs, double value);
    // One frame's samples of the channels in `present` (channel N at index N-1). The frame's time
    // is converted at most once, and only when a wait starts or ends: a frame between the
    // thresholds costs a few comparisons.
    void addFrame(const QDateTime& time, const std::array<double, kChannelCount>& values,
                  std::bitset<kChannelCount> present);
    // The same with the frame's time in milliseconds since the epoch.
    void addFrame(qint64 msecs, const std::array<double, kChannelCount>& values,
                  std::bitset<kChannelCount> present);
    // A frame arrived (with or without samples for watched channels).
    void noteFrame(const QDateTime& time);
    void noteFrame(qint64 msecs);

    // The connection opened or closed. While closed there is no "no frame" alarm; a close clears
    // it and restarts every pending wait (a gap in the samples breaks "held for N seconds"). A
    // channel's active alarm stays active until its samples say otherwise: a battery that was low
    // when the link dropped is not known to be well.
    void setConnected(bool connected, const QDateTime& time);
    // Raises the "no frame" alarm once the connection has been open for the limit without a frame
    // (or that long since the last one). Call it from the clock, e.g. once a second.
    void check(const QDateTime& now);

    // Clears the channel's active alarms and restarts its waits: it was switched off, its samples
    // stop.
    void stopChannel(int channel, const QDateTime& time);

    bool isActive(int channel, AlarmKind kind) const;
    bool noFrameActive() const { return noFrame_.active; }
    // Every active alarm, channels in order (low before high), "no frame" last.
    std::vector<ActiveAlarm> active() const;

    // For each relay (index 0..3) what the active alarms with an action ask of it. When several
    // hold one relay, "off" wins (the safe side of a disconnect) and the earliest of those gives
    // the cause. The number uses `decimalSeparator`.
    std::array<std::optional<RelayHold>, kStoredRelays> relayHolds(QChar decimalSeparator = u'.') const;

private:
    // A time that is converted to milliseconds only when asked, once.
    class Moment {
    public:
        explicit Moment(const QDateTime& time)
            : time_(&time) {}
        explicit Moment(qint64 msecs)
            : ms_(msecs)
            , known_(true) {}
        qint64 ms() {
            if (!known_) {
                ms_ = time_->toMSecsSinceEpoch();
                known_ = true;
            }
            return ms_;
        }
        bool known() const { return known_; }
        const QDateTime* time() const { return time_; }

    private:
        const QDateTime* time_ = nullptr;
        qint64 ms_ = 0;
        bool known_ = false;
    };
    struct Watch {
        bool active = false;
        bool pending = false;
        qint64 since = 0; // when the pending change started to hold
        qint64 activeSince = 0;
        double riseValue = 0;
    };
    struct ChannelState {
        Watch low;
        Watch high;
        QString name;
        QString unit;
    };
    struct NoFrameState {
        bool active = false;
        bool connected = false;
        // The last frame (or the opening of the connection): kept as given, converted when needed.
        QDateTime lastTime;
        qint64 lastMs = 0;
        bool lastKnown = true;
        qint64 activeSince = 0;
        double riseValue = 0;
        qint64 lastFrameMs();
    };

    void sample(int channel, Moment& time, double value);
    void frameAt(Moment& time);
    void step(int channel, AlarmKind kind, Watch& w, bool towardChange, Moment& time, double value,
              double threshold, qint64 delayMs);
    void clearChannel(int channel, qint64 msecs);
    void clearNoFrame(qint64 msecs);
    void emitEvent(qint64 msecs, int channel, AlarmKind kind, bool rise, double value, double threshold);

    AlarmSettings settings_;
    std::array<ChannelState, kChannelCount> channels_{};
    NoFrameState noFrame_;
    std::function<void(const AlarmEvent&)> sink_;
};

} // namespace vora
