#pragma once

#include "publishing/MqttClient.h"
#include "publishing/MqttMessages.h"
#include "publishing/MqttSettings.h"
#include "publishing/Outbox.h"
#include "publishing/StateSender.h"

#include <QObject>

#include <chrono>
#include <optional>

class QTimer;

namespace vora {

// The publisher's connection state, as the status indicator shows it.
enum class PublishStatus { Off, Connecting, Connected, Error };

// Publishes the device's channels, link state and relays to an MQTT broker, with Home Assistant
// discovery. Fed with plain values on the GUI thread; nothing received from the broker is acted on.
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

private:
    struct Announced {
        bool known = false; // a frame told whether the channel is on
        bool enabled = false;
        QString name;
        int unitIndex = 0;
        bool sent = false; // this config is on the broker
    };

    void start();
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
    PublishStatus status_ = PublishStatus::Off;
    QString detail_;
};

} // namespace vora
