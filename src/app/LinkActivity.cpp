#include "app/LinkActivity.h"

#include <algorithm>

namespace vora {

void LinkActivity::stateChanged(State from, State to, const QDateTime& now) {
    state_ = to;
    if (to == State::Connected) {
        connectedAtMs_ = epoch_.msecs(now);
        lostAt_.reset();
        return;
    }
    connectedAtMs_.reset();
    // The user starts a new attempt, or the reconnection ended (the user's click, automatic
    // reconnection switched off): the loss is no longer news.
    const bool userAttempt = from == State::Disconnected && to == State::Connecting;
    const bool reconnectionEnded =
        to == State::Disconnected && (from == State::Connecting || from == State::WaitingToReconnect);
    if (userAttempt || reconnectionEnded)
        lostAt_.reset();
}

void LinkActivity::dropped(const QDateTime& now) {
    lostAt_ = now;
}

void LinkActivity::frame(const QDateTime& now) {
    lastFrameMs_ = epoch_.msecs(now);
}

std::optional<qint64> LinkActivity::frameAgeMs(const QDateTime& now) const {
    if (!lastFrameMs_)
        return std::nullopt;
    // A clock set back shows an age of zero, never a negative one.
    return std::max<qint64>(0, epoch_.msecs(now) - *lastFrameMs_);
}

bool LinkActivity::silent(const QDateTime& now) const {
    if (state_ != State::Connected || !connectedAtMs_)
        return false;
    const qint64 lastSign = std::max(*connectedAtMs_, lastFrameMs_.value_or(*connectedAtMs_));
    return epoch_.msecs(now) - lastSign > kSilentAfterMs;
}

} // namespace vora
