#pragma once

#include "outputs/ScheduleEvaluation.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace vora {

// The outputs at run time, without any widget: the relay schedules as last edited, the four
// relay states, and the three timers that evaluate the schedule twice a second (`Timer3`), hand
// the relay command line to the link once a second (`CmdTimer1`) and tell the clock display the
// time once a second (`Timer1`). Editors write the schedules in; lamps and clock labels paint
// from the signals.
class OutputController : public QObject {
    Q_OBJECT
public:
    // The timers hang under `parent` beside the controller when it has one, so the window or
    // panel that hosts the controller finds them by name and they end with it; without a parent
    // they are the controller's own. Either way the controller deletes them when it goes.
    explicit OutputController(QObject* parent = nullptr);
    ~OutputController() override;

    // Where the relay command line goes: the link's send-text operation.
    void setSender(std::function<void(const QByteArray&)> send);

    // A relay's schedule as its editor holds it now (relay 0..3); the next evaluation uses it.
    void setSchedule(int relay, const RelaySchedule& schedule);
    const RelaySchedules& schedules() const { return schedules_; }

    const RelayStates& states() const { return states_; }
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
    // An evaluation changed at least one relay's state.
    void relayStatesChanged(const vora::RelayStates& states);
    // The clock display's texts, both from one reading.
    void clockShown(const QString& timeText, const QString& dateText);

private:
    RelaySchedules schedules_{};
    RelayStates states_{kRelayOff, kRelayOff, kRelayOff, kRelayOff};
    std::function<void(const QByteArray&)> send_;
    QPointer<QTimer> timer1_;
    QPointer<QTimer> timer3_;
    QPointer<QTimer> cmdTimer1_;
};

} // namespace vora
