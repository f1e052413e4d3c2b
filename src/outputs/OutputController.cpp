/*
 * Holds the six outputs' schedule texts and enables, mirrors the four relays' into
 * relaySchedules_, and decides each relay's state from alarm hold, manual override and schedule
 * state. Three timers drive it: Timer3 evaluates the schedule twice a second and then calls
 * decide, CmdTimer1 hands the command line built from states_ to the sender, and Timer1 emits the
 * clock texts. After construction, states_ and decisions_ change only in decide, which is the only
 * place the relay signals are emitted. Settings are read in restore order and written in save
 * order, and the two orders differ for the triacs.
 */
#include "outputs/OutputController.h"

#include "outputs/OutputCount.h"
#include "outputs/RelayCommand.h"
#include "outputs/ScheduleResume.h"
#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QTimer>

#include <utility>

namespace vora {

namespace {

using Slot = std::pair<int, OutputController::Field>;
using Order = std::array<Slot, kOutputCount * OutputController::kFields>;

// The DateOff case breaks out to the final return, so every path returns a name.
const QString& valueName(int output, OutputController::Field field) {
    const OutputNames& n = outputNames()[output];
    switch (field) {
    case OutputController::TimeOn:
        return n.timeOn;
    case OutputController::TimeOff:
        return n.timeOff;
    case OutputController::DateOn:
        return n.dateOn;
    case OutputController::DateOff:
        break;
    }
    return n.dateOff;
}

// The save order: relay times, triac times (each triac on then off), relay dates, triac dates
// likewise.
const Order& saveOrder() {
    // Built once on first use. There are 16 relay slots and 8 triac slots, so k ends at 24 and
    // every slot is filled. The order starts relays 0..3 TimeOn, relays 0..3 TimeOff, then 4
    // TimeOn, 4 TimeOff, 5 TimeOn, 5 TimeOff.
    static const Order order = [] {
        Order o{};
        std::size_t k = 0;
        auto relays = [&](OutputController::Field f) {
            for (int i = 0; i < kRelayCount; ++i)
                o[k++] = {i, f};
        };
        auto triacs = [&](OutputController::Field on, OutputController::Field off) {
            for (int t = kRelayCount; t < kOutputCount; ++t) {
                o[k++] = {t, on};
                o[k++] = {t, off};
            }
        };
        relays(OutputController::TimeOn);
        relays(OutputController::TimeOff);
        triacs(OutputController::TimeOn, OutputController::TimeOff);
        relays(OutputController::DateOn);
        relays(OutputController::DateOff);
        triacs(OutputController::DateOn, OutputController::DateOff);
        return o;
    }();
    return order;
}

// The start-up order: each relay field for relays 1 to 4, then each triac field for both triacs.
const Order& restoreOrder() {
    // Unlike the save order, the triacs are grouped by field: 4 and 5 TimeOn, then 4 and 5
    // TimeOff, and so on.
    static const Order order = [] {
        Order o{};
        std::size_t k = 0;
        const OutputController::Field fields[] = {OutputController::TimeOn, OutputController::TimeOff,
                                                  OutputController::DateOn, OutputController::DateOff};
        for (auto f : fields)
            for (int i = 0; i < kRelayCount; ++i)
                o[k++] = {i, f};
        for (auto f : fields)
            for (int t = kRelayCount; t < kOutputCount; ++t)
                o[k++] = {t, f};
        return o;
    }();
    return order;
}

// Output indexes are 0-based, 0..5.
bool isOutput(int output) {
    return output >= 0 && output < kOutputCount;
}

// Relay numbers are 1-based; callers index the per-relay arrays with relay - 1.
bool isRelayNumber(int relay) {
    return relay >= 1 && relay <= kRelayCount;
}

} // namespace

OutputController::OutputController(QObject* parent)
    : QObject(parent) {
    // Fills relaySchedules_ from the default texts before any timer can evaluate.
    for (int r = 0; r < kRelayCount; ++r)
        refreshRelaySchedule(r);
    // Starts every relay with an off, schedule-sourced decision, so decide signals only what
    // differs from that.
    decisions_.fill(RelayDecision{false, RelaySource::Schedule, QStringLiteral("schedule")});
    QObject* owner = parent ? parent : this;
    auto makeTimer = [this, owner](const QString& name, int ms, void (OutputController::*handler)()) {
        auto* t = new QTimer(owner);
        t->setObjectName(name);
        t->setInterval(ms);
        connect(t, &QTimer::timeout, this, handler);
        // Each timer runs from construction on, so its slot fires as soon as the event loop runs.
        t->start();
        return t;
    };
    timer1_ = makeTimer(QStringLiteral("Timer1"), 1000, &OutputController::Timer1Timer);
    timer3_ = makeTimer(QStringLiteral("Timer3"), 500, &OutputController::Timer3Timer);
    cmdTimer1_ = makeTimer(QStringLiteral("CmdTimer1"), 1000, &OutputController::CmdTimer1Timer);
}

// QPointer reads null for a timer already deleted with the host, so that timer is skipped.
OutputController::~OutputController() {
    // Timers owned by the controller itself are gone with it; those under the host are not yet.
    for (QTimer* t : {timer1_.data(), timer3_.data(), cmdTimer1_.data()})
        if (t && t->parent() != this)
            delete t;
}

void OutputController::setSender(std::function<void(const QByteArray&)> send) {
    send_ = std::move(send);
}

const QString& OutputController::scheduleText(int output, Field field) const {
    // An out-of-range output gets a static empty string, so the returned reference stays valid.
    static const QString none;
    return isOutput(output) ? outputs_[static_cast<std::size_t>(output)].texts[field] : none;
}

void OutputController::setScheduleText(int output, Field field, const QString& text) {
    if (!isOutput(output))
        return;
    QString& held = outputs_[static_cast<std::size_t>(output)].texts[field];
    // An identical text returns early, so a restore of an unchanged value emits nothing and
    // refreshes nothing.
    if (held == text)
        return;
    held = text;
    // Only relays feed the evaluation; triac texts are kept and saved but not mirrored.
    if (output < kRelayCount)
        refreshRelaySchedule(output);
    emit scheduleTextChanged(output, field, text);
}

bool OutputController::outputEnabled(int output) const {
    return isOutput(output) && outputs_[static_cast<std::size_t>(output)].enabled;
}

void OutputController::setOutputEnabled(int output, bool enabled) {
    if (!isOutput(output) || outputs_[static_cast<std::size_t>(output)].enabled == enabled)
        return;
    outputs_[static_cast<std::size_t>(output)].enabled = enabled;
    if (output < kRelayCount)
        refreshRelaySchedule(output);
    emit outputEnabledChanged(output, enabled);
}

// Each setter emits only for a value that changed. No decide runs here; the next Timer3 evaluation
// uses the new schedule.
void OutputController::setSchedule(int relay, const RelaySchedule& schedule) {
    if (relay < 0 || relay >= kRelayCount)
        return;
    setScheduleText(relay, TimeOn, schedule.timeOn);
    setScheduleText(relay, TimeOff, schedule.timeOff);
    setScheduleText(relay, DateOn, schedule.dateOn);
    setScheduleText(relay, DateOff, schedule.dateOff);
    setOutputEnabled(relay, schedule.enabled);
}

// The caller must pass 0..3; it is called after every relay text or enable change.
void OutputController::refreshRelaySchedule(int relay) {
    const OutputSchedule& o = outputs_[static_cast<std::size_t>(relay)];
    relaySchedules_[static_cast<std::size_t>(relay)] = {o.texts[TimeOn], o.texts[TimeOff], o.texts[DateOn],
                                                        o.texts[DateOff], o.enabled};
}

// Goes through setScheduleText, so a restored text that differs emits scheduleTextChanged and
// refreshes the relay mirror.
void OutputController::restoreScheduleTexts(ErrorCollector& errors) {
    for (const auto& [output, field] : restoreOrder())
        errors.attempt([&] {
            setScheduleText(output, field, ReadSetting(keys::RelaysAndTriacs, valueName(output, field)));
        });
}

void OutputController::saveSchedule() const {
    for (const auto& [output, field] : saveOrder())
        WriteSetting(keys::RelaysAndTriacs, valueName(output, field), scheduleText(output, field));
    // The enables are written after all 24 texts, each under its output's "checked" name.
    const auto& names = outputNames();
    for (int i = 0; i < kOutputCount; ++i)
        WriteSetting(keys::Outputs, names[i].checked,
                     outputEnabled(i) ? QStringLiteral("yes") : QStringLiteral("no"));
}

QString OutputController::relayStates() const {
    // One Latin-1 character per relay, the same bytes the command line carries.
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
        // scheduleStates_ holds only the schedule's view; decide then lays holds and overrides
        // over it into states_.
        scheduleStates_ = evaluateRelays(schedules(), regional.timeText(now.time()),
                                         regional.dateText(now.date()), scheduleStates_);
        decide(now);
    });
}

