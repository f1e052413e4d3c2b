#pragma once

#include "channels/EnergyTracker.h"
#include "outputs/RelayCommandGate.h"
#include "publishing/AlarmDiscovery.h"
#include "publishing/EnergyDiscovery.h"
#include "publishing/MqttClient.h"
#include "publishing/MqttMessages.h"
#include "publishing/MqttSettings.h"
#include "publishing/Outbox.h"
#include "publishing/StateSender.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace vora {

// The publisher's connection state, as the status indicator shows it.
enum class PublishStatus { Off, Connecting, Connected, Error };

// Publishes the device's channels, link state, relays, power, energy and alarms to an MQTT broker,
// with Home Assistant discovery. Fed with plain values on the GUI thread. With "Accept commands"
// the relays are switches: the relay command topics (and nothing else that could act) are
// subscribed, each command passes the RelayCommandGate, and accepted ones are handed on as
// relayCommand(); nothing else received from the broker is acted on.
class Publisher : public QObject {
    Q_OBJECT
public:
    struct Timings {
        std::chrono::milliseconds firstRetry{1000};
        std::chrono::milliseconds maxRetry{60000};
        std::chrono::milliseconds relaysRepeat{60000};
    };

    explicit Publisher(QObject* parent = nullptr);
    Publisher(Timings timings, QObject* parent);
    ~Publisher() override;

    // Applies new settings at once: stops, or (re)connects when anything that matters changed.
    void apply(const MqttSettings& settings, const QString& password, const QString& deviceAddress);

    // One completed second: the last state of each enabled channel in it. A channel that is off
    // has its entity removed; one that is on but had no frame keeps what it has.
    void onSecond(const SecondSamples& second);
    void onLinkState(bool connected);
    void onRelays(const PublishedRelays& relays);

    // Which power channels and energy and charge counters exist, with their names: their sensors
    // are announced (power: W, measurement; energy: kWh, total_increasing; charge: Ah,
    // total_increasing), those of removed ones withdrawn. Numbers out of range are left out.
    void setEnergyDefinitions(const EnergyDefinitions& definitions);
    // The power of power channel `power` (1..4) in W, nothing while it is unknown. The latest value
    // goes out with the next completed second (onSecond), as the channels' states do.
    void onPower(int power, std::optional<double> watts);
    // A counter's lifetime totals at `now` (local time). Published (retained) at most once a minute
    // per counter, and at once when `now` lies on another local day than its last publication, so
    // every day ends with a fresh total. Counters without a definition are not published.
    void onEnergyTotals(EnergyCounterId counter, const EnergyCounter::Totals& lifetime, const QDateTime& now);

    // Which alarms exist: a binary_sensor (device_class problem) each, state "OFF" until told
    // otherwise; those of removed alarms withdrawn with their states.
    void setAlarmDefinitions(const AlarmDefinitions& definitions);
    // A rise ("ON") or clear ("OFF"), published retained.
    void onAlarmEvent(const AlarmEvent& event);

    // What became of the relay commands received (for metrics).
    struct CommandCounts {
        int accepted = 0;
        int badPayload = 0;   // not exactly "ON" or "OFF"
        int tooFast = 0;      // over the rate of commands a second per relay
        int unknownTopic = 0; // not a relay command topic
        int retained = 0;     // left on the broker by an earlier publisher: never acted on
        int refused() const { return badPayload + tooFast + unknownTopic + retained; }
    };
    const CommandCounts& commandCounts() const { return commandCounts_; }
    // Where a refused command's line goes (reportMessage unless set): the verdict, the topic and
    // at most 32 printable bytes of the payload.
    void setCommandLog(std::function<void(const QString&)> log) { commandLog_ = std::move(log); }

    // The device id whose discovery configs an earlier run may have left on the broker; its
    // configs are cleared at connect when the id in effect is another.
    void setFormerDeviceId(const QString& deviceId) { formerDeviceId_ = deviceId; }

