#pragma once

#include "channels/ChannelCount.h"
#include "channels/EnergySettings.h"

#include <QFrame>

#include <array>

class QLabel;

namespace vora {

class ChannelWatch;

// The Measures tab's row of power and energy: each counting power channel's W and today's kWh,
// and today's Ah of each counted current channel. It repaints when the watch tells a new power
// reading (at most once a second) or takes new definitions; it is hidden while nothing counts.
class PowerRow : public QFrame {
    Q_OBJECT
public:
    PowerRow(const ChannelWatch& watch, QWidget* parent = nullptr);

    // Reads the watch's readings and totals again.
    void refresh();

private:
    const ChannelWatch& watch_;
    std::array<QLabel*, kPowerChannelCount> power_{};
    std::array<QLabel*, kChannelCount> charge_{};
};

} // namespace vora
