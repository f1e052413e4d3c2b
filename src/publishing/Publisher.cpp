/*
 * Publishes the controller's state to an MQTT broker and keeps Home Assistant discovery configs in
 * step with it. apply decides whether the session must restart; start builds the connection and
 * subscriptions; MqttClient's signals drive the connect, loss and incoming-message handlers.
 * Incoming data is published at once while the broker is up. While it is down, retained messages
 * wait in an Outbox keyed by topic and channel states in heldStates_, and both are flushed on
 * reconnection. announced_ records per channel the config last seen and whether it reached the
 * broker, so a channel config is republished only on change or after the connection was lost.
 */
#include "publishing/Publisher.h"

#include "platform/Clock.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"

#include <QTimer>

#include <algorithm>

namespace vora {

namespace {

// Every discovery config topic a device can have.
QStringList configTopics(const DeviceInfo& d) {
    // Every possible config topic, whatever is enabled now; used to subscribe for stale configs
    // and to withdraw a whole device.
    QStringList topics;
    for (int n = 1; n <= kPublishedChannels; ++n)
        topics << channelConfigTopic(d, n);
    for (int r = 1; r <= kPublishedRelays; ++r)
        topics << relayConfigTopic(d, r) << relaySwitchConfigTopic(d, r);
    topics << linkConfigTopic(d);
    return topics + allEnergyConfigTopics(d) + allAlarmConfigTopics(d);
}

// A linear search over the topic of each pair.
bool contains(const std::vector<std::pair<QString, QByteArray>>& configs, const QString& topic) {
    return std::any_of(configs.begin(), configs.end(), [&](const auto& c) { return c.first == topic; });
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
    // The timer republishes the last relay states each relaysRepeat while the broker is up, even
    // unchanged; onRelays on its own sends only changes.
    relaysTimer_->setInterval(static_cast<int>(timings_.relaysRepeat.count()));
    connect(relaysTimer_, &QTimer::timeout, this, [this] {
        if (relays_ && brokerUp_)
            send(relaysTopic(device_.baseTopic), relaysPayload(*relays_), true);
    });
    // States the sender cannot publish come back through holdState and wait for the next
    // connection.
    connect(sender_, &StateSender::failed, this, &Publisher::holdState);
    connect(client_, &MqttClient::connected, this, &Publisher::brokerConnected);
    connect(client_, &MqttClient::connectionLost, this, &Publisher::brokerLost);
    connect(client_, &MqttClient::attemptFailed, this, &Publisher::attemptFailed);
    connect(client_, &MqttClient::message, this, &Publisher::messageSeen);
    ready_.reserve(kPublishedChannels);
}

Publisher::~Publisher() {
    stop();
}

void Publisher::apply(const MqttSettings& settings, const QString& password, const QString& deviceAddress) {
    // Three outcomes: nothing changed on an active session, so nothing happens; only
    // acceptCommands changed, so the session stays; anything else, so it stops and starts again.
    if (active_ && settings == settings_ && password == password_ && deviceAddress == address_)
        return;
    // The copy carries the old acceptCommands, so the comparison below tests every other field.
    MqttSettings sameCommands = settings;
    sameCommands.acceptCommands = settings_.acceptCommands;
    if (active_ && sameCommands == settings_ && password == password_ && deviceAddress == address_) {
        // Only "Accept commands" changed: the session stays, its command topics come or go.
        settings_.acceptCommands = settings.acceptCommands;
        client_->setSubscriptions(subscriptions());
        announceRelays();
        return;
    }
    // Captured before stop() and before settings_ is overwritten, since both are needed to judge
    // what was announced.
    const bool wasAnnounced = active_ && settings_.discovery;
    const DeviceInfo oldDevice = device_;
    DeviceInfo next;
    next.deviceId = effectiveDeviceId(settings, deviceAddress);
    next.baseTopic = effectiveBaseTopic(settings, deviceAddress);
    const bool identityChanged = next.deviceId != oldDevice.deviceId || next.baseTopic != oldDevice.baseTopic;
    // Entities announced under the old identity, or with discovery now off, are removed.
    if (wasAnnounced && (!settings.discovery || identityChanged)) {
        // With the broker up, the old configs are cleared now. With it down and the identity
        // unchanged (discovery switched off), the clearing waits for the next connection through
        // withdrawPending_. With it down and the identity changed, nothing is queued here.
        if (brokerUp_)
            withdrawDiscovery(oldDevice);
        else if (!identityChanged)
            withdrawPending_ = true;
    }
    if (identityChanged) {
        // Queued messages and held states name the old base topic and must not go out under it.
        outbox_.clear();
        heldStates_ = {};
    }
    stop();
    settings_ = settings;
    password_ = password;
    address_ = deviceAddress;
    device_ = next;
    // Discovery is on again, so announceAll will republish on connect and a pending withdrawal
    // would only remove what it publishes.
    if (settings_.discovery)
        withdrawPending_ = false;
    // Disabled or invalid settings leave the session stopped with active_ false, so later data
    // calls publish nothing.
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
    gate_.reset(); // a new base topic, perhaps
    // subscriptions() re-creates the gate for the current base topic when commands are accepted.
    o.subscriptions = subscriptions();
    const QString problem = client_->start(o);
    if (!problem.isEmpty()) {
        setStatus(PublishStatus::Error, problem);
        return;
    }
    // active_ is set only after the client has started, so a failed start leaves stop() a no-op.
    active_ = true;
    relaysTimer_->start();
    setStatus(PublishStatus::Connecting,
              QStringLiteral("Connecting to %1:%2…").arg(settings_.host).arg(settings_.port));
}

// Besides the topic list, this creates or drops gate_ according to acceptCommands, so commandSeen
// follows the same setting.
QStringList Publisher::subscriptions() {
    QStringList topics;
    // With commands accepted, exactly the relays' command topics come first; no wildcard, so
    // nothing else published under the base topic ever reaches the program.
    if (settings_.acceptCommands) {
        if (!gate_)
            gate_.emplace(device_.baseTopic);
        for (int r = 1; r <= kPublishedRelays; ++r)
            topics << relayCommandTopic(device_.baseTopic, r);
    } else {
        gate_.reset();
    }
    topics += configTopics(device_);
    // Ids that map to the same object id part share config topics, e.g. "a.b" and "a_b" both give
    // "a_b", so the former id's topics are added only when they differ.
    if (!formerDeviceId_.isEmpty() && objectIdPart(formerDeviceId_) != objectIdPart(device_.deviceId)) {
        DeviceInfo former;
        former.deviceId = formerDeviceId_;
        topics += configTopics(former);
    }
    return topics;
}

// Clearing the sent flags makes noteChannel republish each channel config after the next
// connection.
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
    // Repeated identical statuses emit nothing.
    if (s == status_ && detail == detail_)
        return;
    status_ = s;
    detail_ = detail;
    emit statusChanged(s, detail);
}

void Publisher::send(const QString& topic, const QByteArray& payload, bool retain) {
    // Published at once only when the broker is up and the client takes it; otherwise it waits in
    // the outbox, where a later message on the same topic replaces it.
    if (brokerUp_ && client_->publish(topic, payload, retain))
        return;
    outbox_.put({topic, payload, retain});
}

// Order matters: availability goes first, then discovery, then the retained states, then the held
// channel states. The retained states go through the outbox so they merge with anything queued for
// the same topics and leave in one flush.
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
    // Only alarms whose state holds a value are sent again.
    for (const AlarmDefinition& a : alarms_)
        if (const auto* state = alarmState(a.channel, a.kind); state && *state)
            outbox_.put(
                {alarmStateTopic(device_.baseTopic, a.channel, a.kind), alarmStatePayload(**state), true});
    for (Outbox::Message& m : outbox_.take())
        send(m.topic, m.payload, m.retain);
    // Held states join whatever is already in ready_, at most one per channel, and the slots are
    // emptied.
    for (auto& held : heldStates_) {
        if (held)
            ready_.push_back(std::move(*held));
        held.reset();
    }
    sender_->send(ready_);
}

