/*
 * Tests the link controller's Connect button, WriteIP and error reporting through the fixture's
 * window, as well as ClientSocket on its own and the mapping from Qt socket errors to Winsock
 * numbers. Each case clicks buttons by object name and waits on the state text. It then checks the
 * messages the fixture collected in f.env.ui.shown, by kind: Information for the failure message,
 * ErrorReport for socket error codes. TestPeer answers as a local server, SilentListener lets an
 * attempt time out, and closedPort refuses, so every failure kind arises without a network.
 */
#include "LinkFixture.h"
#include "WorkedValues.h"
#include "widgets/Readout.h"

#include "channels/ChannelCount.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;
using namespace std::chrono_literals;
using Kind = ScriptedInteraction::Kind;

namespace {

// The one Information message shown for a failed attempt or for a failure on an open link.
const QString kFailed = QStringLiteral("Failed to join network !");

// Connects the fixture's link to the peer through the user's click.
void connectTo(LinkFixture& f, TestPeer& peer, int expectedClients = 1) {
    f.storeAddress("127.0.0.1", peer.portText());
    f.click("Connect");
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    ASSERT_TRUE(peer.waitForClients(expectedClients));
}

// Only fills the two edits; nothing is stored or applied until the WriteIP click.
void typeAddress(LinkFixture& f, const QString& host, const QString& port) {
    f.find<QLineEdit>("IpEdit")->setText(host);
    f.find<QLineEdit>("PortEdit")->setText(port);
}

} // namespace

