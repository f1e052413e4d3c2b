#pragma once

#include <QStringList>

namespace vora {

// The unit names a channel offers, in the order of its unit index: channels 1 to 8 offer three
// units, channel 9 twelve.
const QStringList& unitsOf(int channel);

} // namespace vora
