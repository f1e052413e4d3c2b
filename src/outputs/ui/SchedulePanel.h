#pragma once

#include "outputs/ScheduleEvaluation.h"
#include "settings/SettingNames.h"
#include "widgets/LockedControls.h"

#include <QByteArray>
#include <QGroupBox>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vora {

class ErrorCollector;
class Led;
class OutputController;

// The "Outputs enable and timing in seconds" panel, the schedule editor: the six outputs' enables
// and schedule texts, which it stores and restores and hands to the output controller as they
// change, the save button, and the date and clock labels and relay state lamps, which paint from
// the controller's signals.
class SchedulePanel : public QGroupBox {
    Q_OBJECT
public:
    // The four schedule texts of an output, in table order.
    enum Field { TimeOn = 0, TimeOff = 1, DateOn = 2, DateOff = 3 };
    static constexpr int kFields = 4;

    // A panel with an output controller of its own (its timers are the panel's children).
    explicit SchedulePanel(QWidget* parent = nullptr);
    // The editor of a controller that someone else owns.
    explicit SchedulePanel(OutputController& outputs, QWidget* parent = nullptr);

    OutputController& outputs() const { return *outputs_; }

    // Where the controller sends the relay command line: the link's send-text operation.
    void setSender(std::function<void(const QByteArray&)> send);

    // Start-up: ticks each output enable whose stored value is exactly "True" (its handler writes
    // "True" back), then reads the 24 schedule texts into their edits. A value that cannot be
    // read is kept in `errors` and the next one is restored all the same.
    void restoreFromStore(ErrorCollector& errors);

    // The controller's four relay states, e.g. "1000".
    QString relayStates() const;
    // The line the controller's next send carries.
    QByteArray commandLine() const;

    QCheckBox* enableBox(int output) const { return rows_[output].enable; }
    QLineEdit* scheduleEdit(int output, Field field) const { return rows_[output].edits[field]; }
    // The six output enables and the triacs' texts, locked.
    const LockedControls& lockedControls() const { return locked_; }

public slots:
    // Save button: the 24 schedule texts, then the six "checked" words.
    void VrShadowButton1Click();
    // Any output enable changed its ticked state: stores "True" or "false" for it.
    void OutputCheckClick(int output);
    // The controller's timer handlers, reached through the panel that shows it.
    void Timer3Timer();
    void CmdTimer1Timer();
    void Timer1Timer();

private:
    struct Row {
        QCheckBox* enable = nullptr;
        std::array<QLineEdit*, kFields> edits{};
    };

    SchedulePanel(OutputController* outputs, QWidget* parent);
    void build();
    // Hands relay `relay`'s schedule, as its controls hold it now, to the controller.
    void publishSchedule(int relay);
    void showStates(const RelayStates& states);
    void showClock(const QString& timeText, const QString& dateText);

    OutputController* outputs_ = nullptr;
    std::array<Row, kOutputCount> rows_{};
    LockedControls locked_;
    std::array<Led*, kRelayCount> lamps_{};
    QLabel* dateLabel_ = nullptr;
    QLabel* clockLabel_ = nullptr;
};

} // namespace vora
