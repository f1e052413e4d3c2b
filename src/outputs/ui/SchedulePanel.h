#pragma once

#include "outputs/OutputController.h"
#include "outputs/OutputCount.h"
#include "settings/SettingNames.h"
#include "widgets/LockedControls.h"
#include "widgets/SteadyText.h"

#include <QGroupBox>
#include <QString>

#include <array>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;

namespace vora {

class ErrorCollector;
class LampButton;

// The "Outputs enable and timing in seconds" panel, the schedule editor of an output controller
// that someone else owns: its edits and boxes show the controller's schedule texts and enables
// and write the user's changes in; the save button stores them; the date and clock labels and
// relay state lamps paint from the controller's signals.
//
// The relay lamps are buttons: a click (or Space or Enter) switches the relay by hand to the
// opposite of its state, as a manual override from "desktop" under the controller's rules. The
// lamp's tooltip says why the relay is in its state; a click refused for coming too fast says so
// there and in relayMessage, never in a box.
class SchedulePanel : public QGroupBox {
    Q_OBJECT
public:
    using Field = OutputController::Field;
    static constexpr Field TimeOn = OutputController::TimeOn;
    static constexpr Field TimeOff = OutputController::TimeOff;
    static constexpr Field DateOn = OutputController::DateOn;
    static constexpr Field DateOff = OutputController::DateOff;
    static constexpr int kFields = OutputController::kFields;

    explicit SchedulePanel(OutputController& outputs, QWidget* parent = nullptr);

    OutputController& outputs() const { return outputs_; }

    // Start-up: ticks each output enable whose stored value is exactly "True" (its handler writes
    // "True" back), then the controller reads the 24 schedule texts, which the edits show. A
    // value that cannot be read is kept in `errors` and the next one is restored all the same.
    void restoreFromStore(ErrorCollector& errors);

    QCheckBox* enableBox(int output) const { return rows_[output].enable; }
    QLineEdit* scheduleEdit(int output, Field field) const { return rows_[output].edits[field]; }
    // Relay `relay`'s "next switch" line, e.g. "Next switch: on at 07:30:00 today".
    QLabel* nextSwitchLabel(int relay) const { return nextSwitch_[relay]; }
    // Relay 1..4's lamp.
    LampButton* relayLamp(int relay) const { return lamps_[relay - 1]; }
    // The six output enables and the triacs' texts, locked.
    const LockedControls& lockedControls() const { return locked_; }

public slots:
    // Save button: the controller's 24 schedule texts, then the six "checked" words.
    void VrShadowButton1Click();
    // Any output enable changed its ticked state: stores "True" or "false" for it.
    void OutputCheckClick(int output);
    // Relay 1..4's lamp clicked: switches the relay to the opposite of its state by hand.
    void RelayLampClick(int relay);

signals:
    // A line for the window's status bar about a lamp click, e.g. a refused one.
    void relayMessage(const QString& text);

private:
    struct Row {
        QCheckBox* enable = nullptr;
        std::array<QLineEdit*, kFields> edits{};
    };

    void build();
    void showText(int output, Field field, const QString& text);
    void showEnabled(int output, bool enabled);
    void showStates(const RelayStates& states);
    // Each lamp's tooltip and accessible description from the controller's decisions.
    void showDecisions();
    void showClock(const QString& timeText, const QString& dateText);
    // Input aids of the relay edits: whether a text can match, and each relay's next switch.
    void addInputAids(int relay, QGridLayout* grid, int column);
    void keepPickerRoom(const Row& row, QGridLayout* grid, int column);
    void checkScheduleText(int relay, Field field);
    void showNextSwitches();

    OutputController& outputs_;
    std::array<Row, kOutputCount> rows_{};
    LockedControls locked_;
    std::array<LampButton*, kRelayCount> lamps_{};
    // Per relay: the note of a refused click, shown until the relay's decision next changes.
    std::array<QString, kRelayCount> refusals_{};
    QLabel* dateLabel_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    std::optional<SteadyText> dateText_;
    std::optional<SteadyText> clockText_;
    std::array<QLabel*, kRelayCount> nextSwitch_{};
    QString checkedDate_; // the date text the date edits were last checked against
};

} // namespace vora