TEST(Connection, ClickConnectsAndAClickDuringTheAttemptChangesNothing) {
    LinkFixture f;
    TestPeer peer;
    f.storeAddress("127.0.0.1", peer.portText());
    f.click("Connect");
    // State and LED change inside the click, before any connection exists. A second click while
    // trying changes nothing, and 20 ms after connecting the peer still has exactly one client.
    EXPECT_EQ(f.state(), "Trying to connect..");
    EXPECT_TRUE(f.ledLit());
    f.click("Connect");
    EXPECT_EQ(f.state(), "Trying to connect..");
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    EXPECT_TRUE(f.ledLit());
    EXPECT_TRUE(f.link->socket().isConnected());
    ASSERT_TRUE(peer.waitForClients(1));
    QTest::qWait(20);
    EXPECT_EQ(peer.clients.size(), 1);
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(Connection, RefusedOrTimedOutAttemptShowsOneMessageAndReturnsToDisConnected) {
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    // A closed port fails by refusal, and the silent listener fails at the 300 ms connect timeout.
    // Either way, only the Information message appears and the LED goes out.
    const quint16 ports[] = {closedPort(), silent.port()};
    for (const quint16 port : ports) {
        SCOPED_TRACE(port);
        LinkFixture f;
        f.link->setTimings({.connectTimeout = 300ms});
        f.storeAddress("127.0.0.1", QString::number(port));
        f.click("Connect");
        EXPECT_TRUE(f.ledLit());
        ASSERT_TRUE(waitFor([&] { return !f.env.ui.shown.empty(); }));
        EXPECT_EQ(f.messages(Kind::Information), QStringList{kFailed});
        EXPECT_TRUE(f.messages(Kind::ErrorReport).isEmpty()); // 10060 and 10061 are cleared
        EXPECT_EQ(f.state(), "DisConnected");
        EXPECT_FALSE(f.ledLit());
        EXPECT_FALSE(f.link->socket().isActive());

        // The next click starts a new attempt.
        f.click("Connect");
        EXPECT_EQ(f.state(), "Trying to connect..");
        // The second attempt adds a second message, which is how the test knows it has ended.
        ASSERT_TRUE(waitFor([&] { return f.env.ui.shown.size() == 2; }));
        EXPECT_EQ(f.state(), "DisConnected");
    }
}

TEST(Connection, OtherErrorsShowTheMessageAndReportTheCodeOnce) {
    struct Case {
        QString host;
        QString port;
        QString report;
    };
    const Case cases[] = {
        {"", "2000", "Socket error 11001: Host not found."},
        {"127.0.0.1", "0", "Socket error 10049: Cannot assign requested address."},
        {"0.0.0.0", "2000", "Socket error 10049: Cannot assign requested address."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + ":" + c.port.toStdString());
        LinkFixture f;
        f.storeAddress(c.host, c.port);
        f.click("Connect");
        EXPECT_EQ(f.state(), "Trying to connect..");
        ASSERT_TRUE(waitFor([&] { return f.env.ui.shown.size() >= 2; }));
        QTest::qWait(20);
        EXPECT_EQ(f.messages(Kind::Information), QStringList{kFailed});
        EXPECT_EQ(f.messages(Kind::ErrorReport), QStringList{c.report});
        EXPECT_EQ(f.state(), "DisConnected");
        EXPECT_FALSE(f.ledLit());
    }
}

TEST(Connection, UserDisconnectResetsMetersAndReadOutsButKeepsLabelsAndBase) {
    LinkFixture f;
    TestPeer peer;
    f.enableAll();
    // setRange(3, 5, 100) makes channel 3's meter return to 5 instead of 0 on the reset below.
    f.model.setRange(3, 5, 100);
    WriteSetting(keys::Names, meterNameName(1), "Sun");
    connectTo(f, peer);
    peer.send(frameBytes({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}));
    ASSERT_TRUE(waitFor([&] { return f.edit(4) == "3000"; }));
    const QString label = f.channel(1).valueLabel->text();
    const long double base = f.record(1).base;
    ASSERT_TRUE(label.startsWith("Sun = "));
    ASSERT_NE(f.channel(1).meter->position(), 0);

    // The spy on the peer's socket, armed before the click, confirms that the program really
    // closed its end of the link.
    QSignalSpy peerGone(peer.client(), &QTcpSocket::disconnected);
    f.click("Connect");
    EXPECT_EQ(f.state(), "DisConnected");
    EXPECT_FALSE(f.ledLit());
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(f.channel(n).meter->position(), n == 3 ? 5 : 0) << n;
        EXPECT_EQ(f.channel(n).digital->text(), "0,0") << n;
    }
    EXPECT_EQ(f.channel(1).valueLabel->text(), label);
    EXPECT_EQ(f.record(1).base, base);
    EXPECT_FALSE(f.link->socket().isActive());
    EXPECT_TRUE(peerGone.wait(5000));
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(Connection, PeerClosingResetsLikeTheUserAndTheNextClickConnectsAgain) {
    LinkFixture f;
    TestPeer peer;
    f.enableAll();
    connectTo(f, peer);
    peer.send(frameBytes({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}));
    ASSERT_TRUE(waitFor([&] { return f.edit(4) == "3000"; }));

    // A close from the peer side resets meters and read-outs just as the user's click does, with
    // no message.
    peer.client()->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return f.state() == "DisConnected"; }));
    EXPECT_FALSE(f.ledLit());
    for (int n = 1; n <= kChannelCount; ++n) {
        EXPECT_EQ(f.channel(n).meter->position(), 0) << n;
        EXPECT_EQ(f.channel(n).digital->text(), "0,0") << n;
    }
    EXPECT_TRUE(f.env.ui.shown.empty());

    f.click("Connect");
    EXPECT_EQ(f.state(), "Trying to connect..");
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    EXPECT_TRUE(peer.waitForClients(2));
}

TEST(Connection, ErrorOnAnEstablishedLinkKeepsTheReadingsAndEndsTheConnection) {
    LinkFixture f;
    TestPeer peer;
    f.enableAll();
    connectTo(f, peer);
    peer.send(frameBytes({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}));
    ASSERT_TRUE(waitFor([&] { return f.edit(4) == "3000"; }));
    const QString readOut = f.channel(1).digital->text();
    const int position = f.channel(1).meter->position();

    int code = wsa::ConnectionReset; // a failed receive
    f.link->wifiError(code);
    EXPECT_EQ(code, wsa::ConnectionReset); // left for the socket layer to report
    EXPECT_EQ(f.messages(Kind::Information), QStringList{kFailed});
    EXPECT_EQ(f.state(), "DisConnected");
    EXPECT_FALSE(f.ledLit());
    EXPECT_FALSE(f.link->socket().isActive());
    // Unlike a disconnect, this failure leaves channel 1's read-out and meter at their last
    // values.
    EXPECT_EQ(f.channel(1).digital->text(), readOut);
    EXPECT_EQ(f.channel(1).meter->position(), position);
}

