#pragma once

#include <QStringList>

namespace vora {

// The units a channel offers, in selector order: channels 1 to 8 three, channel 9 twelve.
const QStringList& channelUnitNames(int channel);

} // namespace vora
