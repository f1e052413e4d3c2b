#pragma once

#include "channels/AlarmSettings.h"

#include <QDialog>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vora {

class ChannelWatch;

// Setup > "Alarms…": per channel a low and a high threshold in the channel's display unit (each
// optional: an empty field is none), the hysteresis, the delay, whether it is enabled and what
// it does to a relay while active (held on or off); and "no frame for N seconds". OK refuses
// what cannot be an alarm and names the channel and the reason.
class AlarmsDialog : public QDialog {
    Q_OBJECT
public:
    AlarmsDialog(const ChannelWatch& watch, QWidget* parent = nullptr);

    // The settings the controls hold, or nothing with `problems` naming every field in error.
    std::optional<AlarmSettings> settings(QStringList* problems = nullptr) const;

    void accept() override;

private:
    struct Row {
        QCheckBox* enabled = nullptr;
        QLineEdit* low = nullptr;
        QLineEdit* high = nullptr;
        QLineEdit* hysteresis = nullptr;
        QSpinBox* delay = nullptr;
        QComboBox* relay = nullptr;
        QComboBox* relayState = nullptr;
    };
    void buildRow(int channel, const ChannelAlarm& a, const QString& label, QGridLayout* grid);
    QLineEdit* numberEdit(const QString& objectName, std::optional<double> value, QWidget* parent) const;

    QChar separator_;
    std::array<Row, kChannelCount> rows_;
    QSpinBox* noFrame_ = nullptr;
    QLabel* result_ = nullptr;
};

// Shows the dialog through the user interaction; on OK stores the settings in "Tavrel\Alarms"
// and applies them to `watch`. True when they were stored.
bool editAlarmSettings(ChannelWatch& watch, QWidget* parent);

} // namespace vora
