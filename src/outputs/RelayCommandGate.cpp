/*
 * Screens remote relay switch commands. The topic must be "<base>/relay/<digit>/set" naming relay
 * 1..4, the payload exactly ON or OFF, and the relay must pass the rate limit. RelayRateLimit
 * keeps each relay's accepted times from the last second in a deque. RelayCommandGate::take runs
 * the three checks in that order and counts each refusal, so a bad topic or payload never uses up
 * rate allowance.
 */
#include "outputs/RelayCommandGate.h"

#include "outputs/OutputCount.h"
#include "platform/StrictInt.h"

namespace vora {

std::optional<bool> parseSwitchPayload(const QByteArray& payload) {
    if (payload == "ON")
        return true;
    if (payload == "OFF")
        return false;
    return std::nullopt;
}

QString relayCommandTopic(const QString& baseTopic, int relay) {
    return QStringLiteral("%1/relay/%2/set").arg(baseTopic).arg(relay);
}

std::optional<int> relayOfCommandTopic(const QString& baseTopic, const QString& topic) {
    const QString prefix = baseTopic + QStringLiteral("/relay/");
    const QString suffix = QStringLiteral("/set");
    // The size test rejects "<base>/relay/set", where the suffix's slash is the prefix's last
    // character, and "<base>/relay//set", which has an empty number.
    if (!topic.startsWith(prefix) || !topic.endsWith(suffix) || topic.size() <= prefix.size() + suffix.size())
        return std::nullopt;
    const QStringView number =
        QStringView(topic).mid(prefix.size(), topic.size() - prefix.size() - suffix.size());
    // Digits only: no sign, no space, no leading zero.
    if (number.size() != 1 || !number.front().isDigit())
        return std::nullopt;
    int relay = 0;
    if (!tryStrictToInt(number, relay) || relay < 1 || relay > kRelayCount)
        return std::nullopt;
    return relay;
}

bool RelayRateLimit::allow(int relay, qint64 msecs) {
    if (relay < 1 || relay > kRelayCount)
        return false;
    auto& times = accepted_[relay - 1];
    // A clock set back forgets what lies in its future.
    while (!times.empty() && times.back() > msecs)
        times.pop_back();
    // Drops times a full second old or more: at 2000 ms, a time of 1000 goes and 1001 stays.
    while (!times.empty() && times.front() <= msecs - 1000)
        times.pop_front();
    // With perSecond 2 and times 1200 and 1700, a command at 1900 is refused; at 2200 the 1200 has
    // aged out and the command passes.
    if (int(times.size()) >= perSecond_)
        return false;
    times.push_back(msecs);
    return true;
}

RelayCommandGate::Outcome RelayCommandGate::take(const QString& topic, const QByteArray& payload,
                                                 qint64 msecs) {
    // UnknownTopic with relay 0 stands when the topic names no relay.
    Outcome o;
    const auto relay = relayOfCommandTopic(base_, topic);
    if (!relay) {
        ++unknownTopics_;
        return o;
    }
    o.relay = *relay;
    const auto on = parseSwitchPayload(payload);
    if (!on) {
        o.verdict = Verdict::BadPayload;
        ++badPayloads_;
        return o;
    }
    if (!limit_.allow(*relay, msecs)) {
        o.verdict = Verdict::TooFast;
        ++tooFast_;
        return o;
    }
    o.verdict = Verdict::Accepted;
    o.on = *on;
    ++accepted_;
    return o;
}

QString relayVerdictText(RelayCommandGate::Verdict verdict) {
    switch (verdict) {
    case RelayCommandGate::Verdict::Accepted:
        return QStringLiteral("accepted");
    case RelayCommandGate::Verdict::UnknownTopic:
        return QStringLiteral("refused: not a relay command topic");
    case RelayCommandGate::Verdict::BadPayload:
        return QStringLiteral("refused: payload is not ON or OFF");
    case RelayCommandGate::Verdict::TooFast:
        return QStringLiteral("refused: too many commands a second for this relay");
    }
    return {};
}

} // namespace vora
