#pragma once

#include "channels/ChannelCount.h"
#include "channels/ChannelModel.h"
#include "widgets/LockedControls.h"

#include <QGroupBox>

#include <array>

class QLabel;
class QLineEdit;

namespace vora {

// The nine sampling rates and their save button. Saving validates channel 1's rate, gives it to
// every channel and stores the nine texts; the timers take them at the next start. The edits
// show the model's rates and their labels the channel names.
class MeasureRatePanel : public QGroupBox {
    Q_OBJECT
public:
    MeasureRatePanel(ChannelModel& model, QWidget* parent = nullptr);

    // "Save measuring times".
    void SaveRatesClick();
    // The rate edits, locked.
    const LockedControls& lockedControls() const { return locked_; }

private:
    void showConfig(int channel, ChannelModel::Field field);

    ChannelModel& model_;
    std::array<QLineEdit*, kChannelCount> timing_{}; // MeterNTiming
    std::array<QLabel*, kChannelCount> labels_{};
    LockedControls locked_;
};

} // namespace vora
