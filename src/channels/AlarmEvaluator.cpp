/*
 * Checks timed samples against the alarm definitions. Every sample or frame first goes through
 * frameAt, which clears a raised "no frame" alarm and records the arrival. sample() then runs
 * step() once for its channel's low threshold and once for its high threshold. Each step() keeps a
 * Watch whose pending and since fields time how long the value has leaned toward a change.
 * check(), called from the clock, raises "no frame" from the last recorded arrival. Times travel
 * as Moment, so a QDateTime is converted to milliseconds at most once, and every rise and clear
 * reaches the sink through emitEvent.
 */
#include "channels/AlarmEvaluator.h"
#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"

#include <algorithm>

namespace vora {

QString alarmKindText(AlarmKind kind) {
    switch (kind) {
    case AlarmKind::Low:
        return QStringLiteral("low");
    case AlarmKind::High:
        return QStringLiteral("high");
    case AlarmKind::NoFrame:
        return QStringLiteral("no frame");
    }
    // Reached only for a value outside the three enumerators; the text is then empty.
    return {};
}

AlarmEvaluator::AlarmEvaluator(const AlarmSettings& settings)
    : settings_(settings) {}

// frameAt keeps a QDateTime unconverted when its milliseconds were never needed. The first call
// here converts it and caches the result, and later calls return the cache.
qint64 AlarmEvaluator::NoFrameState::lastFrameMs() {
    if (!lastKnown) {
        lastMs = lastTime.toMSecsSinceEpoch();
        lastKnown = true;
    }
    return lastMs;
}

void AlarmEvaluator::setSettings(const AlarmSettings& settings, const QDateTime& now) {
    const qint64 ms = now.toMSecsSinceEpoch();
    // The new settings are compared with the old settings_ before it is replaced, so
    // clearChannel's clear events carry the old definition's levels. Unchanged channels keep their
    // active alarms and pending waits.
    for (int n = 1; n <= kChannelCount; ++n)
        if (!(settings.channels[n - 1] == settings_.channels[n - 1]))
            clearChannel(n, ms);
    // Any change of the limit clears an active "no frame" alarm, including a change to 0, which
    // disables check().
    if (settings.noFrameSeconds != settings_.noFrameSeconds)
        clearNoFrame(ms);
    settings_ = settings;
}

void AlarmEvaluator::setChannelLabel(int channel, const QString& name, const QString& unit) {
    // Channels outside 1..kChannelCount are ignored silently.
    if (channel < 1 || channel > kChannelCount)
        return;
    channels_[channel - 1].name = name;
    channels_[channel - 1].unit = unit;
}

void AlarmEvaluator::addSample(int channel, const QDateTime& time, double value) {
    Moment m(time);
    // The arrival is noted before the sample, so a raised "no frame" alarm clears ahead of any
    // channel event from the same frame.
    frameAt(m);
    sample(channel, m, value);
}

void AlarmEvaluator::addSample(int channel, qint64 msecs, double value) {
    Moment m(msecs);
    frameAt(m);
    sample(channel, m, value);
}

void AlarmEvaluator::addFrame(const QDateTime& time, const std::array<double, kChannelCount>& values,
                              std::bitset<kChannelCount> present) {
    Moment m(time);
    frameAt(m);
    // All of the frame's samples share one Moment, so the frame's QDateTime is converted at most
    // once, on the first wait that needs milliseconds.
    for (int i = 0; i < kChannelCount; ++i)
        if (present.test(i))
            sample(i + 1, m, values[i]);
}

void AlarmEvaluator::addFrame(qint64 msecs, const std::array<double, kChannelCount>& values,
                              std::bitset<kChannelCount> present) {
    Moment m(msecs);
    frameAt(m);
    for (int i = 0; i < kChannelCount; ++i)
        if (present.test(i))
            sample(i + 1, m, values[i]);
}

void AlarmEvaluator::noteFrame(const QDateTime& time) {
    Moment m(time);
    frameAt(m);
}

void AlarmEvaluator::noteFrame(qint64 msecs) {
    Moment m(msecs);
    frameAt(m);
}

void AlarmEvaluator::frameAt(Moment& time) {
    // Any arrival ends "no frame", and the clear is timed at this arrival.
    if (noFrame_.active)
        clearNoFrame(time.ms());
    // Milliseconds that are already known are stored directly. Otherwise the QDateTime is copied
    // and its conversion waits for lastFrameMs, so a frame that starts no wait and clears nothing
    // is never converted.
    if (time.known()) {
        noFrame_.lastMs = time.ms();
        noFrame_.lastKnown = true;
    } else {
        noFrame_.lastTime = *time.time();
        noFrame_.lastKnown = false;
    }
}

void AlarmEvaluator::sample(int channel, Moment& time, double value) {
    if (channel < 1 || channel > kChannelCount)
        return;
    const ChannelAlarm& a = settings_.channels[channel - 1];
    // A channel whose definition watches nothing is skipped, and its state stays as it was.
    if (!a.watches())
        return;
    ChannelState& c = channels_[channel - 1];
    // The delay is multiplied in 64 bits and then compared with millisecond differences.
    const qint64 delayMs = qint64(a.delaySeconds) * 1000;
    if (a.low) {
        const double clearAt = *a.low + a.hysteresis;
        // The test flips with the state: while inactive the change sought is a rise, while active
        // a clear. Example: low 11.8, hysteresis 0.2. While inactive, 11.7 leans toward a rise and
        // 11.8 does not; once active, only values above 12.0 lean toward a clear. The threshold
        // passed is 11.8 for a rise and 12.0 for a clear.
        const bool toward = c.low.active ? value > clearAt : value < *a.low;
        step(channel, AlarmKind::Low, c.low, toward, time, value, c.low.active ? clearAt : *a.low, delayMs);
    }
    if (a.high) {
        const double clearAt = *a.high - a.hysteresis;
        const bool toward = c.high.active ? value < clearAt : value > *a.high;
        step(channel, AlarmKind::High, c.high, toward, time, value, c.high.active ? clearAt : *a.high,
             delayMs);
    }
}

void AlarmEvaluator::step(int channel, AlarmKind kind, Watch& w, bool towardChange, Moment& time,
                          double value, double threshold, qint64 delayMs) {
    // A sample on the other side drops the wait, and the next leaning sample starts it again from
    // its own time.
    if (!towardChange) {
        w.pending = false;
        return;
    }
    const qint64 msecs = time.ms();
    // A clock set back restarts the wait rather than stretching it.
    if (!w.pending || msecs < w.since) {
        w.pending = true;
        w.since = msecs;
    }
    // Example: delay 5 s and leaning samples at 0, 2000 and 5000 ms. The first sets since to 0; at
    // 2000 ms the time held is short of 5000; at 5000 ms the difference equals the delay, so the
    // change happens. With a delay of 0 the first leaning sample passes.
    if (msecs - w.since < delayMs)
        return;
    w.pending = false;
    // One Watch serves both the rise and the clear, so each change toggles active.
    w.active = !w.active;
    if (w.active) {
        w.activeSince = msecs;
        w.riseValue = value;
    }
    emitEvent(msecs, channel, kind, w.active, value, threshold);
}

void AlarmEvaluator::clearNoFrame(qint64 msecs) {
    if (!noFrame_.active)
        return;
    noFrame_.active = false;
    // The clear's value is the seconds from the last arrival to now, and its threshold is the
    // allowed seconds.
    emitEvent(msecs, 0, AlarmKind::NoFrame, false, (msecs - noFrame_.lastFrameMs()) / 1000.0,
              settings_.noFrameSeconds);
}

void AlarmEvaluator::setConnected(bool connected, const QDateTime& time) {
    if (connected == noFrame_.connected)
        return;
    noFrame_.connected = connected;
    // Opening the connection counts as an arrival, so the limit runs from the opening until the
    // first frame.
    if (connected) {
        noteFrame(time);
        return;
    }
    clearNoFrame(time.toMSecsSinceEpoch());
    // Only the waits restart; channel alarms that are active stay active.
    for (ChannelState& c : channels_)
        c.low.pending = c.high.pending = false;
}

void AlarmEvaluator::check(const QDateTime& now) {
    // A limit of 0 or below disables this alarm, and an alarm that is already active is not raised
    // twice.
    if (!noFrame_.connected || noFrame_.active || settings_.noFrameSeconds <= 0)
        return;
    const qint64 ms = now.toMSecsSinceEpoch();
    const qint64 silent = ms - noFrame_.lastFrameMs();
    // Example: limit 10, last arrival at 1000 ms, now 11000 ms. silent is 10000, which is not
    // below 10000, so the alarm rises with the value 10.0.
    if (silent < qint64(settings_.noFrameSeconds) * 1000)
        return;
    noFrame_.active = true;
    noFrame_.activeSince = ms;
    noFrame_.riseValue = silent / 1000.0;
    emitEvent(ms, 0, AlarmKind::NoFrame, true, noFrame_.riseValue, settings_.noFrameSeconds);
}

void AlarmEvaluator::stopChannel(int channel, const QDateTime& time) {
    if (channel >= 1 && channel <= kChannelCount)
        clearChannel(channel, time.toMSecsSinceEpoch());
}

void AlarmEvaluator::clearChannel(int channel, qint64 msecs) {
    ChannelState& c = channels_[channel - 1];
    const ChannelAlarm& a = settings_.channels[channel - 1];
    // A clear carries the value of its rise, not a new sample, and an unset threshold counts as 0
    // in the level.
    if (c.low.active)
        emitEvent(msecs, channel, AlarmKind::Low, false, c.low.riseValue, a.low.value_or(0) + a.hysteresis);
    if (c.high.active)
        emitEvent(msecs, channel, AlarmKind::High, false, c.high.riseValue,
                  a.high.value_or(0) - a.hysteresis);
    // Resetting both Watches also drops any pending wait and the rise data.
    c.low = Watch{};
    c.high = Watch{};
}

void AlarmEvaluator::emitEvent(qint64 msecs, int channel, AlarmKind kind, bool rise, double value,
                               double threshold) {
    // Without a sink, events are dropped.
    if (sink_)
        sink_(AlarmEvent{QDateTime::fromMSecsSinceEpoch(msecs), channel, kind, rise, value, threshold});
}

bool AlarmEvaluator::isActive(int channel, AlarmKind kind) const {
    if (kind == AlarmKind::NoFrame)
        return noFrame_.active;
    if (channel < 1 || channel > kChannelCount)
        return false;
    const ChannelState& c = channels_[channel - 1];
    return kind == AlarmKind::Low ? c.low.active : c.high.active;
}

std::vector<ActiveAlarm> AlarmEvaluator::active() const {
    std::vector<ActiveAlarm> list;
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelState& c = channels_[n - 1];
        const ChannelAlarm& a = settings_.channels[n - 1];
        if (c.low.active)
            list.push_back({n, AlarmKind::Low, QDateTime::fromMSecsSinceEpoch(c.low.activeSince),
                            c.low.riseValue, a.low.value_or(0)});
        if (c.high.active)
            list.push_back({n, AlarmKind::High, QDateTime::fromMSecsSinceEpoch(c.high.activeSince),
                            c.high.riseValue, a.high.value_or(0)});
    }
    if (noFrame_.active)
        list.push_back({0, AlarmKind::NoFrame, QDateTime::fromMSecsSinceEpoch(noFrame_.activeSince),
                        noFrame_.riseValue, double(settings_.noFrameSeconds)});
    return list;
}

