#pragma once

#include "channels/ui/Channel.h"

class QWidget;

namespace vora {

class LockedControls;

// Builds channel N's cell of the Measures tab (enable box, meter with its read-out in the lower
// right corner, unit selector below, the hidden value label) and fills the channel record. The
// locked controls (enable boxes of isEnableBoxLocked, the sensor channel's unit) go to `locked`.
QWidget* buildChannelCell(Channel& channel, QWidget* parent, LockedControls* locked = nullptr);

// Channels whose enable box the user cannot change.
bool isEnableBoxLocked(int channel);

} // namespace vora
