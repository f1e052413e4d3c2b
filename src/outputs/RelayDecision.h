#pragma once

#include "channels/AlarmEvaluator.h"
#include "outputs/ScheduleEvaluation.h"
#include "platform/RegionalFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace vora {

// A relay set by hand (from the desktop's lamp or a broker command): it lasts until the relay's
// next scheduled edge after it was set, or for its minutes, whichever comes first.
struct ManualOverride {
    bool on = false;
    QDateTime setAt;
    int minutes = 60;

    bool operator==(const ManualOverride&) const = default;
};

// Where a relay's state came from, in the order of precedence.
enum class RelaySource { Alarm, Override, Schedule };

struct RelayDecision {
    bool on = false;
    RelaySource source = RelaySource::Schedule;
    // For the lamp's tooltip: "held off by alarm: Battery below 11.8 V",
    // "manual override until 20:00:00", "schedule".
    QString reason;

    bool operator==(const RelayDecision&) const = default;
};

// The first switching time of the schedule strictly after `after`: a time on or off whose texts
// the clock and date texts (in `regional`'s formats) will equal, looked for up to `horizonDays`
// ahead. A disabled relay, or texts the clock never shows, have none.
std::optional<QDateTime> nextScheduleEdge(const RelaySchedule& schedule, const QDateTime& after,
                                          const RegionalFormat& regional, int horizonDays = 8);

// When the override ends: its minutes after it was set, or the schedule's next edge if sooner.
QDateTime overrideEnd(const ManualOverride& manual, const RelaySchedule& schedule,
                      const RegionalFormat& regional);

// The one rule for a relay's state: an alarm's hold, then a manual override that has not ended,
// then the schedule's own state. The same everywhere: the relay line, the lamp, the broker.
RelayDecision decideRelay(const std::optional<RelayHold>& alarm, const std::optional<ManualOverride>& manual,
                          const RelaySchedule& schedule, char scheduleState, const QDateTime& now,
                          const RegionalFormat& regional);

// "Override minutes" under "Tavrel\Outputs": how long a manual override lasts at most.
inline const QString kOverrideMinutesName = QStringLiteral("Override minutes");
inline constexpr int kDefaultOverrideMinutes = 60;
inline constexpr int kMaxOverrideMinutes = 7 * 24 * 60;
// Reads it without creating the key; a malformed value reads as the default and is described in
// `problems`.
int readOverrideMinutes(QStringList* problems);
bool writeOverrideMinutes(int minutes);

} // namespace vora
