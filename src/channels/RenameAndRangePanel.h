#pragma once

#include "channels/Channel.h"

#include <QGroupBox>

class QLineEdit;
class QPushButton;

namespace vora {

class LogGrid;
class RadioGroup;

// Naming channels and setting their meter and chart ranges; both stored at once.
class RenameAndRangePanel : public QGroupBox {
    Q_OBJECT
public:
    RenameAndRangePanel(Channels& channels, LogGrid& logGrid, QWidget* parent = nullptr);

    RadioGroup* nameGroup() const { return radioGroup1_; }
    RadioGroup* rangeGroup() const { return radioGroupRange_; }

    void RadioGroup1Click();
    void RenClick();
    void RadioGroupRangeClick();
    void SetRangeClick();

private:
    Channels& channels_;
    LogGrid& logGrid_;
    RadioGroup* radioGroup1_;
    RadioGroup* radioGroupRange_;
    QLineEdit* rename_;
    QLineEdit* min_;
    QLineEdit* max_;
};

} // namespace vora
