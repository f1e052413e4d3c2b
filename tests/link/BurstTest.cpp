#include "LinkFixture.h"
#include "RawPeer.h"

#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/Sanitizers.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <time.h>

using namespace vora;
using namespace vora::test;
using namespace std::chrono_literals;

namespace {

// Frame n carries n in its first two words and n's low bits in the others.
QByteArray numberedFrames(int count) {
    QByteArray bytes;
    bytes.reserve(qsizetype{count} * kFrameSize);
    for (int n = 0; n < count; ++n) {
        FrameWords w{};
        w.fill(static_cast<quint16>(n & 0xFFF));
        w[0] = static_cast<quint16>(n & 0xFFFF);
        w[1] = static_cast<quint16>(n >> 16);
        bytes += frameBytes(w);
    }
    return bytes;
}

QByteArray randomBytes(qsizetype size) {
    std::mt19937 random(20261213);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::chrono::nanoseconds threadCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// The link of the fixture connected to a raw peer, the program's socket accepted.
bool connectRaw(LinkFixture& f, RawPeer& peer) {
    f.storeAddress("127.0.0.1", QString::number(peer.port()));
    f.click("Connect");
    return waitFor([&] { return f.state() == "Connected"; }) && peer.accept();
}

// What the event loop did while a burst was decoded: a 1 ms timer stands for every other event
// of the window; at each of its turns the frames decoded and the CPU time the thread spent since
// its previous turn are taken. A 1 s timer stands for the relay command line.
struct LoopWatch {
    std::size_t maxFramesBetweenTurns = 0;
    std::chrono::nanoseconds maxCpuBetweenTurns{0};
    std::vector<qint64> secondTicksMs; // when the 1 s timer fired, from the start
};

// Runs the event loop until `expected` frames were decoded and the 1 s timer fired twice.
LoopWatch watchBurst(const std::vector<FrameWords>& decoded, std::size_t expected) {
    LoopWatch watch;
    QEventLoop loop;
    QElapsedTimer clock;
    QTimer turn;
    turn.setTimerType(Qt::PreciseTimer);
    turn.setInterval(1);
    QTimer second;
    second.setTimerType(Qt::PreciseTimer);
    second.setInterval(1000);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::size_t framesBefore = decoded.size();
    std::chrono::nanoseconds cpuBefore = threadCpuTime();
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const std::chrono::nanoseconds cpu = threadCpuTime();
        watch.maxFramesBetweenTurns = std::max(watch.maxFramesBetweenTurns, decoded.size() - framesBefore);
        watch.maxCpuBetweenTurns = std::max(watch.maxCpuBetweenTurns, cpu - cpuBefore);
        framesBefore = decoded.size();
        cpuBefore = cpu;
        if (decoded.size() >= expected && watch.secondTicksMs.size() >= 2)
            loop.quit();
    });
    QObject::connect(&second, &QTimer::timeout, [&] { watch.secondTicksMs.push_back(clock.elapsed()); });
    clock.start();
    turn.start();
    second.start();
    deadline.start(120s);
    loop.exec();
    return watch;
}

} // namespace

