#pragma once

#include "outputs/ScheduleEvaluation.h"

#include <QByteArray>

namespace vora {

// The relay command line sent to the device once a second: "CMD", the states of relays 1 to 4
// and a carriage return, 8 ASCII bytes, no line feed.
QByteArray relayCommandLine(const RelayStates& states);

} // namespace vora
