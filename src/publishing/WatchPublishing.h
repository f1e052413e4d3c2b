#pragma once

#include <QString>

#include <functional>

namespace vora {

class ChannelWatch;
class OutputController;
class Publisher;

// Puts energy and alarms on the broker and takes relay commands back, the same in the window and
// in the service:
// - the watch's definitions (and the channels' names) become the publisher's power, energy,
//   charge and alarm entities; power readings, lifetime totals (each second; the publisher keeps
//   them to once a minute and each day's end) and every alarm rise and clear follow;
// - each command the publisher accepts becomes a manual override with the source
//   "Home Assistant"; one the outputs refuse (too many for the relay) is told to `log`.
void publishWatch(ChannelWatch& watch, Publisher& publisher, OutputController& outputs,
                  std::function<void(const QString&)> log);

} // namespace vora
