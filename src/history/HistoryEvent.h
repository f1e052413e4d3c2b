#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vora {

struct AlarmEvent;
struct EnergyGap;

// Something that happened, kept in the history beside the samples: an alarm rising or clearing,
// a relay command that was accepted, an interval the energy counters could not count.
struct HistoryEvent {
    enum class Type { AlarmRise, AlarmClear, RelayCommand, EnergyGap };

    QDateTime time; // UTC
    Type type = Type::AlarmRise;
    // Alarms: the channel (0 for "no frame"). Relay commands: the relay (1..4). Gaps: 0.
    int channel = 0;
    // Alarms: the value at the event. Relay commands: 1 on, 0 off. Gaps: the seconds not counted.
    double value = 0;
    // Alarms: the threshold crossed (see AlarmEvent). Otherwise 0.
    double threshold = 0;
    // Alarms: the kind ("low", "high", "no frame"). Relay commands: who sent it. Gaps: empty.
    QString text;

    bool operator==(const HistoryEvent&) const = default;
};

// The stored name of a type ("alarm-rise", ...) and back; an unknown name gives nothing.
QString historyEventTypeName(HistoryEvent::Type type);
std::optional<HistoryEvent::Type> historyEventTypeFrom(const QString& name);
// The words the event table shows in its "Kind" column ("Alarm rises (low)", "Relay 2 on", ...).
QString historyEventKindText(const HistoryEvent& e);

HistoryEvent historyEventOf(const AlarmEvent& alarm);
HistoryEvent relayCommandEvent(int relay, bool on, const QString& source, const QDateTime& time);
HistoryEvent energyGapEvent(const EnergyGap& gap);

} // namespace vora
