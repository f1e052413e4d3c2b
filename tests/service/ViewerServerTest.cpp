/*
 * Exercises ViewerServer, which relays the device's byte stream to TCP viewers in whole frames, 18
 * bytes in these tests. The frames from ViewerPeers carry their own number, so comparing bytes
 * with numberedFrames() proves both order and alignment. The fixture starts the server on a
 * system-chosen port and records every event line through a QSignalSpy, which logged() searches.
 * Viewers are ViewerPeer sockets that keep everything they read, or a raw Staller socket that
 * never reads.
 */
#include "service/ViewerServer.h"
#include "service/ViewerPeers.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace vora;

namespace {

// A viewer that connects and never reads, with a small receive buffer.
struct Staller {
    // A raw socket is used so its receive buffer can be shrunk to 4096 bytes before connecting.
    // Once it stops reading, the server's unsent bytes pile up after little data.
    explicit Staller(quint16 port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // connected records whether the blocking connect succeeded, and the test asserts it before
        // relying on the viewer.
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Staller() { ::close(fd); }
    int fd;
    bool connected;
};

class ViewerServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose, and tests read it back with server.port(). maxViewers
    // defaults to the same 8 as ViewerOptions.
    void start(int maxViewers = 8) {
        ViewerOptions o;
        o.port = 0;
        o.maxViewers = maxViewers;
        QString error;
        ASSERT_TRUE(server.listen(o, error)) << error.toStdString();
    }
    // Polls for up to 10 s while processing events, since accepting and dropping viewers happen in
    // the event loop.
    bool waitForViewers(int n) {
        return QTest::qWaitFor([&] { return server.viewerCount() == n; }, 10000);
    }
    // The first signal argument is the event line, and a substring match is enough for the checks.
    bool logged(const QString& part) const {
        for (const auto& args : events)
            if (args.at(0).toString().contains(part))
                return true;
        return false;
    }

    ViewerServer server;
    // Members start in declaration order, so server exists before the spy attaches to its event
    // signal.
    QSignalSpy events{&server, &ViewerServer::event};
};

} // namespace

TEST_F(ViewerServerTest, ListensOnLoopbackByDefault) {
    // The defaults: loopback on port 2001, 8 viewers, and 64 KiB of unsent bytes per viewer.
    EXPECT_EQ(ViewerOptions{}.address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(ViewerOptions{}.port, 2001);
    EXPECT_EQ(ViewerOptions{}.maxViewers, 8);
    EXPECT_EQ(ViewerOptions{}.maxUnsent, 64 * 1024);
}

TEST_F(ViewerServerTest, EveryViewerGetsWholeFramesInOrderFromAFrameBoundary) {
    start();
    test::ViewerPeer a(server.port()), b(server.port());
    ASSERT_TRUE(waitForViewers(2));

    // The device's bytes arrive cut anywhere.
    const QByteArray stream = test::numberedFrames(0, 40);
    // Cuts run 1, 6, 11, 16, 21, 26, 8, 13 and so on (cut % 23 + 5), so chunk edges fall at many
    // offsets inside frames. The last chunk is clipped to the bytes left.
    for (qsizetype at = 0, cut = 1; at < stream.size(); at += cut, cut = cut % 23 + 5)
        server.deviceBytes(QByteArrayView(stream).sliced(at, std::min(cut, stream.size() - at)));
    // Half of frame 40 is waiting when the third viewer comes: it starts with frame 40 whole.
    server.deviceBytes(test::numberedFrame(40).first(7));
    test::ViewerPeer c(server.port());
    ASSERT_TRUE(waitForViewers(3));
    // The rest of frame 40 and all of frame 41 follow after c joined, so c must receive frame 40
    // whole, even though its first 7 bytes were fed before c existed.
    server.deviceBytes(test::numberedFrame(40).sliced(7));
    server.deviceBytes(test::numberedFrame(41));

    const QByteArray all = test::numberedFrames(0, 42);
    // c needs only 36 bytes, frames 40 and 41, while a and b need all 42 frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.got.size() >= all.size() && c.got.size() >= 36; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.got.size() >= all.size(); }, 10000));
    EXPECT_EQ(a.got, all);
    EXPECT_EQ(b.got, all);
    EXPECT_EQ(c.got, test::numberedFrames(40, 2));
    // framesSent counts frames relayed, 42, not one per viewer.
    EXPECT_EQ(server.framesSent(), 42u);

    // After a reconnection of the device its half frame is forgotten.
    server.deviceBytes(test::numberedFrame(42).first(5));
    // deviceReset() drops the 5 buffered bytes of frame 42, so frame 43 is cut from the start and
    // no viewer sees part of 42.
    server.deviceReset();
    server.deviceBytes(test::numberedFrame(43));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.got.size() >= all.size() + 18; }, 10000));
    // a's new bytes are exactly frame 43.
    EXPECT_EQ(a.got.sliced(all.size()), test::numberedFrame(43));
}