// One per outbox topic plus one per channel with a held state.
std::size_t Publisher::heldMessages() const {
    std::size_t n = outbox_.size();
    for (const auto& held : heldStates_)
        n += held.has_value();
    return n;
}

void Publisher::holdState(PublishedState r) {
    // Channels are 1-based. A failed state replaces a held one only if it is as new or newer, so a
    // late failure never overwrites a fresher state.
    auto& held = heldStates_[r.channel - 1];
    if (!held || held->state.time <= r.state.time)
        held = std::move(r);
}

// Status stays Connecting, not Error, because the client retries. The sent flags are cleared so
// channel configs go out again after reconnection.
void Publisher::brokerLost(const QString& reason) {
    brokerUp_ = false;
    for (Announced& a : announced_)
        a.sent = false;
    setStatus(PublishStatus::Connecting, QStringLiteral("Connection lost (%1); reconnecting…").arg(reason));
}

void Publisher::attemptFailed(const QString& reason) {
    // A period is added unless the reason already ends with one: "Refused" becomes "Refused.
    // Retrying…".
    brokerUp_ = false;
    setStatus(PublishStatus::Error,
              QStringLiteral("%1 Retrying…").arg(reason.endsWith(u'.') ? reason : reason + u'.'));
}

void Publisher::announceChannel(int channel) {
    Announced& a = announced_[channel - 1];
    // Nothing is published for a channel before its state has been seen (known).
    if (!brokerUp_ || !settings_.discovery || !a.known)
        return;
    const QString topic = channelConfigTopic(device_, channel);
    client_->publish(
        topic, a.enabled ? channelConfigPayload(device_, channel, a.name, a.unitIndex) : QByteArray(), true);
    a.sent = true;
}

