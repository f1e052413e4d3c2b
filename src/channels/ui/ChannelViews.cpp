/*
 * Keeps each channel's controls and the ChannelModel in step. The constructor first copies the
 * enable and unit state the controls hold into the model. It then wires the control signals to the
 * model setters, and the model signals back to the two repaint methods. frameApplied and
 * readingsReset both reach showReadings and differ only in whether the hidden value label is
 * rewritten. configChanged reaches showConfig, which touches only the widgets tied to the changed
 * field. Both the model and the Channels array are held by reference, so they must outlive this
 * object.
 */
#include "channels/ui/ChannelViews.h"

#include "channels/ChannelCount.h"
#include "channels/UnitSymbol.h"
#include "channels/ui/UnitSelector.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QLabel>

namespace vora {

ChannelViews::ChannelViews(ChannelModel& model, const Channels& channels, QObject* parent)
    : QObject(parent)
    , model_(model)
    , channels_(channels) {
    // The model is seeded before connecting, because no toggled or currentIndexChanged signal
    // fires for a state the control already had.
    for (const Channel& ch : channels_) {
        const int n = ch.number;
        if (ch.enable) {
            model_.setEnabled(n, ch.enable->isChecked());
            // The lambdas capture n by value and use `this` as the connection context, so they
            // stop firing once this object is destroyed.
            connect(ch.enable, &QCheckBox::toggled, this, [this, n](bool on) { model_.setEnabled(n, on); });
        }
        if (ch.unit) {
            model_.setUnitIndex(n, ch.unit->currentIndex());
            connect(ch.unit, &QComboBox::currentIndexChanged, this,
                    [this, n](int index) { model_.setUnitIndex(n, index); });
        }
    }
    connect(&model_, &ChannelModel::frameApplied, this, [this](ChannelSet set) { showReadings(set, true); });
    connect(&model_, &ChannelModel::readingsReset, this,
            [this](ChannelSet set) { showReadings(set, false); });
    connect(&model_, &ChannelModel::configChanged, this, &ChannelViews::showConfig);
}

void ChannelViews::showReadings(ChannelSet set, bool withValueLine) {
    // Bit i of the set stands for channel i + 1, while record() is 1-based: bit 0 reads record(1)
    // and paints channels_[0].
    for (int i = 0; i < kChannelCount; ++i) {
        if (!set.test(i))
            continue;
        const Channel& ch = channels_[i];
        const ChannelRecord& r = model_.record(i + 1);
        if (ch.meter)
            ch.meter->setPosition(r.position);
        if (ch.digital)
            ch.digital->setText(r.text);
        // A reset leaves the value line as it was.
        if (withValueLine && ch.valueLabel)
            ch.valueLabel->setText(r.valueLine);
    }
}

void ChannelViews::showConfig(int channel, ChannelModel::Field field) {
    // `channel` is 1-based and is not range-checked here: channel 3 is channels_[2].
    const Channel& ch = channels_[channel - 1];
    const ChannelRecord& r = model_.record(channel);
    switch (field) {
    case ChannelModel::Field::Enabled:
        if (ch.enable)
            ch.enable->setChecked(r.enabled);
        break;
    case ChannelModel::Field::Unit:
        // When the index is unchanged, QComboBox emits nothing, so echoing the model back does not
        // loop through setUnitIndex again.
        if (ch.unit)
            ch.unit->setCurrentIndex(r.unitIndex);
        // The axis takes the selector's full item text, while the label beside the read-out takes
        // only its unitSymbol.
        if (ch.chart && ch.unit)
            ch.chart->setLeftAxisTitle(ch.unit->itemText(r.unitIndex));
        if (ch.unitLabel && ch.unit)
            ch.unitLabel->setText(unitSymbol(ch.unit->itemText(r.unitIndex)));
        break;
    case ChannelModel::Field::Name:
        if (ch.meter)
            ch.meter->setCaption(r.name);
        if (ch.valueLabel)
            ch.valueLabel->setText(r.valueLine);
        if (ch.chart) {
            ch.chart->setTitle(r.name);
            if (ch.unit)
                ch.chart->setLeftAxisTitle(ch.unit->currentText());
        }
        break;
    case ChannelModel::Field::Range:
        if (ch.meter)
            ch.meter->setRange(r.rangeMin, r.rangeMax);
        if (ch.chart)
            ch.chart->setLeftRange(r.rangeMin, r.rangeMax);
        break;
    // No control here shows the rate; MeasureRatePanel follows that field.
    case ChannelModel::Field::Rate:
        break;
    }
}

} // namespace vora
