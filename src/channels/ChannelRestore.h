#pragma once

#include "channels/ChannelModel.h"

namespace vora {

// The start-up restore of one channel's stored configuration into the model, a value at a time
// so the caller decides the order and keeps going past a value that fails: each raises what
// reading or applying its value raised.

// The range as restored, and which limits were stored (a limit not stored keeps the model's).
struct RestoredRange {
    int minimum = 0;
    int maximum = 0;
    bool minimumStored = false;
    bool maximumStored = false;
};
RestoredRange restoreRange(ChannelModel& model, int channel);
void restoreName(ChannelModel& model, int channel);
// A unit number beyond the channel's list is ignored.
void restoreUnit(ChannelModel& model, int channel);
void restoreRate(ChannelModel& model, int channel);
// Switched on only by the stored text "true"; returns the state applied.
bool restoreEnabled(ChannelModel& model, int channel);

} // namespace vora