void Publisher::messageSeen(const QString& topic, const QByteArray& payload, bool retained) {
    // Command topics go to commandSeen; every other subscribed topic is a config topic.
    if (relayOfCommandTopic(device_.baseTopic, topic))
        commandSeen(topic, payload, retained);
    else
        configSeen(topic, payload, retained);
}

void Publisher::commandSeen(const QString& topic, const QByteArray& payload, bool retained) {
    if (!gate_)
        return; // commands were switched off while this one was under way
    QString verdict;
    if (retained) {
        // A command left retained on the broker would switch the relay at every reconnection.
        ++commandCounts_.retained;
        verdict = QStringLiteral("refused: a retained command is not acted on");
    } else {
        // The gate judges with the clock's time in milliseconds since the epoch. An accepted
        // command emits relayCommand and returns without a log line; every refusal is counted and
        // logged below.
        const auto outcome = gate_->take(topic, payload, services().clock->now().toMSecsSinceEpoch());
        switch (outcome.verdict) {
        case RelayCommandGate::Verdict::Accepted:
            ++commandCounts_.accepted;
            emit relayCommand(outcome.relay, outcome.on);
            return;
        case RelayCommandGate::Verdict::BadPayload:
            ++commandCounts_.badPayload;
            break;
        case RelayCommandGate::Verdict::TooFast:
            ++commandCounts_.tooFast;
            break;
        case RelayCommandGate::Verdict::UnknownTopic:
            ++commandCounts_.unknownTopic;
            break;
        }
        verdict = relayVerdictText(outcome.verdict);
    }
    const QString line = QStringLiteral("Relay command on \"%1\" %2 (payload %3).")
                             .arg(topic, verdict, printablePayload(payload));
    if (commandLog_)
        commandLog_(line);
    else
        reportMessage(line);
}

void Publisher::configSeen(const QString& topic, const QByteArray& payload, bool retained) {
    // Only what the broker held before this connection counts; our own configs come back live.
    if (retained && !payload.isEmpty() && brokerUp_ && !configWanted(topic))
        client_->publish(topic, {}, true);
}

bool Publisher::configWanted(const QString& topic) const {
    // Discovery off: every config seen is unwanted and gets cleared.
    if (!settings_.discovery)
        return false;
    for (int n = 1; n <= kPublishedChannels; ++n)
        if (topic == channelConfigTopic(device_, n))
            return !announced_[n - 1].known || announced_[n - 1].enabled; // unknown: not ours to judge yet
    // Until energy or alarm definitions have arrived, configs of those families are kept rather
    // than cleared.
    if (!energyKnown_ && allEnergyConfigTopics(device_).contains(topic))
        return true;
    if (!alarmsKnown_ && allAlarmConfigTopics(device_).contains(topic))
        return true;
    return contains(entityConfigs(), topic);
}

// Each relay appears once, as a switch or a binary_sensor according to acceptCommands, followed by
// the link, energy and alarm configs.
std::vector<std::pair<QString, QByteArray>> Publisher::entityConfigs() const {
    std::vector<std::pair<QString, QByteArray>> configs;
    for (int r = 1; r <= kPublishedRelays; ++r) {
        if (settings_.acceptCommands)
            configs.emplace_back(relaySwitchConfigTopic(device_, r), relaySwitchConfigPayload(device_, r));
        else
            configs.emplace_back(relayConfigTopic(device_, r), relayConfigPayload(device_, r));
    }
    configs.emplace_back(linkConfigTopic(device_), linkConfigPayload(device_));
    for (auto& c : energyConfigs(device_, energy_))
        configs.push_back(std::move(c));
    for (const AlarmDefinition& a : alarms_)
        configs.emplace_back(alarmConfigTopic(device_, a.channel, a.kind), alarmConfigPayload(device_, a));
    return configs;
}