TEST(Connection, WriteIpWhileDisconnectedIsUsedByTheNextClick) {
    LinkFixture f;
    TestPeer first;
    TestPeer second;
    // The edits hold the second peer's port while the stored address still points at the first
    // one. WriteIP stores the edits, and the next Connect uses them.
    f.storeAddress("127.0.0.1", first.portText());
    typeAddress(f, "127.0.0.1", second.portText());
    f.click("WriteIP");
    EXPECT_EQ(f.env.stored(keys::Root, names::InterfaceIp), "127.0.0.1");
    EXPECT_EQ(f.env.stored(keys::Root, names::Port), second.portText());
    f.click("Connect");
    ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
    EXPECT_TRUE(second.waitForClients(1));
    EXPECT_TRUE(first.clients.isEmpty());
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(Connection, WriteIpDuringAnAttemptIsAccepted) {
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    LinkFixture f;
    f.storeAddress("127.0.0.1", QString::number(silent.port()));
    f.click("Connect");
    // During an attempt, the new host and port reach the socket without complaint, and the attempt
    // carries on.
    typeAddress(f, "127.0.0.2", "2001");
    f.click("WriteIP");
    EXPECT_TRUE(f.env.ui.shown.empty());
    EXPECT_EQ(f.link->socket().host(), "127.0.0.2");
    EXPECT_EQ(f.link->socket().port(), 2001);
    EXPECT_EQ(f.state(), "Trying to connect..");
}

TEST(Connection, WriteIpWhileConnectedStoresButRefusesAChange) {
    struct Case {
        QString host;
        bool newPort;
        QString expectedHost;
        bool refused;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1", true},   // changed port: refused at the port
        {"127.0.0.9", true, "127.0.0.1", true},   // changed host: refused at the host, port not tried
        {"LOCALHOST", false, "localhost", false}, // same host in other case, same port: accepted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        LinkFixture f;
        TestPeer peer;
        // The LOCALHOST case connects as "localhost", so the typed host differs only in case.
        const QString connectHost = c.host == "LOCALHOST" ? "localhost" : "127.0.0.1";
        f.storeAddress(connectHost, peer.portText());
        f.click("Connect");
        ASSERT_TRUE(waitFor([&] { return f.state() == "Connected"; }));
        const QString port =
            c.newPort ? QString::number(peer.port() == 65535 ? 1 : peer.port() + 1) : peer.portText();
        typeAddress(f, c.host, port);
        f.click("WriteIP");
        // Both edits are stored whatever the socket accepts. A refused change leaves the socket's
        // host and port as they were, and the single report shows that the host is checked before
        // the port.
        EXPECT_EQ(f.env.stored(keys::Root, names::InterfaceIp), c.host);
        EXPECT_EQ(f.env.stored(keys::Root, names::Port), port);
        EXPECT_EQ(f.link->socket().host(), c.refused ? c.expectedHost : connectHost);
        EXPECT_EQ(f.link->socket().port(), peer.port());
        EXPECT_EQ(f.messages(Kind::ErrorReport),
                  c.refused ? QStringList{"Can't change value while socket is active."} : QStringList{});
        EXPECT_EQ(f.state(), "Connected");
        EXPECT_TRUE(f.link->socket().isConnected());
    }
}

// The host is applied before the port fails to parse, so the socket ends with the new host and the
// old port 2000.
TEST(Connection, WriteIpWithLettersStoresBothAndAppliesTheHostFirst) {
    LinkFixture f;
    f.storeAddress("127.0.0.1", "2000");
    typeAddress(f, "127.0.0.5", "abc");
    f.click("WriteIP");
    EXPECT_EQ(f.env.stored(keys::Root, names::InterfaceIp), "127.0.0.5");
    EXPECT_EQ(f.env.stored(keys::Root, names::Port), "abc");
    EXPECT_EQ(f.link->socket().host(), "127.0.0.5");
    EXPECT_EQ(f.link->socket().port(), 2000);
    EXPECT_EQ(f.messages(Kind::ErrorReport), QStringList{"'abc' is not a valid integer value."});
}

TEST(ClientSocket, SendsOnlyWhileConnectedAndRefusesChangesOnlyThen) {
    test::TestEnv env;
    TestPeer peer;
    ClientSocket socket;
    // While not connected, sendText does nothing and shows nothing.
    socket.sendText("CMD0000\r"); // not connected: nothing, no error
    socket.setHost("127.0.0.1");
    socket.setPort(peer.port());
    QSignalSpy connected(&socket, &ClientSocket::connected);
    socket.activate();
    EXPECT_TRUE(socket.isActive());
    EXPECT_FALSE(socket.isConnected());
    // Setting the same port during the attempt is accepted.
    socket.setPort(peer.port()); // unchanged: fine during the attempt too
    ASSERT_TRUE(connected.wait(5000));
    ASSERT_TRUE(peer.waitForClients(1));

    socket.sendText("CMD1010\r");
    ASSERT_TRUE(waitFor([&] { return peer.client()->bytesAvailable() >= 8; }));
    EXPECT_EQ(peer.client()->readAll(), "CMD1010\r");

    // Once connected, a different port or host throws VoraError, while setting the current host
    // again does not.
    EXPECT_THROW(socket.setPort(peer.port() + 1), VoraError);
    EXPECT_THROW(socket.setHost("127.0.0.2"), VoraError);
    socket.setHost("127.0.0.1");

    QSignalSpy disconnected(&socket, &ClientSocket::disconnected);
    // deactivate() emits disconnected itself, once. A second call on an inactive socket emits
    // nothing, and afterwards changes are accepted again.
    socket.deactivate();
    EXPECT_EQ(disconnected.count(), 1); // raised by the close itself
    EXPECT_FALSE(socket.isActive());
    socket.deactivate();
    EXPECT_EQ(disconnected.count(), 1);
    socket.sendText("CMD0000\r");
    socket.setPort(1); // accepted again
    EXPECT_EQ(socket.port(), 1);
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST(ClientSocket, ErrorCodeLeftStandingIsReportedOnceAndAClearedOneNot) {
    test::TestEnv env;
    // The first socket's handler leaves the code standing and the second clears it, so only the
    // first produces an ErrorReport.
    for (const bool clear : {false, true}) {
        ClientSocket socket;
        socket.setHost("127.0.0.1");
        socket.setPort(closedPort());
        int seen = 0;
        QObject::connect(&socket, &ClientSocket::errorOccurred, [&](int& code) {
            seen = code;
            if (clear)
                code = 0;
        });
        socket.activate();
        // errorOccurred comes from the event loop after activate() returns. Its int& argument lets
        // the handler clear the code before it is reported.
        EXPECT_EQ(seen, 0); // never raised inside activate()
        ASSERT_TRUE(waitFor([&] { return seen != 0; }));
        EXPECT_EQ(seen, wsa::ConnectionRefused);
        EXPECT_FALSE(socket.isActive());
    }
    EXPECT_EQ(env.ui.texts(Kind::ErrorReport), QStringList{"Socket error 10061: Connection refused."});
}

TEST(ClientSocket, QtErrorsMapToWinsockNumbers) {
    using E = QAbstractSocket::SocketError;
    // These are the numbers the reports above quote, such as 10061 in "Socket error 10061:
    // Connection refused.".
    const std::pair<E, int> cases[] = {
        {E::ConnectionRefusedError, 10061},
        {E::SocketTimeoutError, 10060},
        {E::RemoteHostClosedError, 10054},
        {E::HostNotFoundError, 11001},
        {E::NetworkError, 10051},
        {E::SocketAccessError, 10013},
        {E::SocketResourceError, 10055},
        {E::AddressInUseError, 10048},
        {E::SocketAddressNotAvailableError, 10049},
        {E::UnsupportedSocketOperationError, 10045},
        {E::UnknownSocketError, 10022},
    };
    for (const auto& [error, code] : cases)
        EXPECT_EQ(winsockErrorCode(error), code) << int(error);
}
