#pragma once

namespace vora {

class ChannelWatch;
class OutputController;

// Keeps the controller's alarm holds equal to what the watch's active alarms ask of the relays:
// at once, whenever the active set or the definitions change. The desktop and the service both
// use it, so a low-voltage disconnect acts the same in both.
void followAlarmHolds(ChannelWatch& watch, OutputController& outputs);

} // namespace vora
