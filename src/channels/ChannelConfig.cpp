#include "channels/ChannelConfig.h"

#include "platform/ErrorReport.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"
#include "widgets/UnitSelector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace vora {

void setTimerRunning(QTimer* timer, bool running) {
    if (!timer)
        return;
    if (!running || timer->interval() <= 0) {
        timer->stop();
        return;
    }
    if (!timer->isActive())
        timer->start();
}

ChannelConfig::ChannelConfig(Channels& channels, QComboBox* regulation, QObject* parent)
    : QObject(parent)
    , channels_(channels) {
    for (Channel& ch : channels_) {
        const int n = ch.number;
        connect(ch.enable, &QCheckBox::toggled, this, [this, n] { EnDisClick(n); });
        connect(ch.unit, &QComboBox::currentIndexChanged, this, [this, n] { MeterDropDownChange(n); });
    }
    // The hidden regulation selector is bound to channel 1's unit handling.
    if (regulation)
        connect(regulation, &QComboBox::currentIndexChanged, this, [this] { MeterDropDownChange(1); });
}

void ChannelConfig::EnDisClick(int channel) {
    guarded([&] {
        Channel& ch = channels_[channel - 1];
        if (ch.enable->isChecked()) {
            WriteSetting(keys::EnableMeasurement, measureName(channel), QStringLiteral("true"));
            setTimerRunning(ch.recordTimer, true);
            return;
        }
        WriteSetting(keys::EnableMeasurement, measureName(channel), QStringLiteral("false"));
        setTimerRunning(ch.recordTimer, false);
        ch.digital->setText(kBlankReadout);
        ch.meter->setPosition(0);
    });
}

void ChannelConfig::MeterDropDownChange(int channel) {
    guarded([&] {
        Channel& ch = channels_[channel - 1];
        const int index = ch.unit->currentIndex();
        WriteSetting(keys::Units, meterUnitName(channel), QString::number(index));
        ch.chart->setLeftAxisTitle(ch.unit->itemText(index));
    });
}

} // namespace vora
