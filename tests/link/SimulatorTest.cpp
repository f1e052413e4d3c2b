/*
 * Runs the built device simulator as a child process and checks it with plain Qt sockets. The
 * tests cover frame timing, frame sources (patterns, text files and binary files), serving one
 * client at a time, command-line validation, and finally the real link controller decoding its
 * frames and sending it a command line. Simulator starts the process with "--port 0" and reads the
 * chosen port from its "listening on" line. Receiver gathers the bytes and records the elapsed
 * time at which each complete frame is counted.
 */
#include "LinkFixture.h"
#include "widgets/Readout.h"

#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;

namespace {

// Under ctest VORA_BINARY_DIR names the build folder; run by hand, the test program sits in its
// tests/ folder.
QString simulatorPath() {
    QString dir = qEnvironmentVariable("VORA_BINARY_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
    return dir + QStringLiteral("/tools/device-sim/vora-device-sim");
}

// The built simulator, started on an ephemeral port.
class Simulator {
public:
    // The output handler is connected before the start so no line is lost; each complete line is
    // stored trimmed. If the process does not start or never prints the listening line, port_
    // stays 0, which every test asserts against.
    explicit Simulator(const QStringList& args) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start(simulatorPath(), QStringList{"--port", "0"} + args);
        if (!process_.waitForStarted(5000) ||
            !waitForLine(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$")))
            return;
        static const QRegularExpression listening(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
        // Capture 1 is the port's digits, taken from the first collected line.
        port_ = static_cast<quint16>(listening.match(lines_.front()).captured(1).toUInt());
    }
    ~Simulator() {
        // The process is killed and reaped, so each test ends with no simulator still running.
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }
    const QStringList& lines() const { return lines_; }
    bool waitForLine(const QString& pattern) {
        const QRegularExpression re(pattern);
        return waitFor([&] {
            // Lines collected so far are searched, so a line that arrived before the call also
            // counts.
            return std::any_of(lines_.begin(), lines_.end(),
                               [&](const QString& l) { return re.match(l).hasMatch(); });
        });
    }

private:
    QProcess process_;
    QStringList lines_;
    quint16 port_ = 0;
};

// A plain client collecting what the simulator sends, with arrival times.
struct Receiver {
    explicit Receiver(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            bytes += socket.readAll();
            // One timestamp is pushed for each newly completed frame. A read bringing three frames
            // at once gives all three the same time, and a partial frame gets none until its last
            // byte arrives.
            while (qsizetype(arrivals.size()) < bytes.size() / kFrameSize)
                arrivals.push_back(clock.elapsed());
        });
        clock.start();
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool waitForFrames(int count, int timeoutMs = 5000) {
        return waitFor([&] { return bytes.size() >= count * kFrameSize; }, timeoutMs);
    }
    FrameWords frame(int i) const {
        // Frame i is the i-th slice of kFrameSize bytes; the caller must have waited for at least
        // i + 1 frames.
        return frameWords(QByteArrayView(bytes).sliced(i * kFrameSize, kFrameSize));
    }

    QTcpSocket socket;
    QByteArray bytes;
    std::vector<qint64> arrivals;
    QElapsedTimer clock;
};

} // namespace

TEST(Simulator, FramesArriveAtTheIntervalAndCommandLinesArePrinted) {
    Simulator sim({"--interval", "100", "--pattern", "constant", "--words", "1,2,3,4,5,6,7,8,9"});
    ASSERT_NE(sim.port(), 0) << simulatorPath().toStdString();
    Receiver r(sim.port());
    ASSERT_TRUE(r.waitForFrames(5));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(r.frame(i), (FrameWords{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // One frame per interval, the first at once: the k-th cannot arrive before k intervals
    // have passed since the connection began (a late reader only sees them later).
    for (int k = 1; k < 5; ++k)
        EXPECT_GE(r.arrivals[k], k * 100 * 9 / 10) << k;

    r.socket.write("CMD1010\r");
    // The simulator prints each received command line after a date and time, without its "\r".
    EXPECT_TRUE(sim.waitForLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d CMD1010$")));
}

TEST(Simulator, PatternsAndFrameFiles) {
    QTemporaryDir dir;
    const QString textFile = dir.filePath("frames.txt");
    QFile text(textFile);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The text file mixes a comment line, a blank line, space and comma separators, and the word
    // 65535.
    text.write("# two frames\n10 20 30 40 50 60 70 80 90\n\n1,2,3,4,5,6,7,8,65535\n");
    text.close();
    const QString rawFile = dir.filePath("frames.bin");
    QFile raw(rawFile);
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(frameBytes({7, 7, 7, 7, 7, 7, 7, 7, 7}) + frameBytes({550, 0, 0, 0, 0, 0, 0, 2200, 0}));
    raw.close();

    struct Case {
        QStringList args;
        std::function<void(const Receiver&)> check;
    };
    const Case cases[] = {
        {{"--pattern", "file", "--file", textFile},
         [](const Receiver& r) {
             EXPECT_EQ(r.frame(0), (FrameWords{10, 20, 30, 40, 50, 60, 70, 80, 90}));
             EXPECT_EQ(r.frame(1), (FrameWords{1, 2, 3, 4, 5, 6, 7, 8, 65535}));
             // After the last frame in the file the simulator starts over from the first, so frame
             // 2 repeats frame 0.
             EXPECT_EQ(r.frame(2), r.frame(0));
         }},
        {{"--pattern", "file", "--file", rawFile},
         [](const Receiver& r) {
             // The binary file holds two frames back to back, so frame 1 is the second one and
             // frame 2 wraps to the first.
             EXPECT_EQ(r.frame(1), (FrameWords{550, 0, 0, 0, 0, 0, 0, 2200, 0}));
             EXPECT_EQ(r.frame(2), (FrameWords{7, 7, 7, 7, 7, 7, 7, 7, 7}));
         }},
        {{"--pattern", "ramp"},
         [](const Receiver& r) {
             for (int i = 0; i < kFrameWordCount; ++i)
                 EXPECT_EQ((r.frame(1)[i] - r.frame(0)[i] + 4096) % 4096, 16);
         }},
        {{"--pattern", "sine"},
         [](const Receiver& r) {
             for (int f = 0; f < 3; ++f)
                 for (quint16 w : r.frame(f))
                     EXPECT_TRUE(w >= 248 && w <= 3848) << w;
             // Within a frame the first two words differ, so the sine words are not all equal.
             EXPECT_NE(r.frame(0)[0], r.frame(0)[1]);
         }},
        {{"--pattern", "constant", "--words", "1234"},
         [](const Receiver& r) {
             // A single --words value is expected in every word of the frame.
             FrameWords all{};
             all.fill(1234);
             EXPECT_EQ(r.frame(2), all);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A 10 ms interval makes three frames arrive quickly for each case.
        Simulator sim(QStringList{"--interval", "10"} + c.args);
        ASSERT_NE(sim.port(), 0);
        Receiver r(sim.port());
        ASSERT_TRUE(r.waitForFrames(3));
        c.check(r);
    }
}

TEST(Simulator, ServesClientsOneAfterAnother) {
    Simulator sim({"--interval", "20", "--pattern", "ramp"});
    ASSERT_NE(sim.port(), 0);
    auto first = std::make_unique<Receiver>(sim.port());
    ASSERT_TRUE(first->waitForFrames(2));
    Receiver second(sim.port());
    ASSERT_TRUE(first->waitForFrames(8));
    // The second client is connected but gets nothing while the first is served. Destroying the
    // first Receiver closes its socket and lets the second in.
    EXPECT_TRUE(second.bytes.isEmpty()); // waits while the first is served
    first.reset();
    ASSERT_TRUE(second.waitForFrames(2));
    // Word 0 of a new client's first frame is 0, so the ramp restarts for each client.
    EXPECT_EQ(second.frame(0)[0], 0); // a new client starts with frame 0
}

TEST(Simulator, HelpAndBadOptions) {
    QProcess help;
    help.start(simulatorPath(), {"--help"});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString usage = QString::fromUtf8(help.readAllStandardOutput());
    for (const char* option : {"--port", "--interval", "--pattern", "--words", "--file"})
        EXPECT_TRUE(usage.contains(QLatin1String(option))) << option;

    // The rejected sets are an unknown pattern, three words, the file pattern without --file, a
    // zero interval, and a port above 65535. Each must exit with code 2 and write something to
    // stderr.
    const QStringList bad[] = {{"--pattern", "square"},
                               {"--pattern", "constant", "--words", "1,2,3"},
                               {"--pattern", "file"},
                               {"--interval", "0"},
                               {"--port", "70000"}};
    for (const QStringList& args : bad) {
        QProcess p;
        p.start(simulatorPath(), args);
        ASSERT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty());
    }
}

TEST(Simulator, DeviceLinkShowsLiveValuesAndItsCommandLinesArrive) {
    // Ranges of -1000..1000 and unit 1 on channels 1 to 4 match what decodeChannel is given below
    // with unit 1 and a comma separator.
    const FrameWords words{1000, 2000, 549, 3000, 4000, 0, 0, 2200, 300};
    QStringList wordTexts;
    for (quint16 w : words)
        wordTexts << QString::number(w);
    Simulator sim({"--interval", "20", "--pattern", "constant", "--words", wordTexts.join(',')});
    ASSERT_NE(sim.port(), 0);

    LinkFixture f;
    f.enableAll();
    for (Channel& c : f.channels)
        f.model.setRange(c.number, -1000, 1000);
    for (int n = 1; n <= 4; ++n)
        f.setUnit(n, 1);
    f.storeAddress("127.0.0.1", QString::number(sim.port()));
    f.click("Connect");
    // Edit4 shows word 1, so "1000" there means a first frame from the simulator was decoded.
    ASSERT_TRUE(waitFor([&] { return f.edit(4) == "1000"; }));
    for (int n = 1; n <= kChannelCount; ++n) {
        const ChannelReading expected = decodeChannel(n, words, 1, u',');
        EXPECT_EQ(f.channel(n).digital->text(), expected.text) << n;
        EXPECT_EQ(f.channel(n).meter->position(), expected.position) << n;
    }
    f.link->sendText("CMD0110\r");
    // Only the end of the line is matched, leaving out the date and time the simulator prints.
    EXPECT_TRUE(sim.waitForLine(QStringLiteral(" CMD0110$")));
    EXPECT_TRUE(f.env.ui.shown.empty());
}
