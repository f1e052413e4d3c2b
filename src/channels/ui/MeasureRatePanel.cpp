/*
 * Shows the nine sampling rates and saves them. The rate edits sit in three columns of three, each
 * label above its edit, with the save button beneath; every edit is put under locked_. The edits
 * start from the model's rates and then follow the model's Rate changes, and the labels follow
 * Name changes. SaveRatesClick reads only the first edit and checks that it lies in 1..60. It then
 * gives that text to every channel in the model and writes each record's rate to the settings.
 */
#include "channels/ui/MeasureRatePanel.h"

#include "channels/ChannelCount.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "platform/ui/UserInteraction.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/ElidingLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vora {

MeasureRatePanel::MeasureRatePanel(ChannelModel& model, QWidget* parent)
    : QGroupBox(parent)
    , model_(model) {
    setObjectName(QStringLiteral("MeasureTime"));
    auto* outer = new QVBoxLayout(this);
    auto* rates = new QGroupBox(QStringLiteral("Measuring times in seconds for instruments 1-9"), this);
    rates->setObjectName(QStringLiteral("MeasureRate"));
    outer->addWidget(rates);
    auto* grid = new QGridLayout(rates);
    for (int index = 0; index < kChannelCount; ++index) {
        // Channels run down the columns. For example, index 4 (channel 5) goes to column 1, with
        // its label on row 2 and its edit on row 3.
        const int column = index / 3;
        const int row = (index % 3) * 2;
        // The labels read "Measure rate" until the model reports a Name change for their channel.
        labels_[index] = new ElidingLabel(QStringLiteral("Measure rate"), rates);
        timing_[index] = new QLineEdit(model_.record(index + 1).rate, rates);
        timing_[index]->setObjectName(QStringLiteral("Meter%1Timing").arg(index + 1));
        locked_.lock(timing_[index]);
        labels_[index]->setBuddy(timing_[index]);
        grid->addWidget(labels_[index], row, column);
        grid->addWidget(timing_[index], row + 1, column);
    }
    auto* save = new QPushButton(QStringLiteral("Save measuring times"), rates);
    save->setObjectName(QStringLiteral("SaveRates"));
    // Row 6 lies below the last pair (rows 4 and 5), and the button spans all three columns.
    grid->addWidget(save, 6, 0, 1, 3);
    connect(save, &QPushButton::clicked, this, &MeasureRatePanel::SaveRatesClick);
    connect(&model_, &ChannelModel::configChanged, this, &MeasureRatePanel::showConfig);
}

void MeasureRatePanel::showConfig(int channel, ChannelModel::Field field) {
    // `channel` is 1-based: channel 1 updates timing_[0].
    if (field == ChannelModel::Field::Rate)
        timing_[channel - 1]->setText(model_.record(channel).rate);
    else if (field == ChannelModel::Field::Name)
        labels_[channel - 1]->setText(model_.record(channel).name);
}

void MeasureRatePanel::SaveRatesClick() {
    guarded([&] {
        const QString text = timing_[0]->text();
        const int rate = strictToInt(text);
        // The bounds are inclusive: 1 and 60 pass, while 0 and 61 bring up the message and leave
        // the model and the settings untouched.
        if (rate < 1 || rate > 60) {
            userInteraction()->showMessage(QStringLiteral("Value is not i range ! Must be between 1-60"));
            return;
        }
        // Only channel 1's text is used; whatever the other eight edits hold is replaced.
        for (int n = 1; n <= kChannelCount; ++n)
            model_.setRate(n, text);
        // The values written are read back from the model's records, each under meterRateName of
        // its channel number.
        for (const ChannelRecord& r : model_.records())
            WriteSetting(keys::TimeRates, meterRateName(r.number), r.rate);
    });
}

} // namespace vora