// Publishes each wanted config, then clears every other topic of the family, so removed entries
// disappear from Home Assistant.
void Publisher::announceFamily(const QStringList& all,
                               const std::vector<std::pair<QString, QByteArray>>& wanted) {
    if (!brokerUp_ || !settings_.discovery)
        return;
    for (const auto& [topic, payload] : wanted)
        client_->publish(topic, payload, true);
    for (const QString& topic : all)
        if (!contains(wanted, topic))
            client_->publish(topic, {}, true);
}

void Publisher::announceAll() {
    // The id is announced before any config is published.
    emit announced(device_.deviceId);
    for (int n = 1; n <= kPublishedChannels; ++n)
        announceChannel(n);
    for (const auto& [topic, payload] : entityConfigs())
        client_->publish(topic, payload, true);
    // Relay configs also go out in the loop above; announceRelays additionally clears each relay's
    // other config kind.
    announceRelays();
}

void Publisher::announceRelays() {
    if (!brokerUp_ || !settings_.discovery)
        return;
    // A relay is a switch or a binary_sensor, never both.
    const bool commanded = settings_.acceptCommands;
    for (int r = 1; r <= kPublishedRelays; ++r) {
        client_->publish(commanded ? relaySwitchConfigTopic(device_, r) : relayConfigTopic(device_, r),
                         commanded ? relaySwitchConfigPayload(device_, r) : relayConfigPayload(device_, r),
                         true);
        client_->publish(commanded ? relayConfigTopic(device_, r) : relaySwitchConfigTopic(device_, r), {},
                         true);
    }
}

// Clears every possible config topic of the device; it publishes directly and does not queue.
void Publisher::withdrawDiscovery(const DeviceInfo& device) {
    for (const QString& topic : configTopics(device))
        client_->publish(topic, {}, true);
}

void Publisher::noteChannel(int channel, const std::optional<ChannelState>& state) {
    Announced& a = announced_[channel - 1];
    const bool enabled = state.has_value();
    // A state counts as unchanged when known and equally enabled and, if enabled, with the same
    // name and unit index; a rename from "PV" to "Battery" breaks it.
    const bool same = a.known && a.enabled == enabled &&
                      (!enabled || (a.name == state->name && a.unitIndex == state->unitIndex));
    // Unchanged and already sent, or unchanged and sending is impossible now: nothing to do.
    // announceChannel returns early in those cases, so sent stays false until a later call can
    // publish.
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
    // States are published only while the session is active and the device link is known to be
    // connected.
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
    // When the second holds no valid frame time, the start of the second is used instead.
    sendPowers(second.lastTime().isValid() ? second.lastTime()
                                           : QDateTime::fromSecsSinceEpoch(second.second));
}

void Publisher::sendReady() {
    if (ready_.empty())
        return;
    // States of channels whose config is not enabled are dropped; noteChannel ran first, so this
    // second's enabling counts.
    std::erase_if(ready_, [this](const PublishedState& r) { return !announced_[r.channel - 1].enabled; });
    if (brokerUp_) {
        sender_->send(ready_); // built and published on the sender's thread
        return;
    }
    // Broker down: each channel keeps only its latest state, so waiting costs one slot per
    // channel.
    for (PublishedState& r : ready_)
        heldStates_[r.channel - 1] = std::move(r); // seconds arrive in time order
    ready_.clear();
}

