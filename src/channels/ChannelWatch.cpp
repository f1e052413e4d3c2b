/*
 * Watches the channel model and feeds each applied frame to both the energy tracker and the alarm
 * evaluator. A one-second timer then drives alarm timing checks and publishes collected energy
 * increments. alarmsDirty_ and powerDirty_ gather changes, so alarmsChanged and powerChanged are
 * each emitted at most once per pass, no matter how many events caused them. Settings come in
 * through reload or apply. Unit changes reconfigure the tracker, and channel labels follow name
 * and unit changes.
 */
#include "channels/ChannelWatch.h"

#include "channels/ChannelCount.h"
#include "channels/ChannelUnits.h"
#include "channels/UnitSymbol.h"
#include "platform/Clock.h"
#include "platform/Services.h"

#include <QTimer>

namespace vora {

namespace {
constexpr int kTickMs = 1000;

void registerTypes() {
    // The static initialiser runs the registrations once, however many watchers are built.
    // Registering the types lets them travel through queued signal connections.
    static const bool done = [] {
        qRegisterMetaType<AlarmEvent>("vora::AlarmEvent");
        qRegisterMetaType<std::vector<EnergyIncrement>>("std::vector<vora::EnergyIncrement>");
        qRegisterMetaType<std::vector<EnergyGap>>("std::vector<vora::EnergyGap>");
        return true;
    }();
    (void)done;
}
} // namespace

ChannelWatch::ChannelWatch(ChannelModel& model, QObject* parent)
    : QObject(parent)
    , model_(model)
    , timer_(new QTimer(this)) {
    registerTypes();
    // An alarm event is emitted at once, and alarmsChanged follows later through
    // tellAlarmsChanged.
    evaluator_.onEvent([this](const AlarmEvent& e) {
        alarmsDirty_ = true;
        emit alarmEvent(e);
    });
    // Every channel is labelled before the first frame arrives, so events carry the current name
    // and unit from the start.
    for (int n = 1; n <= kChannelCount; ++n)
        labelChannel(n);
    connect(&model_, &ChannelModel::frameApplied, this, &ChannelWatch::frameApplied);
    connect(&model_, &ChannelModel::configChanged, this, &ChannelWatch::configChanged);
    timer_->setObjectName(QStringLiteral("ChannelWatchTimer"));
    timer_->setInterval(kTickMs);
    connect(timer_, &QTimer::timeout, this, &ChannelWatch::tick);
    // The timer starts in the constructor, so ticks run even before any settings are applied.
    timer_->start();
}

ChannelWatch::~ChannelWatch() = default;

QDateTime ChannelWatch::now() const {
    return services().clock->now();
}

ChannelUnitNames ChannelWatch::unitNames() const {
    ChannelUnitNames units;
    // QStringList::value returns an empty string for an index out of range, so a channel with no
    // unit chosen (index -1) gets an empty name.
    for (int n = 1; n <= kChannelCount; ++n)
        units[n - 1] = unitsOf(n).value(model_.record(n).unitIndex);
    return units;
}

QStringList ChannelWatch::reload() {
    QStringList problems;
    const EnergySettings energy = readEnergySettings(&problems);
    const AlarmSettings alarms = readAlarmSettings(&problems);
    // Problems from reading the stored settings come first, followed by those from applying them.
    return problems + apply(energy, alarms);
}

QStringList ChannelWatch::apply(const EnergySettings& energy, const AlarmSettings& alarms) {
    // Unchanged definitions leave the counters alone: the interval under way goes on.
    const bool same = energy == energy_;
    energy_ = energy;
    // When the energy definitions are unchanged, they are only checked for problems. Otherwise the
    // tracker is configured anew.
    const QStringList problems = same ? energySettingsProblems(energy_, unitNames()) : configureTracker();
    evaluator_.setSettings(alarms, now());
    tellAlarmsChanged();
    // This makes the next tick emit powerChanged.
    powerDirty_ = true;
    emit settingsApplied();
    return problems;
}

QStringList ChannelWatch::configureTracker() {
    return tracker_.configure(energy_, unitNames());
}

void ChannelWatch::labelChannel(int channel) {
    const ChannelRecord& r = model_.record(channel);
    evaluator_.setChannelLabel(channel, r.name, unitSymbol(unitsOf(channel).value(r.unitIndex)));
}

void ChannelWatch::configChanged(int channel, ChannelModel::Field field) {
    switch (field) {
    case ChannelModel::Field::Name:
        labelChannel(channel);
        break;
    case ChannelModel::Field::Unit:
        labelChannel(channel);
        // A channel that changes unit may start or stop qualifying for a power channel.
        configureTracker();
        powerDirty_ = true;
        break;
    case ChannelModel::Field::Enabled:
        // A channel switched off sends no more samples: its alarms end.
        if (!model_.record(channel).enabled) {
            evaluator_.stopChannel(channel, now());
            tellAlarmsChanged();
        }
        break;
    default:
        break;
    }
}

void ChannelWatch::frameApplied(ChannelSet channels) {
    // One pass over the records; the frame's time is converted once, for both.
    const auto& records = model_.records();
    EnergyChannelValues values;
    const QDateTime* time = nullptr;
    // A channel outside the set gets kNoValue, so the tracker and evaluator can tell it apart from
    // a reading.
    for (int i = 0; i < kChannelCount; ++i) {
        if (channels.test(i)) {
            values[i] = records[i].display;
            // All channels shown by one frame carry that frame's time, so the first one found
            // stands for all of them.
            if (!time)
                time = &records[i].frameTime;
        } else {
            values[i] = kNoValue;
        }
    }
    // A frame with no shown channel, or one without a valid time, reaches neither the tracker nor
    // the evaluator.
    if (!time || !time->isValid())
        return;
    const qint64 ms = epoch_.msecs(*time);
    tracker_.addSampleAt(ms, values);
    evaluator_.addFrame(ms, values, channels);
    powerDirty_ = true;
    // Events the evaluator reported during addFrame have set alarmsDirty_ through the event
    // callback.
    if (alarmsDirty_)
        tellAlarmsChanged();
}

void ChannelWatch::tellAlarmsChanged() {
    // Many events between two calls produce a single alarmsChanged.
    if (!alarmsDirty_)
        return;
    alarmsDirty_ = false;
    emit alarmsChanged();
}

void ChannelWatch::setConnected(bool connected, const QDateTime& time) {
    connected_ = connected;
    // Both connecting and disconnecting interrupt the tracker, so no energy is counted across the
    // change.
    tracker_.interrupt();
    evaluator_.setConnected(connected, time);
    tellAlarmsChanged();
    powerDirty_ = true;
}

void ChannelWatch::tick() {
    // Time-based alarm checks run first, so their changes are announced in the same tick.
    evaluator_.check(now());
    tellAlarmsChanged();
    std::vector<EnergyIncrement> increments = tracker_.takeIncrements();
    std::vector<EnergyGap> gaps = tracker_.takeGaps();
    // energyCounted is emitted only when there are increments or gaps to report.
    if (!increments.empty() || !gaps.empty())
        emit energyCounted(increments, gaps);
    if (powerDirty_) {
        powerDirty_ = false;
        emit powerChanged();
    }
}

bool ChannelWatch::alarmActive(int channel) const {
    // Only low and high alarms count here. A no-frame alarm does not make a channel active.
    return evaluator_.isActive(channel, AlarmKind::Low) || evaluator_.isActive(channel, AlarmKind::High);
}

namespace {
QString regionalNumber(double v) {
    // For example, 2.5 with a regional separator of ',' gives "2,5".
    return alarmNumberText(v).replace(u'.', services().regional.decimalSeparator);
}
} // namespace

QString ChannelWatch::alarmText(int channel, AlarmKind kind, double threshold) const {
    // A no-frame text ignores the channel number.
    if (kind == AlarmKind::NoFrame)
        return QStringLiteral("no frame for %1 s").arg(regionalNumber(threshold));
    if (channel < 1 || channel > kChannelCount)
        return {};
    const ChannelRecord& r = model_.record(channel);
    // An unnamed channel 3 is called "Channel 3". With the name "Pump", kind Low and threshold
    // 2.5, the text is "Pump below 2,5", followed by a space and the unit symbol when the symbol
    // is not empty.
    const QString name = r.name.isEmpty() ? QStringLiteral("Channel %1").arg(channel) : r.name;
    const QString unit = unitSymbol(unitsOf(channel).value(r.unitIndex));
    QString text = QStringLiteral("%1 %2 %3")
                       .arg(name, kind == AlarmKind::Low ? QStringLiteral("below") : QStringLiteral("above"),
                            regionalNumber(threshold));
    if (!unit.isEmpty())
        text += u' ' + unit;
    return text;
}

QString ChannelWatch::eventText(const AlarmEvent& e) const {
    if (!e.rise) {
        // A clear names the threshold now in the settings, falling back to the event's own
        // threshold when that setting is absent.
        const double threshold =
            e.kind == AlarmKind::NoFrame ? e.threshold
            : e.kind == AlarmKind::Low
                ? evaluator_.settings().channels[e.channel - 1].low.value_or(e.threshold)
                : evaluator_.settings().channels[e.channel - 1].high.value_or(e.threshold);
        return alarmText(e.channel, e.kind, threshold) + QStringLiteral(": cleared");
    }
    QString text = alarmText(e.channel, e.kind, e.threshold);
    if (e.kind != AlarmKind::NoFrame) {
        const QString unit = unitSymbol(unitsOf(e.channel).value(model_.record(e.channel).unitIndex));
        // The value is given to five significant digits, so 12.3456 shows as "12.346" before the
        // separator is swapped.
        const QString value =
            QString::number(e.value, 'g', 5).replace(u'.', services().regional.decimalSeparator);
        text += QStringLiteral(" (%1%2)").arg(value, unit.isEmpty() ? QString() : u' ' + unit);
    }
    return text;
}

std::array<std::optional<RelayHold>, kStoredRelays> ChannelWatch::relayHolds() const {
    return evaluator_.relayHolds(services().regional.decimalSeparator);
}

EnergyCounter::Totals ChannelWatch::todayTotals(EnergyCounterId id) const {
    // Today is taken from the clock at the moment of the call.
    return tracker_.today(id, now().date());
}

void ChannelWatch::restore(EnergyCounterId id, const QDate& day, const EnergyCounter::Totals& dayTotals,
                           const EnergyCounter::Totals& lifetime) {
    tracker_.restore(id, day, dayTotals, lifetime);
    // Restored totals change what power views show, so the next tick emits powerChanged.
    powerDirty_ = true;
}

} // namespace vora
