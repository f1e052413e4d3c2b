#pragma once

#include "outputs/OutputCount.h"

#include <QString>

#include <array>

namespace vora {

// One relay's schedule as its controls hold it: four texts, compared as whole texts, and the
// output enable.
struct RelaySchedule {
    QString timeOn;
    QString timeOff;
    QString dateOn;
    QString dateOff;
    bool enabled = false;
};

// A relay's state is one character: '1' on, '0' off.
inline constexpr char kRelayOn = '1';
inline constexpr char kRelayOff = '0';

using RelayStates = std::array<char, kRelayCount>;
using RelaySchedules = std::array<RelaySchedule, kRelayCount>;

// True when a rule's time and date texts match the current time and date texts: the time
// exactly, the date exactly or empty (every day). No parsing, no trimming, case counts.
bool scheduleRuleMatches(const QString& ruleTime, const QString& ruleDate, const QString& timeText,
                         const QString& dateText);

// The relay's new state: the on rule is applied first, then the off rule, both only while the
// output is enabled; when neither matches the state stays.
char evaluateRelay(const RelaySchedule& relay, const QString& timeText, const QString& dateText, char state);

// Relays 1 to 4 in order, all against the same time and date texts.
RelayStates evaluateRelays(const RelaySchedules& relays, const QString& timeText, const QString& dateText,
                           const RelayStates& states);

} // namespace vora