void Publisher::onLinkState(bool connected) {
    // link_ starts empty, so the first call always publishes.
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

void Publisher::setEnergyDefinitions(const EnergyDefinitions& definitions) {
    EnergyDefinitions defs = definitions;
    // Out-of-range numbers are dropped before the comparison, so they never reach the 1-based
    // arrays indexed later.
    std::erase_if(defs.power, [](const auto& p) { return p.number < 1 || p.number > kPowerChannelCount; });
    std::erase_if(defs.charge, [](const auto& c) { return c.channel < 1 || c.channel > kChannelCount; });
    if (energyKnown_ && defs == energy_)
        return;
    energy_ = std::move(defs);
    energyKnown_ = true;
    // A counter that comes back starts its rhythm anew.
    energySent_ = {};
    chargeSent_ = {};
    announceEnergy();
}

void Publisher::announceEnergy() {
    announceFamily(allEnergyConfigTopics(device_), energyConfigs(device_, energy_));
}

void Publisher::onPower(int power, std::optional<double> watts) {
    if (power < 1 || power > kPowerChannelCount)
        return;
    PowerValue& p = powers_[power - 1];
    // fresh marks a value not yet published; a missing value also clears it.
    p.watts = watts;
    p.fresh = watts.has_value();
}

// Each defined power goes out at most once per new value, not retained, when onSecond ends.
void Publisher::sendPowers(const QDateTime& time) {
    for (const auto& def : energy_.power) {
        PowerValue& p = powers_[def.number - 1];
        if (!p.fresh || !p.watts)
            continue;
        p.fresh = false;
        send(powerStateTopic(device_.baseTopic, def.number), powerStatePayload(*p.watts, time), false);
    }
}

void Publisher::onEnergyTotals(EnergyCounterId counter, const EnergyCounter::Totals& lifetime,
                               const QDateTime& now) {
    if (!active_)
        return;
    const bool energy = counter.kind == EnergyCounterId::Kind::Energy;
    // Totals of counters without a definition are ignored.
    const bool defined = energy ? std::any_of(energy_.power.begin(), energy_.power.end(),
                                              [&](const auto& p) { return p.number == counter.number; })
                                : std::any_of(energy_.charge.begin(), energy_.charge.end(),
                                              [&](const auto& c) { return c.channel == counter.number; });
    if (!defined)
        return;
    QDateTime& last = energy ? energySent_[counter.number - 1] : chargeSent_[counter.number - 1];
    // For example, last sent 12:00:00 and now 12:00:59 gives 59000, not due; 12:01:00 is due. From
    // 23:59:30 to 00:00:10 the date differs, so it is due at once.
    const qint64 since = last.isValid() ? last.msecsTo(now) : 0;
    // Due when never sent, a minute on, on another local day, or with the clock set back.
    const bool due = !last.isValid() || since >= 60000 || since < 0 || now.date() != last.date();
    if (!due)
        return;
    last = now;
    if (energy)
        send(energyStateTopic(device_.baseTopic, counter.number), energyStatePayload(lifetime.in, now), true);
    else
        send(chargeStateTopic(device_.baseTopic, counter.number), chargeStatePayload(lifetime, now), true);
}

std::optional<bool>* Publisher::alarmState(int channel, AlarmKind kind) {
    // NoFrame has one state whatever the channel; other kinds index by channel and by High versus
    // the other kind; a channel outside 1..kChannelCount gives nullptr.
    if (kind == AlarmKind::NoFrame)
        return &noFrameState_;
    if (channel < 1 || channel > kChannelCount)
        return nullptr;
    return &alarmStates_[channel - 1][kind == AlarmKind::High ? 1 : 0];
}

void Publisher::setAlarmDefinitions(const AlarmDefinitions& definitions) {
    if (alarmsKnown_ && definitions == alarms_)
        return;
    // The old definitions are kept to find removed and newly added alarms.
    const AlarmDefinitions before = alarms_;
    alarms_ = definitions;
    alarmsKnown_ = true;
    const auto defined = [](const AlarmDefinitions& defs, const AlarmDefinition& a) {
        return std::any_of(defs.begin(), defs.end(), [&](const AlarmDefinition& d) {
            return d.channel == a.channel && d.kind == a.kind;
        });
    };
    // A removed alarm takes its retained state with it.
    for (const AlarmDefinition& a : before) {
        if (defined(alarms_, a))
            continue;
        if (auto* state = alarmState(a.channel, a.kind))
            state->reset();
        // The empty retained payload removes the state the broker kept for the removed alarm.
        if (active_)
            send(alarmStateTopic(device_.baseTopic, a.channel, a.kind), {}, true);
    }
    std::vector<std::pair<QString, QByteArray>> configs;
    for (const AlarmDefinition& a : alarms_)
        configs.emplace_back(alarmConfigTopic(device_, a.channel, a.kind), alarmConfigPayload(device_, a));
    announceFamily(allAlarmConfigTopics(device_), configs);
    for (const AlarmDefinition& a : alarms_) {
        auto* state = alarmState(a.channel, a.kind);
        // An alarm with no state yet gets false and is published. One that already holds a state
        // is published only if newly defined, since defined ones were sent when their state
        // changed.
        if (state && !*state) {
            *state = false; // nothing has risen since the definition came
            sendAlarmState(a);
        } else if (!defined(before, a)) {
            sendAlarmState(a);
        }
    }
}

void Publisher::sendAlarmState(const AlarmDefinition& a) {
    const auto* state = alarmState(a.channel, a.kind);
    if (active_ && state && *state)
        send(alarmStateTopic(device_.baseTopic, a.channel, a.kind), alarmStatePayload(**state), true);
}

// The state is recorded even without a matching definition, so a definition that arrives later
// publishes it; only defined alarms are sent now.
void Publisher::onAlarmEvent(const AlarmEvent& event) {
    auto* state = alarmState(event.channel, event.kind);
    if (!state)
        return;
    *state = event.rise;
    for (const AlarmDefinition& a : alarms_)
        if (a.channel == event.channel && a.kind == event.kind)
            sendAlarmState(a);
}

} // namespace vora
