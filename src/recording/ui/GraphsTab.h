#pragma once

#include "channels/ui/Channel.h"

class QWidget;

namespace vora {

// The Graphs tab: the nine channel charts in a three-by-three grid, each with its zoom
// scrollbar (60 to 1440, the minutes its chart spans while following the newest point). Fills
// the channels' chart and zoom.
QWidget* buildGraphsTab(Channels& channels, QWidget* parent);

} // namespace vora