void OutputController::resumeSchedule() {
    const QDateTime now = services().clock->now();
    // Decides at once rather than waiting up to half a second for Timer3.
    scheduleStates_ = resumedRelayStates(schedules(), now, services().regional, scheduleStates_);
    decide(now);
}

void OutputController::setAlarmHolds(const std::array<std::optional<RelayHold>, kRelayCount>& holds) {
    // Unchanged holds skip decide, so when both connected watch signals deliver the same holds,
    // only the first one evaluates.
    if (holds == holds_)
        return;
    holds_ = holds;
    decide(services().clock->now());
}

bool OutputController::setManualOverride(int relay, bool on, const QString& source, const QDateTime& at) {
    // The relay and time checks come before the limiter, so a refused number or invalid time uses
    // no rate allowance. The limiter counts by `at`, not the clock: with accepted commands at 1000
    // and 1500 ms, one at 1900 ms is refused.
    if (!isRelayNumber(relay) || !at.isValid() || !overrideLimit_.allow(relay, at.toMSecsSinceEpoch()))
        return false;
    // The stored limit is read at each override, so a change made elsewhere counts at once; a
    // malformed one reads as the default.
    overrides_[std::size_t(relay - 1)] = ManualOverride{on, at, readOverrideMinutes(nullptr)};
    // Decides at the clock's now, not at `at`.
    decide(services().clock->now());
    emit overrideAccepted(relay, on, source, at);
    return true;
}

