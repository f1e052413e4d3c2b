#pragma once

#include <QString>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QTimer;

namespace vora {

class AnalogMeter;
class ChannelChart;
class Readout;
class UnitSelector;

// Everything one measurement channel is made of. The main window owns nine of these; the
// decoder, the recorder and the channel settings all work on them.
struct Channel {
    int number = 0;                // 1 to 9
    QCheckBox* enable = nullptr;   // EnDisN
    AnalogMeter* meter = nullptr;  // MeterN
    Readout* digital = nullptr;    // MeterNdig, the read-out
    QLabel* valueLabel = nullptr;  // MeterNValue, hidden: "name = value"
    UnitSelector* unit = nullptr;  // MeterNDropDown
    QLineEdit* timing = nullptr;   // MeterNTiming, the sampling rate in seconds
    QLabel* timingLabel = nullptr; // the rate edit's label, showing the channel name
    ChannelChart* chart = nullptr; // ChartN
    QScrollBar* zoom = nullptr;    // ZoomChartN
    QTimer* recordTimer = nullptr; // CmdTimer N+1
    long double base = 0;          // the last decoded value, before display conversion
};

using Channels = std::array<Channel, 9>;

// What a read-out shows before the first value and after switching off or disconnecting:
// a comma, whatever the regional decimal separator.
inline const QString kBlankReadout = QStringLiteral("0,0");

} // namespace vora
