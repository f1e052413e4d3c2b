/*
 * Drives the link's automatic reconnection through the fixture's window against a local TestPeer.
 * The AutoReconnect setting is written before the Connect click, and short timings make retries
 * take milliseconds. An empty f.env.ui.shown shows that retries stay silent. Cases cover the delay
 * schedule, a peer that vanishes or goes quiet, the setting turned off, stopping retries by hand,
 * an error on an open link and a first attempt that never connects.
 */
#include "LinkFixture.h"
#include "widgets/Readout.h"

#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;
using namespace std::chrono_literals;

namespace {

// Retries start at 20 ms and double to at most 80 ms, so the 150 ms and 250 ms waits below cover
// several of them. The 300 ms idle time is the span the silence checks measure against.
constexpr LinkTimings kFast{
    .connectTimeout = 500ms, .firstRetry = 20ms, .maxRetry = 80ms, .idleTimeout = 300ms};

void connectWithAutoReconnect(LinkFixture& f, TestPeer& peer, bool on) {
    // The setting and the timings are both in place before the click starts the attempt.
    WriteSetting(keys::Root, names::AutoReconnect, on ? "yes" : "no");
    f.link->setTimings(kFast);
    f.storeAddress("127.0.0.1", peer.portText());
    f.click("Connect");
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    ASSERT_TRUE(peer.waitForClients(1));
}

} // namespace

TEST(AutoReconnect, DelaysDoubleUpToTheLimit) {
    std::vector<long long> delays;
    for (int attempt = 0; attempt < 8; ++attempt)
        delays.push_back(reconnectDelay(attempt, 1000ms, 30000ms).count());
    EXPECT_EQ(delays, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(reconnectDelay(1000, 1000ms, 30000ms), 30000ms);
    const LinkTimings defaults;
    EXPECT_EQ(defaults.connectTimeout, 10000ms);
    EXPECT_EQ(defaults.firstRetry, 1000ms);
    EXPECT_EQ(defaults.maxRetry, 30000ms);
    EXPECT_EQ(defaults.idleTimeout, 10000ms);
}

TEST(AutoReconnect, LostConnectionIsRetriedQuietlyUntilThePeerIsBack) {
    LinkFixture f;
    TestPeer peer;
    f.enableAll();
    connectWithAutoReconnect(f, peer, true);
    peer.send(frameBytes({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}));
    ASSERT_TRUE(waitFor([&] { return f.edit(4) == "3000"; }));

    // The device goes away entirely: the retries are refused without any message.
    const quint16 port = peer.port();
    peer.server.close();
    peer.client()->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return f.state() == "Trying to connect.."; }));
    // Losing the link resets the read-outs to "0,0" while the retries run.
    EXPECT_EQ(f.channel(1).digital->text(), "0,0");
    QTest::qWait(250); // several refused retries
    EXPECT_EQ(f.state(), "Trying to connect..");
    EXPECT_TRUE(f.env.ui.shown.empty());

    // Back on the same port: the next retry connects.
    ASSERT_TRUE(peer.server.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    EXPECT_TRUE(f.ledLit());
    EXPECT_TRUE(peer.waitForClients(2));
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(AutoReconnect, SilentLinkCountsAsLostAndIsReconnected) {
    LinkFixture f;
    TestPeer peer;
    connectWithAutoReconnect(f, peer, true);
    LinkTimings timings = kFast;
    timings.idleTimeout = 2000ms;
    f.link->setTimings(timings);
    // Bytes every 100 ms keep the link alive past the idle time (which leaves a loaded machine
    // twenty times the pace to send them).
    QElapsedTimer sending;
    sending.start();
    while (sending.elapsed() < 2500) {
        QTest::qWait(100);
        peer.send(frameBytes({}));
    }
    EXPECT_EQ(peer.clients.size(), 1);
    EXPECT_EQ(f.state(), "Connected");
    // Then silence: the link is dropped and a new connection made.
    ASSERT_TRUE(peer.waitForClients(2));
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(AutoReconnect, OffNeverConnectsByItselfNorWatchesSilence) {
    LinkFixture f;
    TestPeer peer;
    connectWithAutoReconnect(f, peer, false);
    QTest::qWait(400); // longer than the idle time
    EXPECT_EQ(f.state(), "Connected");
    // With the setting off, a peer that closes leaves the link DisConnected, and no further client
    // arrives.
    peer.client()->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return f.state() == "DisConnected"; }));
    QTest::qWait(150); // longer than any retry delay
    EXPECT_EQ(peer.clients.size(), 1);
    EXPECT_EQ(f.state(), "DisConnected");
}

TEST(AutoReconnect, UntickingOrClickingStopsTheRetries) {
    for (const bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click" : "untick");
        LinkFixture f;
        TestPeer peer;
        connectWithAutoReconnect(f, peer, true);
        peer.server.close();
        peer.client()->disconnectFromHost();
        ASSERT_TRUE(waitFor([&] { return f.state() == "Trying to connect.."; }));
        // Both the Connect click and unticking the AutoReconnect box act at once. State, LED and
        // socket are checked with no wait, then again after 150 ms, which is longer than the 80 ms
        // maximum delay.
        if (byClick)
            f.click("Connect");
        else
            f.find<QCheckBox>("AutoReconnect")->click();
        EXPECT_EQ(f.state(), "DisConnected");
        EXPECT_FALSE(f.ledLit());
        EXPECT_FALSE(f.link->socket().isActive());
        QTest::qWait(150);
        EXPECT_EQ(f.state(), "DisConnected");
        EXPECT_TRUE(f.env.ui.shown.empty());
    }
}

TEST(AutoReconnect, ErrorOnAnEstablishedLinkIsRetriedQuietly) {
    LinkFixture f;
    TestPeer peer;
    connectWithAutoReconnect(f, peer, true);
    // With the setting on, the handler clears the code to 0, so nothing is reported, and the link
    // goes straight back to trying.
    int code = wsa::ConnectionReset;
    f.link->wifiError(code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(f.state(), "Trying to connect..");
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    EXPECT_TRUE(peer.waitForClients(2));
    EXPECT_TRUE(f.env.ui.shown.empty());
}

// Retries apply only to a link that had connected. A refused first attempt shows the single
// failure message and stays DisConnected.
TEST(AutoReconnect, AFailedFirstAttemptIsNotRetried) {
    LinkFixture f;
    WriteSetting(keys::Root, names::AutoReconnect, "yes");
    f.link->setTimings(kFast);
    f.storeAddress("127.0.0.1", QString::number(closedPort()));
    f.click("Connect");
    ASSERT_TRUE(waitFor([&] { return !f.env.ui.shown.empty(); }));
    EXPECT_EQ(f.messages(ScriptedInteraction::Kind::Information), QStringList{"Failed to join network !"});
    QTest::qWait(150);
    EXPECT_EQ(f.state(), "DisConnected");
    EXPECT_EQ(f.env.ui.shown.size(), 1u);
}
