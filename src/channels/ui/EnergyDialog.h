#pragma once

#include "channels/EnergySettings.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vora {

class ChannelWatch;

// Setup > "Energy…": the four power channels (voltage channel, current channel, name), the
// charge counting of each channel ("count charge", "Signed") and the longest interval counted
// ("Max gap"). Beside each definition it says why it cannot count with the units the channels
// show now; OK refuses definitions that cannot count, naming each reason.
class EnergyDialog : public QDialog {
    Q_OBJECT
public:
    EnergyDialog(const ChannelWatch& watch, QWidget* parent = nullptr);

    EnergySettings settings() const;
    // Every definition that cannot count, as OK would name them.
    QStringList problems() const;

    void accept() override;

private:
    struct PowerControls {
        QComboBox* voltage = nullptr;
        QComboBox* current = nullptr;
        QLineEdit* name = nullptr;
        QLabel* problem = nullptr;
    };
    struct ChargeControls {
        QCheckBox* count = nullptr;
        QCheckBox* countsBothWays = nullptr;
        QLabel* problem = nullptr;
    };
    QWidget* buildPowerBox(const EnergySettings& s);
    QWidget* buildChargeBox(const EnergySettings& s);
    QComboBox* channelSelector(const QString& objectName, int channel, QWidget* parent);
    // Updates the reason shown beside each definition.
    void showProblems();

    ChannelUnitNames units_;
    QStringList channelLabels_;
    std::array<PowerControls, kPowerChannelCount> power_;
    std::array<ChargeControls, kChannelCount> charge_;
    QSpinBox* maxGap_ = nullptr;
    QLabel* result_ = nullptr;
};

// Shows the dialog through the user interaction; on OK stores the settings in "Tavrel\Energy"
// and applies them to `watch`. True when they were stored.
bool editEnergySettings(ChannelWatch& watch, QWidget* parent);

} // namespace vora
