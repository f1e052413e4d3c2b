#include "publishing/Publisher.h"

#include <QTimer>

namespace vora {

namespace {

// Every discovery config topic a device can have.
QStringList configTopics(const DeviceInfo& d) {
    QStringList topics;
    for (int n = 1; n <= kPublishedChannels; ++n)
        topics << channelConfigTopic(d, n);
    for (int r = 1; r <= kPublishedRelays; ++r)
        topics << relayConfigTopic(d, r);
    topics << linkConfigTopic(d);
    return topics;
}

} // namespace

Publisher::Publisher(QObject* parent)
    : Publisher(Timings{}, parent) {}

Publisher::Publisher(Timings timings, QObject* parent)
    : QObject(parent)
    , timings_(timings)
    , client_(new MqttClient(this))
    , sender_(new StateSender(*client_, this))
    , relaysTimer_(new QTimer(this)) {
    relaysTimer_->setInterval(static_cast<int>(timings_.relaysRepeat.count()));
    connect(relaysTimer_, &QTimer::timeout, this, [this] {
        if (relays_ && brokerUp_)
            send(relaysTopic(device_.baseTopic), relaysPayload(*relays_), true);
    });
    connect(sender_, &StateSender::failed, this, &Publisher::holdState);
    connect(client_, &MqttClient::connected, this, &Publisher::brokerConnected);
    connect(client_, &MqttClient::connectionLost, this, &Publisher::brokerLost);
    connect(client_, &MqttClient::attemptFailed, this, &Publisher::attemptFailed);
    connect(client_, &MqttClient::message, this, &Publisher::configSeen);
    ready_.reserve(kPublishedChannels);
}

Publisher::~Publisher() {
    stop();
}

void Publisher::apply(const MqttSettings& settings, const QString& password, const QString& deviceAddress) {
    if (active_ && settings == settings_ && password == password_ && deviceAddress == address_)
        return;
    const bool wasAnnounced = active_ && settings_.discovery;
    const DeviceInfo oldDevice = device_;
    DeviceInfo next;
    next.deviceId = effectiveDeviceId(settings, deviceAddress);
    next.baseTopic = effectiveBaseTopic(settings, deviceAddress);
    const bool identityChanged = next.deviceId != oldDevice.deviceId || next.baseTopic != oldDevice.baseTopic;
    // Entities announced under the old identity, or with discovery now off, are removed.
    if (wasAnnounced && (!settings.discovery || identityChanged)) {
        if (brokerUp_)
            withdrawDiscovery(oldDevice);
        else if (!identityChanged)
            withdrawPending_ = true;
    }
    if (identityChanged) {
        outbox_.clear();
        heldStates_ = {};
    }
    stop();
    settings_ = settings;
    password_ = password;
    address_ = deviceAddress;
    device_ = next;
    if (settings_.discovery)
        withdrawPending_ = false;
    if (!settings_.enabled) {
        setStatus(PublishStatus::Off, QStringLiteral("Publishing is off."));
        return;
    }
    const QString problem = mqttSettingsProblem(settings_, address_);
    if (!problem.isEmpty()) {
        setStatus(PublishStatus::Error, problem);
        return;
    }
    start();
}

void Publisher::start() {
    MqttConnectOptions o =
        mqttConnectOptions(settings_, password_, QStringLiteral("vora-") + device_.deviceId);
    o.willTopic = availabilityTopic(device_.baseTopic);
    o.willPayload = availabilityPayload(false);
    o.firstRetry = timings_.firstRetry;
    o.maxRetry = timings_.maxRetry;
    sender_->setBaseTopic(device_.baseTopic);
    // The broker hands over the configs it retains for this device (and for the id an earlier run
    // announced), so those that should not exist are cleared at every connect.
    o.subscriptions = configTopics(device_);
    if (!formerDeviceId_.isEmpty() && objectIdPart(formerDeviceId_) != objectIdPart(device_.deviceId)) {
        DeviceInfo former;
        former.deviceId = formerDeviceId_;
        o.subscriptions += configTopics(former);
    }
    const QString problem = client_->start(o);
    if (!problem.isEmpty()) {
        setStatus(PublishStatus::Error, problem);
        return;
    }
    active_ = true;
    relaysTimer_->start();
    setStatus(PublishStatus::Connecting,
              QStringLiteral("Connecting to %1:%2…").arg(settings_.host).arg(settings_.port));
}

void Publisher::stop() {
    if (!active_)
        return;
    relaysTimer_->stop();
    sender_->drain();
    client_->stop(availabilityTopic(device_.baseTopic), availabilityPayload(false));
    active_ = false;
    brokerUp_ = false;
    for (Announced& a : announced_)
        a.sent = false;
}

void Publisher::setStatus(PublishStatus s, const QString& detail) {
    if (s == status_ && detail == detail_)
        return;
    status_ = s;
    detail_ = detail;
    emit statusChanged(s, detail);
}

void Publisher::send(const QString& topic, const QByteArray& payload, bool retain) {
    if (brokerUp_ && client_->publish(topic, payload, retain))
        return;
    outbox_.put({topic, payload, retain});
}

void Publisher::brokerConnected() {
    brokerUp_ = true;
    setStatus(PublishStatus::Connected,
              QStringLiteral("Connected to %1:%2").arg(settings_.host).arg(settings_.port));
    send(availabilityTopic(device_.baseTopic), availabilityPayload(true), true);
    if (settings_.discovery)
        announceAll();
    else if (withdrawPending_) {
        withdrawDiscovery(device_);
        withdrawPending_ = false;
    }
    // A restarted broker may have lost what it retained: the current states go again.
    if (link_)
        outbox_.put({linkTopic(device_.baseTopic), linkPayload(*link_), true});
    if (relays_)
        outbox_.put({relaysTopic(device_.baseTopic), relaysPayload(*relays_), true});
    for (Outbox::Message& m : outbox_.take())
        send(m.topic, m.payload, m.retain);
    for (auto& held : heldStates_) {
        if (held)
            ready_.push_back(std::move(*held));
        held.reset();
    }
    sender_->send(ready_);
}

std::size_t Publisher::heldMessages() const {
    std::size_t n = outbox_.size();
    for (const auto& held : heldStates_)
        n += held.has_value();
    return n;
}

void Publisher::holdState(PublishedState r) {
    auto& held = heldStates_[r.channel - 1];
    if (!held || held->state.time <= r.state.time)
        held = std::move(r);
}

void Publisher::brokerLost(const QString& reason) {
    brokerUp_ = false;
    for (Announced& a : announced_)
        a.sent = false;
    setStatus(PublishStatus::Connecting, QStringLiteral("Connection lost (%1); reconnecting…").arg(reason));
}

void Publisher::attemptFailed(const QString& reason) {
    brokerUp_ = false;
    setStatus(PublishStatus::Error,
              QStringLiteral("%1 Retrying…").arg(reason.endsWith(u'.') ? reason : reason + u'.'));
}

void Publisher::announceChannel(int channel) {
    Announced& a = announced_[channel - 1];
    if (!brokerUp_ || !settings_.discovery || !a.known)
        return;
    const QString topic = channelConfigTopic(device_, channel);
    client_->publish(
        topic, a.enabled ? channelConfigPayload(device_, channel, a.name, a.unitIndex) : QByteArray(), true);
    a.sent = true;
}

void Publisher::configSeen(const QString& topic, const QByteArray& payload, bool retained) {
    // Only what the broker held before this connection counts; our own configs come back live.
    if (retained && !payload.isEmpty() && brokerUp_ && !configWanted(topic))
        client_->publish(topic, {}, true);
}

bool Publisher::configWanted(const QString& topic) const {
    if (!settings_.discovery)
        return false;
    for (int n = 1; n <= kPublishedChannels; ++n)
        if (topic == channelConfigTopic(device_, n))
            return !announced_[n - 1].known || announced_[n - 1].enabled; // unknown: not ours to judge yet
    return configTopics(device_).contains(topic);
}

void Publisher::announceAll() {
    emit announced(device_.deviceId);
    for (int n = 1; n <= kPublishedChannels; ++n)
        announceChannel(n);
    for (int r = 1; r <= kPublishedRelays; ++r)
        client_->publish(relayConfigTopic(device_, r), relayConfigPayload(device_, r), true);
    client_->publish(linkConfigTopic(device_), linkConfigPayload(device_), true);
}

void Publisher::withdrawDiscovery(const DeviceInfo& device) {
    for (int n = 1; n <= kPublishedChannels; ++n)
        client_->publish(channelConfigTopic(device, n), {}, true);
    for (int r = 1; r <= kPublishedRelays; ++r)
        client_->publish(relayConfigTopic(device, r), {}, true);
    client_->publish(linkConfigTopic(device), {}, true);
}

void Publisher::noteChannel(int channel, const std::optional<ChannelState>& state) {
    Announced& a = announced_[channel - 1];
    const bool enabled = state.has_value();
    const bool same = a.known && a.enabled == enabled &&
                      (!enabled || (a.name == state->name && a.unitIndex == state->unitIndex));
    if (same && (a.sent || !brokerUp_ || !settings_.discovery))
        return;
    a.known = true;
    a.enabled = enabled;
    if (enabled) {
        a.name = state->name;
        a.unitIndex = state->unitIndex;
    }
    a.sent = false;
    announceChannel(channel);
}

void Publisher::onSecond(const SecondSamples& second) {
    if (!active_ || link_ != true)
        return;
    for (int n = 1; n <= kPublishedChannels; ++n) {
        const auto& state = second.channels[n - 1];
        if (state) {
            noteChannel(n, state);
            ready_.push_back({n, *state});
        } else if (!second.enabled.test(n - 1)) {
            noteChannel(n, std::nullopt);
        }
    }
    sendReady();
}

void Publisher::sendReady() {
    if (ready_.empty())
        return;
    std::erase_if(ready_, [this](const PublishedState& r) { return !announced_[r.channel - 1].enabled; });
    if (brokerUp_) {
        sender_->send(ready_); // built and published on the sender's thread
        return;
    }
    for (PublishedState& r : ready_)
        heldStates_[r.channel - 1] = std::move(r); // seconds arrive in time order
    ready_.clear();
}

void Publisher::onLinkState(bool connected) {
    if (link_ == connected)
        return;
    link_ = connected;
    if (active_)
        send(linkTopic(device_.baseTopic), linkPayload(connected), true);
}

void Publisher::onRelays(const PublishedRelays& relays) {
    if (relays_ == relays)
        return;
    relays_ = relays;
    if (active_)
        send(relaysTopic(device_.baseTopic), relaysPayload(relays), true);
}

} // namespace vora