std::array<std::optional<RelayHold>, kStoredRelays> AlarmEvaluator::relayHolds(QChar decimalSeparator) const {
    std::array<std::optional<RelayHold>, kStoredRelays> holds;
    std::array<qint64, kStoredRelays> since{};
    for (const ActiveAlarm& alarm : active()) {
        // The "no frame" alarm has no channel, so it has no action and holds no relay.
        if (alarm.channel == 0)
            continue;
        const auto& action = settings_.channels[alarm.channel - 1].action;
        if (!action || action->relay < 1 || action->relay > kStoredRelays)
            continue;
        const int i = action->relay - 1;
        const qint64 t = alarm.since.toMSecsSinceEpoch();
        auto& hold = holds[i];
        // Off beats on; among equals the earliest rise names the cause.
        const bool better = !hold || (hold->on && !action->on) || (hold->on == action->on && t < since[i]);
        if (!better)
            continue;
        const ChannelState& c = channels_[alarm.channel - 1];
        // An unnamed channel is called "Channel N". Any '.' in the threshold becomes the given
        // separator, and the unit, when set, follows after a space.
        const QString name = c.name.isEmpty() ? QStringLiteral("Channel %1").arg(alarm.channel) : c.name;
        QString number = alarmNumberText(alarm.threshold);
        number.replace(u'.', decimalSeparator);
        QString cause =
            QStringLiteral("%1 %2 %3")
                .arg(name, alarm.kind == AlarmKind::Low ? QStringLiteral("below") : QStringLiteral("above"),
                     number);
        if (!c.unit.isEmpty())
            cause += u' ' + c.unit;
        hold = RelayHold{action->on, cause};
        since[i] = t;
    }
    return holds;
}

} // namespace vora
