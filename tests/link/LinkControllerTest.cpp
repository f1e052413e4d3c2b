/*
 * Drives a `LinkController` with no widgets against a loopback `TestPeer`. It records every state
 * it passes through, spies on its signals and reads the messages captured in `env.ui`. Each test
 * aims the controller, toggles the connection and waits on state changes through the event loop.
 * Short timings let retries and the idle watchdog run within the test timeouts.
 */
#include "LinkFixture.h"

#include "link/LinkController.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;
using namespace std::chrono_literals;

namespace {

using State = LinkController::State;

// The retry and idle periods are a few hundred milliseconds at most, so reconnection and watchdog
// paths finish well inside the default 5000 ms wait.
constexpr LinkTimings kFast{
    .connectTimeout = 500ms, .firstRetry = 20ms, .maxRetry = 80ms, .idleTimeout = 300ms};

// The controller alone, with no widget anywhere, recording every state it passes through.
class LinkControllerTest : public ::testing::Test {
protected:
    // The state list records every `stateChanged` emission, so tests can compare the whole
    // sequence, not just the end state.
    LinkControllerTest() {
        link.setTimings(kFast);
        QObject::connect(&link, &LinkController::stateChanged, [this](State s) { states.push_back(s); });
    }
    // Any widget left at teardown means the controller created UI on its own.
    void TearDown() override { EXPECT_TRUE(QApplication::allWidgets().isEmpty()); }

    void aim(quint16 port) {
        link.setHost(QStringLiteral("127.0.0.1"));
        link.setPort(port);
    }
    // Spins the event loop until the state matches or the timeout expires.
    bool reaches(State s, int timeoutMs = 5000) {
        return waitFor([&] { return link.state() == s; }, timeoutMs);
    }

