/*
 * Copies the watch's relay holds into the controller whenever alarms or settings change.
 */
#include "outputs/AlarmHolds.h"

#include "channels/ChannelWatch.h"
#include "outputs/OutputController.h"

namespace vora {

static_assert(kStoredRelays == kRelayCount, "the alarm holds name every relay the controller switches");

void followAlarmHolds(ChannelWatch& watch, OutputController& outputs) {
    const auto take = [&watch, &outputs] { outputs.setAlarmHolds(watch.relayHolds()); };
    QObject::connect(&watch, &ChannelWatch::alarmsChanged, &outputs, take);
    QObject::connect(&watch, &ChannelWatch::settingsApplied, &outputs, take);
    // Seeds the holds now; otherwise none apply until one of the signals fires.
    take();
}

} // namespace vora
