/*
 * Checks that the link rebuilds frames however TCP splits the bytes: a frame split with a pause, a
 * one-byte dribble, a hundred frames in one write, and a connection closed mid-frame.
 * StreamFixture connects a LinkFixture to a TestPeer and records each change of Edit4's text as a
 * number. Since frames() writes frame n's number into every word, decoded lists which frames were
 * decoded, in order.
 */
#include "LinkFixture.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;

namespace {

// Frame n carries n in every word, so Edit4 tells which frame was decoded last.
QByteArray frames(int first, int count) {
    QByteArray bytes;
    for (int n = first; n < first + count; ++n) {
        FrameWords w{};
        w.fill(static_cast<quint16>(n));
        bytes += frameBytes(w);
    }
    return bytes;
}

std::vector<int> numbers(int first, int count) {
    std::vector<int> v;
    for (int n = first; n < first + count; ++n)
        v.push_back(n);
    return v;
}

// A connected link whose decoded frames are recorded through Edit4.
struct StreamFixture {
    StreamFixture() {
        f.channel(1).enable->setChecked(true);
        // textChanged fires only on a change. Consecutive frames carry different numbers, so each
        // decoded frame adds exactly one entry.
        QObject::connect(f.find<Readout>("Edit4"), &Readout::textChanged,
                         [this](const QString& t) { decoded.push_back(t.toInt()); });
        f.storeAddress("127.0.0.1", peer.portText());
        f.click("Connect");
        // Being connected needs both the controller's "Connected" state and the peer having
        // accepted the connection.
        connected = waitFor([&] { return f.state() == "Connected"; }) && peer.waitForClients(1);
    }
    bool waitForDecoded(std::size_t count) {
        return waitFor([&] { return decoded.size() >= count; });
    }

    LinkFixture f;
    TestPeer peer;
    std::vector<int> decoded;
    bool connected = false;
};

} // namespace

TEST(Stream, FrameSplitOverTwoWritesWithAPause) {
    StreamFixture s;
    ASSERT_TRUE(s.connected);
    const QByteArray bytes = frames(1, 3);
    s.peer.send(bytes.left(25)); // frame 1 and 7 bytes of frame 2
    ASSERT_TRUE(s.waitForDecoded(1));
    // The pause gives a decode of the incomplete frame 2 time to show up, which decoded must not
    // record.
    QTest::qWait(30);
    EXPECT_EQ(s.decoded, numbers(1, 1));
    s.peer.send(bytes.mid(25));
    ASSERT_TRUE(s.waitForDecoded(3));
    EXPECT_EQ(s.decoded, numbers(1, 3));
}

TEST(Stream, OneByteDribble) {
    StreamFixture s;
    ASSERT_TRUE(s.connected);
    const QByteArray bytes = frames(1, 4);
    for (const char byte : bytes) {
        // Each byte goes out in a write of its own, 1 ms apart, so every frame is pieced together
        // from single bytes.
        s.peer.send(QByteArray(1, byte));
        QTest::qWait(1);
    }
    ASSERT_TRUE(s.waitForDecoded(4));
    EXPECT_EQ(s.decoded, numbers(1, 4));
    FrameWords last{};
    last.fill(4);
    // Channel 1's read-out must match frame 4 decoded with unit 0 and a comma.
    EXPECT_EQ(s.f.channel(1).digital->text(), decodeChannel(1, last, 0, u',').text);
}

TEST(Stream, HundredFramesInOneWrite) {
    StreamFixture s;
    ASSERT_TRUE(s.connected);
    s.peer.send(frames(1, 100));
    ASSERT_TRUE(s.waitForDecoded(100));
    // The extra wait would reveal any frame decoded twice or out of order.
    QTest::qWait(20);
    EXPECT_EQ(s.decoded, numbers(1, 100));
}

TEST(Stream, ConnectionClosedMidFrame) {
    StreamFixture s;
    ASSERT_TRUE(s.connected);
    // Frames 1 and 2 are whole; only the first 9 bytes of frame 3 are sent before the peer
    // disconnects.
    s.peer.send(frames(1, 2) + frames(3, 1).left(9));
    s.peer.client()->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return s.f.state() == "DisConnected"; }));
    EXPECT_EQ(s.decoded, numbers(1, 2));

    // The half frame is gone: a new connection starts on a frame boundary.
    s.f.click("Connect");
    ASSERT_TRUE(waitFor([&] { return s.f.state() == "Connected"; }));
    ASSERT_TRUE(s.peer.waitForClients(2));
    s.peer.send(frames(10, 1), 1);
    ASSERT_TRUE(s.waitForDecoded(3));
    // Frame 10 follows frame 2 directly, so the 9 leftover bytes were discarded rather than joined
    // to the new connection's data.
    EXPECT_EQ(s.decoded, (std::vector<int>{1, 2, 10}));
}