    TestEnv env;
    LinkController link;
    std::vector<State> states;
};

TEST_F(LinkControllerTest, ConnectsAndDisconnectsOnTheUsersClicks) {
    TestPeer peer;
    aim(peer.port());
    QSignalSpy lost(&link, &LinkController::readingsLost);
    EXPECT_EQ(link.state(), State::Disconnected);

    // Connecting is entered at once; the socket work completes later in the event loop.
    link.toggleConnection();
    EXPECT_EQ(link.state(), State::Connecting);
    // A second toggle while in Connecting must not cancel the attempt or add a state.
    link.toggleConnection(); // a click during the attempt changes nothing
    ASSERT_TRUE(reaches(State::Connected));
    ASSERT_TRUE(peer.waitForClients(1));
    EXPECT_EQ(lost.count(), 0);

    // A user disconnect is immediate: the state is Disconnected and the socket inactive before
    // returning, and `readingsLost` fires once.
    link.toggleConnection();
    EXPECT_EQ(link.state(), State::Disconnected);
    EXPECT_FALSE(link.socket().isActive());
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(states, (std::vector<State>{State::Connecting, State::Connected, State::Disconnected}));
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(LinkControllerTest, RefusedAttemptReportsAndFallsBack) {
    // Connecting to a port with no listener is refused, which shows one Information message and no
    // error report.
    aim(closedPort());
    link.toggleConnection();
    ASSERT_TRUE(reaches(State::Disconnected));
    EXPECT_EQ(states, (std::vector<State>{State::Connecting, State::Disconnected}));
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::Information), QStringList{"Failed to join network !"});
    EXPECT_TRUE(env.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
}

TEST_F(LinkControllerTest, LostConnectionWaitsThenReconnects) {
    TestPeer peer;
    aim(peer.port());
    link.setAutoReconnect(true);
    QSignalSpy lost(&link, &LinkController::readingsLost);
    link.toggleConnection();
    ASSERT_TRUE(reaches(State::Connected));
    ASSERT_TRUE(peer.waitForClients(1));

    // The abort simulates a drop from the peer. The controller enters WaitingToReconnect, emits
    // `readingsLost` once and, after the first retry delay, reconnects as a second client.
    peer.client(0)->abort();
    ASSERT_TRUE(reaches(State::WaitingToReconnect));
    EXPECT_EQ(lost.count(), 1);
    ASSERT_TRUE(reaches(State::Connected));
    ASSERT_TRUE(peer.waitForClients(2));
    EXPECT_EQ(states, (std::vector<State>{State::Connecting, State::Connected, State::WaitingToReconnect,
                                          State::Connecting, State::Connected}));

    // Switching reconnection off while connected leaves the connection alone.
    link.setAutoReconnect(false);
    EXPECT_EQ(link.state(), State::Connected);
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(LinkControllerTest, SilentLinkIsDroppedByTheWatchdogAndAClickEndsTheRetries) {
    TestPeer peer;
    aim(peer.port());
    link.setAutoReconnect(true);
    link.toggleConnection();
    ASSERT_TRUE(reaches(State::Connected));
    ASSERT_TRUE(peer.waitForClients(1));
    // With the server closed, the open connection stays up but carries no data. The 300 ms idle
    // watchdog then drops it, and each new attempt fails.
    peer.server.close(); // nothing answers the reconnection attempts

    ASSERT_TRUE(reaches(State::WaitingToReconnect, 3000)); // idle for 300 ms
    // Failed attempts alternate with waits; no message is shown.
    ASSERT_TRUE(waitFor([&] { return std::count(states.begin(), states.end(), State::Connecting) >= 3; }));
    // A click during the retry cycle ends it synchronously; the 200 ms wait confirms that no
    // timer-driven attempt follows.
    link.toggleConnection();
    EXPECT_EQ(link.state(), State::Disconnected);
    const std::size_t seen = states.size();
    QTest::qWait(200);
    EXPECT_EQ(states.size(), seen); // no attempt after the click
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(LinkControllerTest, FramesArriveWholeWhateverTheirSplit) {
    TestPeer peer;
    aim(peer.port());
    std::vector<FrameWords> frames;
    QObject::connect(&link, &LinkController::frameReceived,
                     [&](const FrameWords& w) { frames.push_back(w); });
    link.toggleConnection();
    ASSERT_TRUE(reaches(State::Connected));
    ASSERT_TRUE(peer.waitForClients(1));

    const FrameWords a{1, 2, 3, 4, 5, 6, 7, 8, 9};
    const FrameWords b{65535, 0, 550, 549, 551, 100, 200, 300, 400};
    const QByteArray bytes = frameBytes(a) + frameBytes(b);
    // Seven bytes are less than one frame, so nothing may be emitted yet. The remainder completes
    // both frames, and each must arrive intact.
    peer.send(bytes.left(7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return link.socket().isConnected(); }));
    QTest::qWait(50);
    EXPECT_TRUE(frames.empty());
    peer.send(bytes.mid(7));
    ASSERT_TRUE(waitFor([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames[0], a);
    EXPECT_EQ(frames[1], b);
}

} // namespace

// Retry delays of 5 s keep the wait pending while it is checked, and the 60 s idle timeout keeps
// the watchdog out. `connectionDropped` counts only closes that come from the peer.
TEST_F(LinkControllerTest, DropsAreToldApartFromTheUsersDisconnectAndTheWaitIsKnown) {
    struct Case {
        const char* what;
        bool autoReconnect;
        bool userCloses;
        int drops;
        State after;
        bool waitPending;
    };
    const Case cases[] = {
        {"the user disconnects", true, true, 0, State::Disconnected, false},
        {"the peer closes, reconnection on", true, false, 1, State::WaitingToReconnect, true},
        {"the peer closes, reconnection off", false, false, 1, State::Disconnected, false},
    };
    for (const Case& c : cases) {
        LinkController own;
        own.setTimings(
            {.connectTimeout = 500ms, .firstRetry = 5000ms, .maxRetry = 5000ms, .idleTimeout = 60000ms});
        TestPeer peer;
        own.setHost(QStringLiteral("127.0.0.1"));
        own.setPort(peer.port());
        own.setAutoReconnect(c.autoReconnect);
        QSignalSpy drops(&own, &LinkController::connectionDropped);
        own.toggleConnection();
        ASSERT_TRUE(waitFor([&] { return own.state() == State::Connected; })) << c.what;
        ASSERT_TRUE(peer.waitForClients(1)) << c.what;
        EXPECT_FALSE(own.reconnectRemaining()) << c.what;
        if (c.userCloses)
            own.toggleConnection();
        else
            peer.client(0)->close();
        ASSERT_TRUE(waitFor([&] { return own.state() == c.after; })) << c.what;
        EXPECT_EQ(drops.count(), c.drops) << c.what;
        EXPECT_EQ(own.reconnectRemaining().has_value(), c.waitPending) << c.what;
        // The remaining wait must lie between 3 s and 5 s, that is, shortly after a 5 s wait has
        // started.
        if (const auto left = own.reconnectRemaining()) {
            EXPECT_LE(*left, 5000ms) << c.what;
            EXPECT_GT(*left, 3000ms) << c.what;
        }
        // Turning reconnection off must cancel a pending wait, leaving no remaining time.
        own.setAutoReconnect(false); // ends a pending wait
        EXPECT_FALSE(own.reconnectRemaining()) << c.what;
    }
}
