#pragma once

#include "outputs/ScheduleEvaluation.h"

#include <QByteArray>
#include <QGroupBox>
#include <QString>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace vora {

class ErrorCollector;

class Led;

// The "Outputs enable and timing in seconds" panel: the six outputs' enables and schedule texts,
// the save button, the date and clock labels, the relay state lamps, and the three timers that
// evaluate the relay schedule, show the clock and send the relay command line.
class SchedulePanel : public QGroupBox {
    Q_OBJECT
public:
    // The four schedule texts of an output, in table order.
    enum Field { TimeOn = 0, TimeOff = 1, DateOn = 2, DateOff = 3 };
    static constexpr int kOutputs = 6; // Relay 1..4, Triac 1, Triac 2 (index 0..5)
    static constexpr int kFields = 4;

    explicit SchedulePanel(QWidget* parent = nullptr);

    // Where the relay command line goes: the link's send-text operation.
    void setSender(std::function<void(const QByteArray&)> send);

    // Start-up: ticks each output enable whose stored value is exactly "True" (its handler writes
    // "True" back), then reads the 24 schedule texts into their edits. A value that cannot be
    // read is kept in `errors` and the next one is restored all the same.
    void restoreFromStore(ErrorCollector& errors);

    // The four relay states, e.g. "1000".
    QString relayStates() const;
    RelayStates relayStateArray() const { return states_; }
    // The line the next send carries.
    QByteArray commandLine() const;

    QCheckBox* enableBox(int output) const { return rows_[output].enable; }
    QLineEdit* scheduleEdit(int output, Field field) const { return rows_[output].edits[field]; }

public slots:
    // Save button: the 24 schedule texts, then the six "checked" words.
    void VrShadowButton1Click();
    // Any output enable changed its ticked state: stores "True" or "false" for it.
    void OutputCheckClick(int output);
    // Twice a second: evaluates the relay schedule against one clock reading.
    void Timer3Timer();
    // Once a second: hands the relay command line to the sender.
    void CmdTimer1Timer();
    // Once a second: the clock and date labels.
    void Timer1Timer();

private:
    struct Row {
        QCheckBox* enable = nullptr;
        std::array<QLineEdit*, kFields> edits{};
    };

    RelaySchedules relaySchedules() const;
    void showStates();

    std::array<Row, kOutputs> rows_{};
    std::array<Led*, kScheduledRelays> lamps_{};
    QLabel* dateLabel_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    QTimer* timer1_ = nullptr;
    QTimer* timer3_ = nullptr;
    QTimer* cmdTimer1_ = nullptr;
    RelayStates states_{kRelayOff, kRelayOff, kRelayOff, kRelayOff};
    std::function<void(const QByteArray&)> send_;
};

} // namespace vora
