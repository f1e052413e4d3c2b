/*
 * Applies a relay's schedule texts to the current clock and date texts by plain string equality.
 * evaluateRelay handles one relay. evaluateRelays handles all of them, reading from the old states
 * and writing a copy, so each output depends only on its own schedule and previous state.
 */
#include "outputs/ScheduleEvaluation.h"

#include "outputs/OutputCount.h"
#include "settings/SettingNames.h"

namespace vora {

static_assert(kOutputCount == kStoredOutputs && kRelayCount == kStoredRelays,
              "every output has its stored names");

bool scheduleRuleMatches(const QString& ruleTime, const QString& ruleDate, const QString& timeText,
                         const QString& dateText) {
    return ruleTime == timeText && (ruleDate.isEmpty() || ruleDate == dateText);
}

char evaluateRelay(const RelaySchedule& relay, const QString& timeText, const QString& dateText, char state) {
    // A disabled relay keeps its state whatever the texts say.
    if (!relay.enabled)
        return state;
    if (scheduleRuleMatches(relay.timeOn, relay.dateOn, timeText, dateText))
        state = kRelayOn;
    // Tested after the on rule and regardless of it: equal on and off texts leave the relay off.
    if (scheduleRuleMatches(relay.timeOff, relay.dateOff, timeText, dateText))
        state = kRelayOff;
    return state;
}

RelayStates evaluateRelays(const RelaySchedules& relays, const QString& timeText, const QString& dateText,
                           const RelayStates& states) {
    RelayStates next = states;
    for (int i = 0; i < kRelayCount; ++i)
        next[i] = evaluateRelay(relays[i], timeText, dateText, states[i]);
    return next;
}

} // namespace vora
