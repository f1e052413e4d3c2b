#pragma once

#include "channels/Channel.h"

#include <QGroupBox>

namespace vora {

// The nine sampling rates and their save button. Saving validates channel 1's rate, gives it to
// every channel and stores the nine texts; the timers take them at the next start.
class MeasureRatePanel : public QGroupBox {
    Q_OBJECT
public:
    MeasureRatePanel(Channels& channels, QWidget* parent = nullptr);

    void SaveRatesClick();

private:
    Channels& channels_;
};

} // namespace vora
