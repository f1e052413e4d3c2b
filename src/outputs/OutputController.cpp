#include "outputs/OutputController.h"

#include "outputs/RelayCommand.h"
#include "outputs/ScheduleResume.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"

#include <QTimer>

#include <utility>

namespace vora {

OutputController::OutputController(QObject* parent)
    : QObject(parent) {
    QObject* owner = parent ? parent : this;
    auto makeTimer = [this, owner](const QString& name, int ms, void (OutputController::*handler)()) {
        auto* t = new QTimer(owner);
        t->setObjectName(name);
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, handler);
        t->start();
        return t;
    };
    timer1_ = makeTimer(QStringLiteral("Timer1"), 1000, &OutputController::Timer1Timer);
    timer3_ = makeTimer(QStringLiteral("Timer3"), 500, &OutputController::Timer3Timer);
    cmdTimer1_ = makeTimer(QStringLiteral("CmdTimer1"), 1000, &OutputController::CmdTimer1Timer);
}

OutputController::~OutputController() {
    // Timers owned by the controller itself are gone with it; those under the host are not yet.
    for (QTimer* t : {timer1_.data(), timer3_.data(), cmdTimer1_.data()})
        if (t && t->parent() != this)
            delete t;
}

void OutputController::setSender(std::function<void(const QByteArray&)> send) {
    send_ = std::move(send);
}

void OutputController::setSchedule(int relay, const RelaySchedule& schedule) {
    if (relay >= 0 && relay < kRelayCount)
        schedules_[static_cast<std::size_t>(relay)] = schedule;
}

QString OutputController::relayStates() const {
    return QString::fromLatin1(states_.data(), static_cast<qsizetype>(states_.size()));
}

QByteArray OutputController::commandLine() const {
    return relayCommandLine(states_);
}

void OutputController::Timer3Timer() {
    guarded([&] {
        // One reading serves both texts, so time and date always belong together.
        const QDateTime now = services().clock->now();
        const RegionalFormat& regional = services().regional;
        const RelayStates next =
            evaluateRelays(schedules_, regional.timeText(now.time()), regional.dateText(now.date()), states_);
        if (next == states_)
            return;
        states_ = next;
        emit relayStatesChanged(states_);
    });
}

void OutputController::resumeSchedule() {
    const RelayStates resumed =
        resumedRelayStates(schedules_, services().clock->now(), services().regional, states_);
    if (resumed == states_)
        return;
    states_ = resumed;
    emit relayStatesChanged(states_);
}

void OutputController::CmdTimer1Timer() {
    guarded([&] {
        if (send_)
            send_(commandLine());
    });
}

void OutputController::Timer1Timer() {
    guarded([&] {
        const QDateTime now = services().clock->now();
        const RegionalFormat& regional = services().regional;
        emit clockShown(regional.timeText(now.time()), regional.dateText(now.date()));
    });
}

} // namespace vora
