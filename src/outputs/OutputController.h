#pragma once

#include "channels/AlarmEvaluator.h"
#include "outputs/OutputCount.h"
#include "outputs/RelayCommandGate.h"
#include "outputs/RelayDecision.h"
#include "outputs/ScheduleEvaluation.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

namespace vora {

class ErrorCollector;

// The outputs at run time, without any widget: the six outputs' schedule texts and enables as
// last edited, the four relay states, and the three timers that evaluate the schedule twice a second
// (`Timer3`), hand the relay command line to the link once a second (`CmdTimer1`) and tell the clock display
// the time once a second (`Timer1`). Editors show the texts and write changes in; lamps and clock labels
// paint from the signals.
//
// A relay's state is decided by one rule on every evaluation (decideRelay): an alarm's hold, then
// a manual override that has not ended, then the schedule. The schedule's own states are kept
// apart (scheduleStates), so an override or a hold that ends hands back to what the schedule says
// by then. Every time comes from the clock of `services()`, so tests drive it.
class OutputController : public QObject {
    Q_OBJECT
public:
    // The four schedule texts of an output, in table order.
    enum Field { TimeOn = 0, TimeOff = 1, DateOn = 2, DateOff = 3 };
    static constexpr int kFields = 4;

    // One output's schedule: four texts, compared as whole texts, and its enable. A new
    // controller holds the editor's design texts.
    struct OutputSchedule {
        std::array<QString, kFields> texts{QStringLiteral("00:00:00"), QStringLiteral("00:00:00"),
                                           QStringLiteral("1.1.2000"), QStringLiteral("1.1.2000")};
        bool enabled = false;
    };

    // The timers hang under `parent` beside the controller when it has one, so the window or
    // panel that hosts the controller finds them by name and they end with it; without a parent
    // they are the controller's own. Either way the controller deletes them when it goes.
    explicit OutputController(QObject* parent = nullptr);
    ~OutputController() override;

    // Where the relay command line goes: the link's send-text operation.
    void setSender(std::function<void(const QByteArray&)> send);

    // Output 0..5 (relays 1 to 4, then the two triacs); the next evaluation uses the relays'.
    const QString& scheduleText(int output, Field field) const;
    void setScheduleText(int output, Field field, const QString& text);
    bool outputEnabled(int output) const;
    void setOutputEnabled(int output, bool enabled);
    // A relay's whole schedule at once (relay 0..3); another number is ignored.
    void setSchedule(int relay, const RelaySchedule& schedule);
    // The four relays' schedules as the evaluation sees them.
    const RelaySchedules& schedules() const { return relaySchedules_; }

    // Start-up: reads the 24 schedule texts from the store, relays' fields first. A value that
    // cannot be read is kept in `errors`, its text stays and the next one is read all the same.
    void restoreScheduleTexts(ErrorCollector& errors);
    // Saving: the 24 texts in the save order (relay times, triac times, relay dates, triac
    // dates), then the six "checked" words ("yes" or "no") from the enables.
    void saveSchedule() const;

    // The resulting states (alarm > override > schedule): what the lamps show and the line carries.
    const RelayStates& states() const { return states_; }
    // The states the schedule alone gives, as its evaluation keeps them.
    const RelayStates& scheduleStates() const { return scheduleStates_; }

    // Alarm holds per relay (index 0 = relay 1), as AlarmEvaluator::relayHolds gives them; the
    // relays are decided again at once.
    void setAlarmHolds(const std::array<std::optional<RelayHold>, kRelayCount>& holds);
    // Sets relay 1..4 by hand ("desktop", "mqtt", ...): at most two a second per relay, so a third
    // within a second (by `at`) is refused, as is an unknown relay or no time; false when refused. The
    // override lasts until the relay's next scheduled edge or "Override minutes", whichever comes
    // first; the relays are decided again at once and overrideAccepted is emitted.
    bool setManualOverride(int relay, bool on, const QString& source, const QDateTime& at);
    // Drops relay 1..4's override, if any, and decides again.
    void clearManualOverride(int relay);
    // Relay 1..4's override while it lasts.
    std::optional<ManualOverride> manualOverride(int relay) const;
    // Relay 1..4's state, where it came from and why (the lamp's tooltip); another number gives
    // the default decision.
    RelayDecision decision(int relay) const;

    // At start, when chosen: each relay takes the state its schedule gave it over the last 24
    // hours, read from the clock as the evaluation reads it (see ScheduleResume.h).
    void resumeSchedule();
    // The four relay states as text, e.g. "1000".
    QString relayStates() const;
    // The line the next send carries.
    QByteArray commandLine() const;

    QTimer* evaluationTimer() const { return timer3_; }
    QTimer* commandTimer() const { return cmdTimer1_; }
    QTimer* clockTimer() const { return timer1_; }

public slots:
    // Twice a second: evaluates the relay schedule against one clock reading.
    void Timer3Timer();
    // Once a second: hands the relay command line to the sender.
    void CmdTimer1Timer();
    // Once a second: the time and date texts of one clock reading.
    void Timer1Timer();

signals:
    // An output's schedule text or enable changed (by an editor, the restore or setSchedule).
    void scheduleTextChanged(int output, vora::OutputController::Field field, const QString& text);
    void outputEnabledChanged(int output, bool enabled);
    // An evaluation changed at least one relay's resulting state.
    void relayStatesChanged(const vora::RelayStates& states);
    // At least one relay's decision (state, source or reason) changed.
    void relayDecisionsChanged();
    // A manual override was taken (relay 1..4); the history and the log keep it.
    void overrideAccepted(int relay, bool on, const QString& source, const QDateTime& at);
    // The clock display's texts, both from one reading.
    void clockShown(const QString& timeText, const QString& dateText);

private:
    void refreshRelaySchedule(int relay);
    // Applies the precedence rule to every relay at `now`; emits what changed.
    void decide(const QDateTime& now);
    std::array<OutputSchedule, kOutputCount> outputs_{};
    // The relays' texts and enables as the evaluation reads them, kept in step with outputs_ so
    // the half-second evaluation copies nothing.
    RelaySchedules relaySchedules_{};
    RelayStates scheduleStates_{kRelayOff, kRelayOff, kRelayOff, kRelayOff};
    RelayStates states_{kRelayOff, kRelayOff, kRelayOff, kRelayOff};
    std::array<std::optional<RelayHold>, kRelayCount> holds_{};
    std::array<std::optional<ManualOverride>, kRelayCount> overrides_{};
    std::array<RelayDecision, kRelayCount> decisions_{};
    RelayRateLimit overrideLimit_{2};
    std::function<void(const QByteArray&)> send_;
    QPointer<QTimer> timer1_;
    QPointer<QTimer> timer3_;
    QPointer<QTimer> cmdTimer1_;
};

} // namespace vora
