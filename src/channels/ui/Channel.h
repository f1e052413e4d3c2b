#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "settings/SettingNames.h"

#include <array>

class QCheckBox;
class QLabel;
class QScrollBar;

namespace vora {

class AnalogMeter;
class ChannelChart;
class Readout;
class UnitSelector;

// The controls that show one channel and take its input. The values live in the channel model;
// these widgets only show them.
struct Channel {
    int number = 0;                // 1 to 9
    QCheckBox* enable = nullptr;   // EnDisN
    AnalogMeter* meter = nullptr;  // MeterN
    Readout* digital = nullptr;    // MeterNdig, the read-out
    QLabel* unitLabel = nullptr;   // MeterNUnit, the unit beside the read-out
    QLabel* valueLabel = nullptr;  // MeterNValue, hidden: "name = value"
    UnitSelector* unit = nullptr;  // MeterNDropDown
    ChannelChart* chart = nullptr; // ChartN
    QScrollBar* zoom = nullptr;    // ZoomChartN
};

using Channels = std::array<Channel, kChannelCount>;

} // namespace vora