TEST(Burst, EveryFrameDecodedInOrderWhileTheWindowKeepsItsTurns) {
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"100,000 frames at once", numberedFrames(100000)},
        {"1 MiB of random bytes", randomBytes(1 << 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkFixture f;
        f.enableAll();
        for (int n = 1; n <= kChannelCount; ++n)
            WriteSetting(keys::Names, meterNameName(n), QStringLiteral("Ch%1").arg(n));
        std::vector<FrameWords> expected;
        for (qsizetype at = 0; at + kFrameSize <= c.bytes.size(); at += kFrameSize)
            expected.push_back(frameWords(QByteArrayView(c.bytes).sliced(at, kFrameSize)));
        std::vector<FrameWords> decoded;
        decoded.reserve(expected.size());
        QObject::connect(f.link, &LinkController::frameReceived,
                         [&](const FrameWords& w) { decoded.push_back(w); });

        RawPeer peer;
        ASSERT_TRUE(peer.ok());
        ASSERT_TRUE(connectRaw(f, peer));
        // As much of the burst as the connection holds waits there before the program reads.
        peer.sendInBackground(c.bytes);
        for (int i = 0; i < 100 && !peer.sent(); ++i)
            std::this_thread::sleep_for(10ms);

        const LoopWatch watch = watchBurst(decoded, expected.size());
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_TRUE(decoded == expected);
        // A bounded batch between turns, whatever arrived at once (the structural check), and
        // far less than 100 ms of work (CPU time of this thread, whatever else the machine runs).
        // On a loaded machine one pass of the event loop can serve a few queued batches before
        // it reaches the timer, so the bound is a few batches: a constant, not the burst's size.
        EXPECT_LE(watch.maxFramesBetweenTurns, std::size_t{4 * LinkController::kFrameBatch});
        EXPECT_LT(watch.maxCpuBetweenTurns, test::kSlowdown * 100ms);
        // The 1 s timer kept its second, with a wide margin for a loaded machine.
        ASSERT_GE(watch.secondTicksMs.size(), 2u);
        EXPECT_LT(watch.secondTicksMs[0], 2000);
        EXPECT_LT(watch.secondTicksMs[1] - watch.secondTicksMs[0], 2000);

        // The last frame is on screen, under the stored name.
        const QString text = decodeChannel(1, expected.back(), f.record(1).unitIndex, u',').text;
        EXPECT_EQ(f.channel(1).digital->text(), text);
        EXPECT_EQ(f.channel(1).valueLabel->text(), "Ch1 = " + text);
        EXPECT_TRUE(f.env.ui.shown.empty());
    }
}

TEST(Burst, AFrameBurstHandedToTheReadHandlerIsDecodedInTurns) {
    LinkFixture f;
    f.channel(1).enable->setChecked(true);
    std::vector<FrameWords> decoded;
    QObject::connect(f.link, &LinkController::frameReceived,
                     [&](const FrameWords& w) { decoded.push_back(w); });
    int batches = 0;
    QObject::connect(f.link, &LinkController::frameBatchEnded, [&] { ++batches; });
    const int count = 3 * LinkController::kFrameBatch + 7;
    const QByteArray bytes = numberedFrames(count);

    f.link->wifiRead(bytes + bytes.left(5));
    EXPECT_EQ(decoded.size(), std::size_t{LinkController::kFrameBatch}); // the rest on later turns
    EXPECT_EQ(batches, 1);
    f.link->wifiRead(bytes.mid(5, kFrameSize - 5)); // completes one more frame, decoded after the rest
    ASSERT_TRUE(waitFor([&] { return decoded.size() == std::size_t(count + 1); }));
    EXPECT_EQ(batches, 4); // 512 + 512 (the second call) + 512 + 8
    for (int n = 0; n < count; ++n)
        ASSERT_EQ(decoded[n], frameWords(QByteArrayView(bytes).sliced(n * kFrameSize, kFrameSize))) << n;
    EXPECT_EQ(decoded.back(), decoded.front());
}

TEST(Burst, ANameIsReadOncePerBatchAndANewNameShowsWithTheNextBatch) {
    LinkFixture f;
    f.channel(1).enable->setChecked(true);
    WriteSetting(keys::Names, meterNameName(1), "Sun");
    QStringList labels;
    QObject::connect(f.link, &LinkController::frameReceived,
                     [&](const FrameWords&) { labels << f.channel(1).valueLabel->text(); });
    const QByteArray two = numberedFrames(2);
    // A name stored while a batch is decoded (here by the first frame's receiver) is the next
    // batch's name.
    bool renamed = false;
    QObject::connect(f.link, &LinkController::frameReceived, [&](const FrameWords&) {
        if (!renamed)
            WriteSetting(keys::Names, meterNameName(1), "Moon");
        renamed = true;
    });
    f.link->wifiRead(two);
    f.link->wifiRead(two.left(kFrameSize));
    ASSERT_EQ(labels.size(), 3);
    EXPECT_TRUE(labels[0].startsWith("Sun = ")) << labels[0].toStdString();
    EXPECT_TRUE(labels[1].startsWith("Sun = ")) << labels[1].toStdString();
    EXPECT_TRUE(labels[2].startsWith("Moon = ")) << labels[2].toStdString();
}
