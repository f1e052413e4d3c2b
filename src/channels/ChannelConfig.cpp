/*
 * Stores each channel's on/off state and unit index as soon as the model reports that one of them
 * changed. A channel switched off is also blanked.
 */
#include "channels/ChannelConfig.h"

#include "platform/ErrorReport.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QComboBox>

namespace vora {

ChannelConfig::ChannelConfig(ChannelModel& model, QComboBox* regulation, QObject* parent)
    : QObject(parent)
    , model_(model) {
    // Only the Enabled and Unit fields are handled here. Name, range and rate changes pass by
    // without effect.
    connect(&model_, &ChannelModel::configChanged, this, [this](int channel, ChannelModel::Field field) {
        if (field == ChannelModel::Field::Enabled)
            EnDisClick(channel);
        else if (field == ChannelModel::Field::Unit)
            MeterDropDownChange(channel);
    });
    // The hidden regulation selector is bound to channel 1's unit handling.
    if (regulation)
        connect(regulation, &QComboBox::currentIndexChanged, this, [this] { MeterDropDownChange(1); });
}

void ChannelConfig::EnDisClick(int channel) {
    guarded([&] {
        // On: "true" is stored and the reading is left as it is.
        if (model_.record(channel).enabled) {
            WriteSetting(keys::EnableMeasurement, measureName(channel), QStringLiteral("true"));
            return;
        }
        WriteSetting(keys::EnableMeasurement, measureName(channel), QStringLiteral("false"));
        // Blanking comes after the store write, and it makes the model emit readingsReset for this
        // one channel.
        model_.blank(channel);
    });
}

void ChannelConfig::MeterDropDownChange(int channel) {
    guarded([&] {
        // The index is stored as a decimal integer, which is the same form restoreUnit parses
        // back.
        WriteSetting(keys::Units, meterUnitName(channel), QString::number(model_.record(channel).unitIndex));
    });
}

} // namespace vora