    PublishStatus status() const { return status_; }
    QString statusDetail() const { return detail_; }
    // Messages kept while the broker is away.
    std::size_t heldMessages() const;
    std::size_t heldCapacity() const { return outbox_.capacity(); }
    std::uint64_t publishedCount() const { return client_->publishedCount(); }
    const DeviceInfo& device() const { return device_; }

signals:
    void statusChanged(vora::PublishStatus status, const QString& detail);
    // Discovery configs of this device id were put on the broker (worth recording for a later run).
    void announced(const QString& deviceId);
    // Home Assistant asked for relay `relay` (1..4) on or off, and the gate let the command through.
    void relayCommand(int relay, bool on);

private:
    struct Announced {
        bool known = false; // a frame told whether the channel is on
        bool enabled = false;
        QString name;
        int unitIndex = 0;
        bool sent = false; // this config is on the broker
    };

    void start();
    QStringList subscriptions();
    void announceRelays();
    void stop();
    void setStatus(PublishStatus s, const QString& detail);
    void send(const QString& topic, const QByteArray& payload, bool retain);
    void sendReady();
    void brokerConnected();
    void brokerLost(const QString& reason);
    void attemptFailed(const QString& reason);
    void announceChannel(int channel);
    void announceAll();
    void withdrawDiscovery(const DeviceInfo& device);
    void configSeen(const QString& topic, const QByteArray& payload, bool retained);
    bool configWanted(const QString& topic) const;
    void holdState(PublishedState r);
    void noteChannel(int channel, const std::optional<ChannelState>& state);
    void messageSeen(const QString& topic, const QByteArray& payload, bool retained);
    void commandSeen(const QString& topic, const QByteArray& payload, bool retained);
    // The configs of everything but the channels that should be on the broker now.
    std::vector<std::pair<QString, QByteArray>> entityConfigs() const;
    // Puts the configs of one family on the broker: the wanted ones, empties for the others.
    void announceFamily(const QStringList& all, const std::vector<std::pair<QString, QByteArray>>& wanted);
    void announceEnergy();
    void announceAlarms();
    void sendAlarmState(const AlarmDefinition& alarm);
    void sendPowers(const QDateTime& time);
    std::optional<bool>* alarmState(int channel, AlarmKind kind);

    Timings timings_;
    MqttClient* client_;
    StateSender* sender_;
    QTimer* relaysTimer_;
    MqttSettings settings_;
    QString password_;
    QString address_;
    bool active_ = false;
    bool brokerUp_ = false;
    DeviceInfo device_;
    Outbox outbox_;
    std::vector<PublishedState> ready_;
    // The latest state per channel while the broker is away.
    std::array<std::optional<PublishedState>, kPublishedChannels> heldStates_;
    std::optional<bool> link_;
    std::optional<PublishedRelays> relays_;
    std::array<Announced, kPublishedChannels> announced_;
    bool withdrawPending_ = false; // discovery was switched off while the broker was away
    QString formerDeviceId_;

    // Energy, power and charge.
    EnergyDefinitions energy_;
    bool energyKnown_ = false; // definitions were given: configs beyond them are not ours to keep
    struct PowerValue {
        std::optional<double> watts;
        bool fresh = false; // not yet published
    };
    std::array<PowerValue, kPowerChannelCount> powers_;
    std::array<QDateTime, kPowerChannelCount> energySent_;
    std::array<QDateTime, kChannelCount> chargeSent_;

    // Alarms: definitions and the last state of each (low, high per channel; "no frame").
    AlarmDefinitions alarms_;
    bool alarmsKnown_ = false;
    std::array<std::array<std::optional<bool>, 2>, kChannelCount> alarmStates_;
    std::optional<bool> noFrameState_;

    // Relay commands.
    std::optional<RelayCommandGate> gate_; // while commands are accepted, for the base topic in use
    CommandCounts commandCounts_;
    std::function<void(const QString&)> commandLog_;
    PublishStatus status_ = PublishStatus::Off;
    QString detail_;
};

} // namespace vora