void OutputController::clearManualOverride(int relay) {
    // With nothing to clear, there is no decide and no signal.
    if (!isRelayNumber(relay) || !overrides_[std::size_t(relay - 1)])
        return;
    overrides_[std::size_t(relay - 1)].reset();
    decide(services().clock->now());
}

std::optional<ManualOverride> OutputController::manualOverride(int relay) const {
    return isRelayNumber(relay) ? overrides_[std::size_t(relay - 1)] : std::nullopt;
}

RelayDecision OutputController::decision(int relay) const {
    // An unknown relay gets a value-initialised decision.
    return isRelayNumber(relay) ? decisions_[std::size_t(relay - 1)] : RelayDecision{};
}

void OutputController::decide(const QDateTime& now) {
    const RegionalFormat& regional = services().regional;
    // All four relays are settled before any comparison, so each decide emits each signal at most
    // once.
    std::array<RelayDecision, kRelayCount> next{};
    RelayStates states{};
    for (std::size_t r = 0; r < std::size_t(kRelayCount); ++r) {
        std::optional<ManualOverride>& manual = overrides_[r];
        // An override that has ended is gone, also under an alarm's hold: it never comes back.
        if (manual && now >= overrideEnd(*manual, relaySchedules_[r], regional))
            manual.reset();
        next[r] = decideRelay(holds_[r], manual, relaySchedules_[r], scheduleStates_[r], now, regional);
        states[r] = next[r].on ? kRelayOn : kRelayOff;
    }
    // Both comparisons are taken before assignment. A changed reason with the same on/off emits
    // only relayDecisionsChanged.
    const bool decisionsChanged = next != decisions_;
    const bool statesChanged = states != states_;
    decisions_ = std::move(next);
    states_ = states;
    // Both members are already updated, so handlers of either signal read the new values. The
    // states signal goes first.
    if (statesChanged)
        emit relayStatesChanged(states_);
    if (decisionsChanged)
        emit relayDecisionsChanged();
}

void OutputController::CmdTimer1Timer() {
    guarded([&] {
        // With no sender the tick does nothing. Otherwise the line is sent every second whether or
        // not the states changed.
        if (send_)
            send_(commandLine());
    });
}

void OutputController::Timer1Timer() {
    guarded([&] {
        const QDateTime now = services().clock->now();
        const RegionalFormat& regional = services().regional;
        // One reading, so a tick at midnight cannot pair the new time with the old date.
        emit clockShown(regional.timeText(now.time()), regional.dateText(now.date()));
    });
}

} // namespace vora
