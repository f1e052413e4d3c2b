#pragma once

#include "channels/ChannelModel.h"

#include <QGroupBox>

class QLineEdit;
class QPushButton;

namespace vora {

class RadioGroup;

// Naming channels and setting their meter and chart ranges; both stored at once. The two
// lists show the model's names.
class RenameAndRangePanel : public QGroupBox {
    Q_OBJECT
public:
    explicit RenameAndRangePanel(ChannelModel& model, QWidget* parent = nullptr);

    RadioGroup* nameGroup() const { return radioGroup1_; }
    RadioGroup* rangeGroup() const { return radioGroupRange_; }

    void RadioGroup1Click();
    void RenClick();
    void RadioGroupRangeClick();
    void SetRangeClick();

private:
    void showName(int channel, ChannelModel::Field field);

    ChannelModel& model_;
    RadioGroup* radioGroup1_;
    RadioGroup* radioGroupRange_;
    QLineEdit* rename_;
    QLineEdit* min_;
    QLineEdit* max_;
};

} // namespace vora
