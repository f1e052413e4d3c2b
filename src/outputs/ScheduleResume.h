#pragma once

#include "outputs/ScheduleEvaluation.h"
#include "platform/RegionalFormat.h"

#include <QDateTime>

namespace vora {

// The relay states to resume at start: each enabled relay takes the state of its most recent on
// or off edge in the 24 hours up to `now` (this second back to the same time of day yesterday),
// found by running the evaluation's own text comparisons over the time and date texts of every
// second of that span, newest first. A relay without such an edge, or not enabled, keeps its
// state in `states`.
RelayStates resumedRelayStates(const RelaySchedules& relays, const QDateTime& now,
                               const RegionalFormat& regional, const RelayStates& states);

} // namespace vora
