#pragma once

#include "channels/AlarmEvaluator.h"
#include "channels/AlarmSettings.h"
#include "channels/ChannelModel.h"
#include "channels/EnergySettings.h"
#include "channels/EnergyTracker.h"
#include "platform/LocalEpoch.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

class QTimer;

namespace vora {

// Runs energy counting and alarms over the channel model: the one object the desktop and the
// service both create for them. Every frame the model takes goes, with its display values, to
// the energy tracker and to the alarm evaluator; once a second a timer checks the "no frame"
// alarm, hands over what was counted (energyCounted) and tells a new power reading
// (powerChanged). Times come from the frames and from the clock service, so a test drives them.
//
// Entry points for the programs: reload() after a settings change, setConnected() on every
// link open and close, restore() with the history's sums at start; the history, the outputs
// and the broker follow the signals and ask relayHolds() and the totals.
class ChannelWatch : public QObject {
    Q_OBJECT
public:
    explicit ChannelWatch(ChannelModel& model, QObject* parent = nullptr);
    ~ChannelWatch() override;

    const ChannelModel& model() const { return model_; }

    // Reads "Tavrel\Energy" and "Tavrel\Alarms" from the store and takes them, with the units
    // and names the channels have now. Returns every reason a stored value or a definition
    // cannot count or watch, one line each (empty when all is well).
    QStringList reload();
    // Takes the given definitions (as reload() does with the stored ones).
    QStringList apply(const EnergySettings& energy, const AlarmSettings& alarms);
    const EnergySettings& energySettings() const { return energy_; }
    const AlarmSettings& alarmSettings() const { return evaluator_.settings(); }
    // The unit each channel shows now, as the energy definitions need them.
    ChannelUnitNames unitNames() const;

    // The link opened or closed at `time`: counting starts a new interval (nothing is counted
    // across a closed link) and the "no frame" alarm watches only while open.
    void setConnected(bool connected, const QDateTime& time);
    bool connected() const { return connected_; }

    // What the one-second timer does: checks the "no frame" alarm at the clock's time, hands
    // over the counted energy and tells a changed power. Public so tests drive it.
    void tick();
    QTimer* timer() const { return timer_; }

    EnergyTracker& tracker() { return tracker_; }
    const EnergyTracker& tracker() const { return tracker_; }
    AlarmEvaluator& evaluator() { return evaluator_; }
    const AlarmEvaluator& evaluator() const { return evaluator_; }

    std::vector<ActiveAlarm> activeAlarms() const { return evaluator_.active(); }
    // The words for an alarm, with the channel's name and unit and the regional separator:
    // "Battery below 11,8 V", "Panels above 20 A", "no frame for 15 s".
    QString alarmText(int channel, AlarmKind kind, double threshold) const;
    // For a rise or clear, with the value: "Battery below 11,8 V (11,5 V)", "… cleared".
    QString eventText(const AlarmEvent& event) const;
    bool alarmActive(int channel) const;
    // What the active alarms ask of each relay (index 0..3), numbers with the regional separator.
    std::array<std::optional<RelayHold>, kStoredRelays> relayHolds() const;

    // Power channel N's last power in W; nothing when it does not count or has no value.
    std::optional<double> powerWatts(int power) const { return tracker_.powerWatts(power); }
    // The counter's totals of the clock's day, and of its lifetime.
    EnergyCounter::Totals todayTotals(EnergyCounterId id) const;
    EnergyCounter::Totals lifetimeTotals(EnergyCounterId id) const { return tracker_.lifetime(id); }
    // Totals kept from an earlier run (the history's sums at start); a lifetime never goes down.
    void restore(EnergyCounterId id, const QDate& day, const EnergyCounter::Totals& dayTotals,
                 const EnergyCounter::Totals& lifetime);

signals:
    // What was counted since the last hand-over, at most once a second, never empty.
    void energyCounted(const std::vector<vora::EnergyIncrement>& increments,
                       const std::vector<vora::EnergyGap>& gaps);
    // Every rise and clear, in order.
    void alarmEvent(const vora::AlarmEvent& event);
    // The set of active alarms changed (after the events that changed it).
    void alarmsChanged();
    // The power readings changed; at most once a second.
    void powerChanged();
    // New definitions were taken (reload or apply).
    void settingsApplied();

private:
    void frameApplied(ChannelSet channels);
    void configChanged(int channel, ChannelModel::Field field);
    void labelChannel(int channel);
    QStringList configureTracker();
    void tellAlarmsChanged();
    QDateTime now() const;

    ChannelModel& model_;
    EnergySettings energy_;
    EnergyTracker tracker_;
    AlarmEvaluator evaluator_;
    QTimer* timer_;
    bool connected_ = false;
    bool powerDirty_ = false;
    bool alarmsDirty_ = false;
    LocalEpoch epoch_; // the frames' local times as times since the epoch
};

} // namespace vora

Q_DECLARE_METATYPE(vora::AlarmEvent)
Q_DECLARE_METATYPE(std::vector<vora::EnergyIncrement>)
Q_DECLARE_METATYPE(std::vector<vora::EnergyGap>)
