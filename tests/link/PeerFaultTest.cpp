/*
 * Tests how the link controller copes when the device misbehaves at the socket level, using
 * RawPeer for what a Qt peer cannot do. The first test floods relay lines at a peer that never
 * reads. It checks that at most one line waits in the program and that what finally arrives is
 * made only of whole lines. The second test compares an orderly close, a reset, and a reset under
 * automatic reconnect by the messages shown, the first state, the readingsLost signal and channel
 * 1's read-out. connectRaw is the shared setup: store the address, click Connect, wait for
 * "Connected", then take the connection on the peer's side.
 */
#include "LinkFixture.h"
#include "RawPeer.h"
#include "support/Waiting.h"

#include "widgets/AnalogMeter.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;
using Kind = ScriptedInteraction::Kind;

namespace {

bool connectRaw(LinkFixture& f, RawPeer& peer) {
    f.storeAddress("127.0.0.1", QString::number(peer.port()));
    f.click("Connect");
    // The kernel completes the handshake against the listening socket on its own, so the
    // controller can report Connected before accept runs; accept then picks up that queued
    // connection.
    return waitFor([&] { return f.state() == "Connected"; }) && peer.accept();
}

} // namespace

TEST(PeerFault, RelayLinesToAPeerThatStopsReadingAreDroppedNotQueued) {
    LinkFixture f;
    // The 4096-byte buffer is set before listening, so the accepted connection fills after only a
    // few hundred 8-byte lines.
    RawPeer peer(4096); // reads nothing, with a small receive buffer
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(connectRaw(f, peer));
    const QByteArray lines[2] = {"CMD1010\r", "CMD0101\r"};

    // Lines go out until the connection takes no more; thousands more are offered after that.
    qint64 maxWaiting = 0;
    int fullAt = -1;
    // The loop runs 20000 more iterations after the first line that had to wait, or one million if
    // none ever waits; for example, fullAt = 3000 ends the loop after i = 22999.
    for (int i = 0; i < 1'000'000 && (fullAt < 0 || i < fullAt + 20'000); ++i) {
        f.link->sendText(lines[i % 2]);
        const qint64 waiting = f.link->socket().bytesToWrite();
        maxWaiting = std::max(maxWaiting, waiting);
        // bytesToWrite above zero means the kernel's send buffer refused part of a line, so this
        // is the point where the connection is full.
        if (waiting > 0 && fullAt < 0)
            fullAt = i;
        // Events are processed every 512 lines, giving the socket a chance to flush what is
        // waiting while the loop keeps offering lines.
        if (i % 512 == 0)
            QCoreApplication::processEvents();
    }
    ASSERT_GE(fullAt, 0) << "the connection never filled up";
    // Every line is 8 bytes, so this bound means any further line offered while one waits is
    // dropped rather than appended.
    EXPECT_LE(maxWaiting, lines[0].size()); // at most one line waits in the program
    EXPECT_EQ(f.state(), "Connected");

    // The peer reads again: the next line goes out, and everything before it came in whole lines.
    QByteArray received;
    // Draining the peer frees its receive window; the loop ends once the program's own write
    // buffer is empty.
    ASSERT_TRUE(waitFor(
        [&] {
            received += peer.readAvailable();
            return f.link->socket().bytesToWrite() == 0;
        },
        test::kPatientMs));
    EXPECT_TRUE(f.link->socket().sendText("CMD1111\r"));
    // Whatever was still on its way arrives ahead of it.
    ASSERT_TRUE(waitFor(
        [&] {
            received += peer.readAvailable();
            return received.endsWith("CMD1111\r");
        },
        test::kPatientMs));
    // The last 8 bytes are the new "CMD1111\r". Everything before it must split into 8-byte slots.
    received.chop(8);
    ASSERT_EQ(received.size() % 8, 0);
    int cut = 0;
    for (qsizetype at = 0; at < received.size(); at += 8) {
        const QByteArray line = received.mid(at, 8);
        // A slot matching neither line means a line was cut; one cut line would also shift every
        // later slot out of line.
        cut += line != lines[0] && line != lines[1];
    }
    EXPECT_EQ(cut, 0);
    EXPECT_TRUE(f.env.ui.shown.empty());
}

TEST(PeerFault, AResetByTheDeviceIsAFailedReceiveAndAnOrderlyCloseIsNot) {
    using State = LinkController::State;
    // information and reports are the expected texts of each message kind. readingsKept means the
    // read-out survives and readingsLost is not emitted.
    struct Case {
        const char* what;
        bool reset;
        bool autoReconnect;
        QStringList information;
        QStringList reports;
        bool readingsKept;
    };
    const QString failed = QStringLiteral("Failed to join network !");
    const Case cases[] = {
        {"closed (FIN)", false, false, {}, {}, false},
        {"reset (RST)", true, false, {failed}, {"Socket error 10054: Connection reset by peer."}, true},
        {"reset while reconnecting automatically", true, true, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFixture f;
        f.enableAll();
        RawPeer peer;
        ASSERT_TRUE(peer.ok());
        f.link->setAutoReconnect(c.autoReconnect);
        ASSERT_TRUE(connectRaw(f, peer));
        QSignalSpy states(f.link, &LinkController::stateChanged);
        QSignalSpy lost(f.link, &LinkController::readingsLost);
        // The frame is written from the peer's own thread, and the wait on Edit4 confirms it was
        // decoded before the connection is ended.
        peer.sendInBackground(frameBytes({3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}));
        ASSERT_TRUE(waitFor([&] { return f.edit(4) == "3000"; }));
        const QString readOut = f.channel(1).digital->text();

        if (c.reset)
            peer.reset();
        else
            peer.close();
        ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); }));
        // A short wait after the first state change lets any message that follows it be recorded
        // too.
        QTest::qWait(20);
        EXPECT_EQ(f.messages(Kind::Information), c.information);
        EXPECT_EQ(f.messages(Kind::ErrorReport), c.reports);
        EXPECT_EQ(states.first().first().value<State>(),
                  c.autoReconnect ? State::WaitingToReconnect : State::Disconnected);
        EXPECT_EQ(lost.count(), c.readingsKept ? 0 : 1);
        // When readings are lost, channel 1 shows "0,0" instead of the value the frame gave it.
        EXPECT_EQ(f.channel(1).digital->text(), c.readingsKept ? readOut : QStringLiteral("0,0"));
        if (!c.autoReconnect) {
            EXPECT_FALSE(f.link->socket().isActive());
        }
        f.link->setAutoReconnect(false);
    }
}
