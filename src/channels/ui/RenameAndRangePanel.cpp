/*
 * A group box with two lists of channels: the left one renames the selected channel, the right one
 * loads and stores that channel's minimum and maximum. Each list holds one item per channel, then
 * a trailing "Reserved" item, and channelOfItem turns a list position into a channel number, where
 * 0 means none. Each handler runs inside guarded, changes the model first and then writes the same
 * value to the settings. The captions of both lists follow the model's name changes through
 * configChanged.
 */
#include "channels/ui/RenameAndRangePanel.h"

#include "channels/ChannelCount.h"
#include "platform/ErrorReport.h"
#include "platform/StrictInt.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/RadioGroup.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vora {

namespace {

// Captions Meter1 up to Meter<kChannelCount>, then "Reserved", so item i stands for channel i + 1
// and the last item for none.
QStringList designItems() {
    QStringList items;
    for (int n = 1; n <= kChannelCount; ++n)
        items << QStringLiteral("Meter%1").arg(n);
    items << QStringLiteral("Reserved");
    return items;
}

// Stacks a caption over its edit in one column (rows row and row + 1) and makes the edit the
// caption's buddy; the edit is returned for the caller to keep.
QLineEdit* labelledEdit(QGridLayout* layout, int row, int column, const QString& name, const QString& label,
                        const QString& hint, QWidget* parent) {
    auto* caption = new QLabel(label, parent);
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    caption->setBuddy(edit);
    layout->addWidget(caption, row, column);
    layout->addWidget(edit, row + 1, column);
    return edit;
}

// The channel an item stands for: items 0 to 8 are channels 1 to 9; "Reserved" and no
// selection stand for none.
int channelOfItem(int item) {
    // For example item 0 gives 1, while item kChannelCount ("Reserved") and -1 both give 0.
    return item >= 0 && item < kChannelCount ? item + 1 : 0;
}

} // namespace

RenameAndRangePanel::RenameAndRangePanel(ChannelModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Rename meters && choose unit && set measuring range"), parent)
    , model_(model) {
    // The doubled ampersands show as single ones (a single one would mark a shortcut key).
    setObjectName(QStringLiteral("RenameAndRange"));
    auto* layout = new QGridLayout(this);

    radioGroup1_ = new RadioGroup(QStringLiteral("Instruments names"), designItems(), 2, this);
    radioGroup1_->setObjectName(QStringLiteral("RadioGroup1"));
    radioGroup1_->setToolTip(QStringLiteral("Selekt meter you want to rename"));
    layout->addWidget(radioGroup1_, 0, 0, 1, 2);
    rename_ = labelledEdit(layout, 1, 0, QStringLiteral("rename"), QStringLiteral("Input new name"),
                           QStringLiteral("Enter new name for instrument"), this);
    auto* ren = new QPushButton(QStringLiteral("Rename and save"), this);
    ren->setObjectName(QStringLiteral("Ren"));
    layout->addWidget(ren, 2, 1);

    radioGroupRange_ = new RadioGroup(QStringLiteral("Set range min. and max."), designItems(), 2, this);
    radioGroupRange_->setObjectName(QStringLiteral("RadioGroupRange"));
    layout->addWidget(radioGroupRange_, 0, 2, 1, 2);
    min_ = labelledEdit(layout, 1, 2, QStringLiteral("min"), QStringLiteral("Minimum"),
                        QStringLiteral("Set min value"), this);
    max_ = labelledEdit(layout, 1, 3, QStringLiteral("max"), QStringLiteral("Maximum"),
                        QStringLiteral("Set max value"), this);
    auto* setRange = new QPushButton(QStringLiteral("Set range and save"), this);
    setRange->setObjectName(QStringLiteral("SetRange"));
    layout->addWidget(setRange, 3, 2, 1, 2);

    connect(radioGroup1_, &RadioGroup::clicked, this, &RenameAndRangePanel::RadioGroup1Click);
    connect(ren, &QPushButton::clicked, this, &RenameAndRangePanel::RenClick);
    connect(radioGroupRange_, &RadioGroup::clicked, this, &RenameAndRangePanel::RadioGroupRangeClick);
    connect(setRange, &QPushButton::clicked, this, &RenameAndRangePanel::SetRangeClick);
    // showName ignores every field but Name; because the captions come from the model, any rename
    // that reaches the model updates both lists.
    connect(&model_, &ChannelModel::configChanged, this, &RenameAndRangePanel::showName);
}

void RenameAndRangePanel::showName(int channel, ChannelModel::Field field) {
    if (field != ChannelModel::Field::Name)
        return;
    const QString& name = model_.record(channel).name;
    // Channel n is item n - 1 in both lists, which hold the same items.
    radioGroup1_->setItem(channel - 1, name);
    radioGroupRange_->setItem(channel - 1, name);
}

void RenameAndRangePanel::RadioGroup1Click() {
    guarded([&] {
        const int item = radioGroup1_->itemIndex();
        // Copies the selected item's current caption into the edit; "Reserved" or no selection
        // leaves the edit as it is.
        if (channelOfItem(item))
            rename_->setText(radioGroup1_->item(item));
    });
}

void RenameAndRangePanel::RenClick() {
    guarded([&] {
        const int n = channelOfItem(radioGroup1_->itemIndex());
        // Without a chosen channel, nothing is renamed or stored.
        if (!n)
            return;
        const QString name = rename_->text();
        // The model gets the name first; the same text is then stored under the channel's key in
        // the Names settings.
        model_.setName(n, name);
        WriteSetting(keys::Names, meterNameName(n), name);
    });
}

void RenameAndRangePanel::RadioGroupRangeClick() {
    guarded([&] {
        const int n = channelOfItem(radioGroupRange_->itemIndex());
        if (!n)
            return;
        // The edits show the stored setting texts for the channel, not values taken from the
        // model.
        min_->setText(ReadSetting(keys::MinMax, meterMinName(n)));
        max_->setText(ReadSetting(keys::MinMax, meterMaxName(n)));
    });
}

void RenameAndRangePanel::SetRangeClick() {
    guarded([&] {
        const int n = channelOfItem(radioGroupRange_->itemIndex());
        if (!n)
            return;
        // The range is one pair: both texts are checked before anything changes.
        const int minimum = strictToInt(min_->text());
        const int maximum = strictToInt(max_->text());
        // The model takes the parsed numbers, while the settings keep the texts as typed.
        model_.setRange(n, minimum, maximum);
        WriteSetting(keys::MinMax, meterMinName(n), min_->text());
        WriteSetting(keys::MinMax, meterMaxName(n), max_->text());
    });
}

} // namespace vora
