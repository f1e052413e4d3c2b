/*
 * Converts history events to and from their stored type names and to the words of the event
 * table's Kind column, and builds events from alarms, accepted relay commands and energy gaps.
 * Both name lookups search the one kTypeNames list, so a type absent from it stores as an empty
 * name and reads back as nothing.
 */
#include "history/HistoryEvent.h"

#include "channels/AlarmEvaluator.h"
#include "channels/EnergyTracker.h"

namespace vora {

namespace {
// Each type paired with its stored name; both lookups scan this list in order.
const std::pair<HistoryEvent::Type, const char*> kTypeNames[] = {
    {HistoryEvent::Type::AlarmRise, "alarm-rise"},
    {HistoryEvent::Type::AlarmClear, "alarm-clear"},
    {HistoryEvent::Type::RelayCommand, "relay-command"},
    {HistoryEvent::Type::EnergyGap, "energy-gap"},
};
} // namespace

QString historyEventTypeName(HistoryEvent::Type type) {
    for (const auto& [t, name] : kTypeNames)
        if (t == type)
            return QString::fromLatin1(name);
    return {};
}

std::optional<HistoryEvent::Type> historyEventTypeFrom(const QString& name) {
    for (const auto& [t, n] : kTypeNames)
        if (name == QLatin1String(n))
            return t;
    return std::nullopt;
}

QString historyEventKindText(const HistoryEvent& e) {
    switch (e.type) {
    case HistoryEvent::Type::AlarmRise:
        return QStringLiteral("Alarm rises (%1)").arg(e.text);
    case HistoryEvent::Type::AlarmClear:
        return QStringLiteral("Alarm clears (%1)").arg(e.text);
    case HistoryEvent::Type::RelayCommand:
        // Any nonzero value reads as on; relay events are built with exactly 1 or 0.
        return QStringLiteral("Relay %1 %2").arg(e.channel).arg(e.value != 0 ? u"on" : u"off");
    case HistoryEvent::Type::EnergyGap:
        return QStringLiteral("Not counted");
    }
    return {};
}

HistoryEvent historyEventOf(const AlarmEvent& alarm) {
    // The time is converted to UTC, and the alarm's kind text goes into text, which the Kind
    // column then shows in brackets.
    return HistoryEvent{
        alarm.time.toUTC(), alarm.rise ? HistoryEvent::Type::AlarmRise : HistoryEvent::Type::AlarmClear,
        alarm.channel,      alarm.value,
        alarm.threshold,    alarmKindText(alarm.kind)};
}

HistoryEvent relayCommandEvent(int relay, bool on, const QString& source, const QDateTime& time) {
    return HistoryEvent{time.toUTC(), HistoryEvent::Type::RelayCommand, relay, on ? 1.0 : 0.0, 0, source};
}

// The gap is dated at its start and its length goes into value in seconds, e.g. a gap of 90,000 ms
// stores 90.0.
HistoryEvent energyGapEvent(const EnergyGap& gap) {
    return HistoryEvent{
        gap.from.toUTC(), HistoryEvent::Type::EnergyGap, 0, gap.from.msecsTo(gap.to) / 1000.0, 0, QString()};
}

} // namespace vora
