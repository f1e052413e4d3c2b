#pragma once

#include "link/LinkController.h"
#include "platform/LocalEpoch.h"

#include <QDateTime>

#include <optional>

namespace vora {

// What the status bar remembers of the link, by the clock service's times: when the last frame
// came, when the current connection was made, and when a connection was lost without the
// user's click (kept while the program reconnects, cleared by a new connection or when the
// reconnection ends).
class LinkActivity {
public:
    using State = LinkController::State;
    // Without a frame (or since the connection, if later) for longer than this, the link is silent.
    static constexpr qint64 kSilentAfterMs = 5000;

    void stateChanged(State from, State to, const QDateTime& now);
    void dropped(const QDateTime& now);
    void frame(const QDateTime& now);

    State state() const { return state_; }
    const std::optional<QDateTime>& lostAt() const { return lostAt_; }
    // Milliseconds since the last frame; nothing before the first one.
    std::optional<qint64> frameAgeMs(const QDateTime& now) const;
    // Connected and no frame since the connection or the last frame for more than kSilentAfterMs.
    bool silent(const QDateTime& now) const;

private:
    State state_ = State::Disconnected;
    std::optional<QDateTime> lostAt_;
    // The last frame and the connection as times since the epoch: ages are taken several times a
    // second, and working them out from local times would ask the C library for the zone each time.
    mutable LocalEpoch epoch_;
    std::optional<qint64> lastFrameMs_;
    std::optional<qint64> connectedAtMs_;
};

} // namespace vora
