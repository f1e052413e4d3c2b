/*
 * Builds the measuring-time group: one label and one text field per channel, laid out in columns
 * of three, with a save button beneath. The fields are stored on the shared Channel records rather
 * than in this panel, so other code reaches them through `channels_`. Saving accepts only channel
 * 1's field, which must be a whole number from 1 to 60. Its text is copied into every other field,
 * and then all the texts are written under the TimeRates key, one value per channel.
 */
#include "channels/MeasureRatePanel.h"

#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "platform/UserInteraction.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/ElidingLabel.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vora {

MeasureRatePanel::MeasureRatePanel(Channels& channels, QWidget* parent)
    : QGroupBox(parent)
    , channels_(channels) {
    setObjectName(QStringLiteral("MeasureTime"));
    auto* outer = new QVBoxLayout(this);
    auto* rates = new QGroupBox(QStringLiteral("Measuring times in seconds for instruments 1-9"), this);
    rates->setObjectName(QStringLiteral("MeasureRate"));
    outer->addWidget(rates);
    auto* grid = new QGridLayout(rates);
    for (Channel& ch : channels_) {
        // Channels fill a column top to bottom, with the label above the field: channel 5 has
        // index 4, so it goes to column 1, with its label in row 2 and its field in row 3.
        const int index = ch.number - 1;
        const int column = index / 3;
        const int row = (index % 3) * 2;
        ch.timingLabel = new ElidingLabel(QStringLiteral("Measure rate"), rates);
        ch.timing = new QLineEdit(QStringLiteral("10"), rates);
        ch.timing->setObjectName(QStringLiteral("Meter%1Timing").arg(ch.number));
        ch.timing->setEnabled(false);
        ch.timingLabel->setBuddy(ch.timing);
        grid->addWidget(ch.timingLabel, row, column);
        grid->addWidget(ch.timing, row + 1, column);
    }
    auto* save = new QPushButton(QStringLiteral("Save measuring times"), rates);
    save->setObjectName(QStringLiteral("SaveRates"));
    // Row 6 is the first free row below the three label/field pairs, and the button spans all
    // three columns.
    grid->addWidget(save, 6, 0, 1, 3);
    connect(save, &QPushButton::clicked, this, &MeasureRatePanel::SaveRatesClick);
}

void MeasureRatePanel::SaveRatesClick() {
    guarded([&] {
        // Only channel 1's text is checked; the other fields are overwritten below whatever they
        // hold.
        const int rate = strictToInt(channels_[0].timing->text());
        if (rate < 1 || rate > 60) {
            services().ui->showMessage(QStringLiteral("Value is not i range ! Must be between 1-60"));
            return;
        }
        const QString text = channels_[0].timing->text();
        // The loop starts at 1 because channel 1 already holds the text being copied.
        for (int i = 1; i < kChannelCount; ++i)
            channels_[i].timing->setText(text);
        for (const Channel& ch : channels_)
            WriteSetting(keys::TimeRates, meterRateName(ch.number), ch.timing->text());
    });
}

} // namespace vora