TEST_F(ViewerServerTest, AStalledViewerIsDroppedAndTheOthersGetEverything) {
    start();
    test::ViewerPeer good(server.port());
    Staller stalled(server.port());
    ASSERT_TRUE(stalled.connected);
    ASSERT_TRUE(waitForViewers(2));

    // Feed a frame burst at a time until the stalled viewer is gone (a cap keeps a fault from
    // running forever); the reading viewer must not lose a byte.
    QByteArray sent;
    int n = 0;
    // The 32 MiB cap ends the loop even if the stalled viewer is never dropped. Each burst is 100
    // × 18 = 1800 bytes.
    while (server.viewerCount() == 2 && sent.size() < 32 * 1024 * 1024) {
        const QByteArray burst = test::numberedFrames(n, 100);
        n += 100;
        sent += burst;
        server.deviceBytes(burst);
        // Letting the event loop run between bursts gives sockets time to write, so the server can
        // see one viewer's backlog grow while the other drains.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // Only the reading viewer remains, and the drop was logged.
    EXPECT_EQ(server.viewerCount(), 1);
    EXPECT_TRUE(logged(QStringLiteral("stopped reading"))) << "no drop was logged";
    // Dropping happens once the unsent bytes pass the limit, not much later.
    EXPECT_LT(sent.size(), 2 * 1024 * 1024);
    std::cerr << "dropped after " << sent.size() << " bytes\n";
    ASSERT_TRUE(QTest::qWaitFor([&] { return good.got.size() >= sent.size(); }, 20000));
    // The good viewer's bytes equal everything fed, in order, so dropping the other lost nothing
    // for it.
    EXPECT_EQ(good.got, sent);
}

TEST_F(ViewerServerTest, RefusesViewersBeyondTheLimit) {
    // A limit of one viewer makes the second connection the refused one.
    start(1);
    test::ViewerPeer first(server.port());
    ASSERT_TRUE(waitForViewers(1));
    test::ViewerPeer second(server.port());
    // The refused socket is closed by the server, and the refusal is logged with the current
    // count.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }, 10000));
    EXPECT_TRUE(logged(QStringLiteral("refused: already 1 viewers")));
    EXPECT_EQ(server.viewerCount(), 1);
    server.deviceBytes(test::numberedFrame(1));
    // The first viewer still gets frames after the refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.got.size() == 18; }, 10000));
}

TEST_F(ViewerServerTest, RelayLinesFromViewersAreDiscardedAndCounted) {
    start();
    auto viewer = std::make_unique<test::ViewerPeer>(server.port());
    ASSERT_TRUE(waitForViewers(1));
    // Two 8-byte lines ending in a carriage return make 16 bytes, all counted and none relayed to
    // the device or other viewers.
    viewer->socket.write("CMD1010\rCMD0000\r");
    // The count is waited for, because the viewer's bytes arrive through the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.bytesDiscarded() == 16; }, 10000));
    server.deviceBytes(test::numberedFrame(7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->got == test::numberedFrame(7); }, 10000));
    viewer->socket.disconnectFromHost();
    ASSERT_TRUE(waitForViewers(0));
    // The leaving line reports what the viewer sent and how many line ends it held.
    EXPECT_TRUE(logged(QStringLiteral("it sent 16 bytes (2 line ends), discarded")));
    // One line per event: joining and leaving, nothing per frame.
    EXPECT_EQ(events.size(), 2);
}

// A second server on the first one's port must fail. The error text starts with the address and
// the port number.
TEST_F(ViewerServerTest, ReportsAPortInUse) {
    start();
    ViewerServer other;
    ViewerOptions o;
    o.port = server.port();
    QString error;
    EXPECT_FALSE(other.listen(o, error));
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Cannot listen for viewers on 127.0.0.1 port %1").arg(o.port)))
        << error.toStdString();
}
