#pragma once

#include "outputs/OutputCount.h"
#include "settings/SettingNames.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <deque>
#include <optional>

namespace vora {

// A switch command's payload: exactly "ON" or "OFF" (no spaces, no other case); anything else is
// nothing.
std::optional<bool> parseSwitchPayload(const QByteArray& payload);

// The relay number (1..4) of a command topic "<base>/relay/<n>/set", or nothing.
std::optional<int> relayOfCommandTopic(const QString& baseTopic, const QString& topic);
// "<base>/relay/<n>/set".
QString relayCommandTopic(const QString& baseTopic, int relay);

// Lets at most `perSecond` commands a second through per relay: a command is refused when that
// many were accepted for the relay within the second before it. Time is what the caller gives.
class RelayRateLimit {
public:
    explicit RelayRateLimit(int perSecond = 2)
        : perSecond_(perSecond) {}
    // True (and counted) when the command at `msecs` may go; relay 1..4.
    bool allow(int relay, qint64 msecs);

private:
    int perSecond_;
    std::array<std::deque<qint64>, kRelayCount> accepted_;
};

// The gate every relay command passes: topic, payload, rate. It counts what it refuses.
class RelayCommandGate {
public:
    enum class Verdict { Accepted, UnknownTopic, BadPayload, TooFast };

    struct Outcome {
        Verdict verdict = Verdict::UnknownTopic;
        int relay = 0;   // 1..4 when the topic named one
        bool on = false; // the state asked for, when accepted
    };

    explicit RelayCommandGate(QString baseTopic, int perSecond = 2)
        : base_(std::move(baseTopic))
        , limit_(perSecond) {}

    Outcome take(const QString& topic, const QByteArray& payload, qint64 msecs);

    int refusedPayloads() const { return badPayloads_; }
    int refusedTooFast() const { return tooFast_; }
    int refusedTopics() const { return unknownTopics_; }
    int accepted() const { return accepted_; }

private:
    QString base_;
    RelayRateLimit limit_;
    int badPayloads_ = 0;
    int tooFast_ = 0;
    int unknownTopics_ = 0;
    int accepted_ = 0;
};

// Words for a log line: "accepted", "refused: payload is not ON or OFF", ...
QString relayVerdictText(RelayCommandGate::Verdict verdict);

} // namespace vora
