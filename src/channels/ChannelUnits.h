#pragma once

#include "channels/ChannelCount.h"

#include <QStringList>

namespace vora {

// The unit names a channel offers, in the order of its unit index: the channels offer three units,
// the sensor channel twelve.
const QStringList& unitsOf(int channel);

} // namespace vora
