/*
 * Drives the main window against a local TCP server that plays the device. The fixture points the
 * window's address and port fields at the server and stops the schedule timers, so `tick` runs
 * their handlers by hand and the test clock alone decides the relay states. On the accepted socket
 * the test reads 8-byte command lines and writes 18-byte frames, then checks four things: relay
 * commands across a disconnect and a reconnect, frames reaching the enabled read-outs and meter, a
 * channel switched off while frames arrive, and the history keeping the value the window
 * displayed.
 */
#include "MainWindowFixture.h"
#include "support/Waiting.h"

#include "channels/SecondSampleStage.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "link/LinkController.h"
#include "outputs/ui/SchedulePanel.h"
#include "widgets/AnalogMeter.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace vora;

namespace {

// The main window talking to a real peer on 127.0.0.1, with the clock under the test's control.
struct RoundTrip : test::MainWindowFixture {
    QTcpServer server;
    QTcpSocket* peer = nullptr;

    RoundTrip() {
        // One second before 08:00:00, so a relay scheduled on at 08:00 is still off at the first
        // tick and turns on once a test sets the clock to 08:00.
        env.clock.set(QDateTime(QDate(2026, 6, 1), QTime(7, 59, 59)));
        create();
        // The test drives the schedule itself.
        timer("Timer3")->stop();
        timer("CmdTimer1")->stop();
        // Port 0 lets the system pick a free port, which is read back through serverPort for the
        // port field.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        find<QLineEdit>("IpEdit")->setText("127.0.0.1");
        find<QLineEdit>("PortEdit")->setText(QString::number(server.serverPort()));
        find<QPushButton>("WriteIP")->click();
    }

    void connectPeer() {
        find<QPushButton>("Connect")->click();
        // Waits up to 5 s for the window's connect attempt to reach the server.
        EXPECT_TRUE(server.waitForNewConnection(5000));
        peer = server.nextPendingConnection();
        // An ASSERT in a void helper returns from connectPeer only, so the calling test carries on
        // after a failure here.
        ASSERT_NE(peer, nullptr);
        (void)test::waitUntil([&] { return text("Connect") == "Connected"; });
        EXPECT_EQ(text("Connect"), "Connected");
    }

    QByteArray nextLine() {
        // Both ends live in this thread, so wait by running the event loop.
        (void)test::waitUntil([&] { return peer->bytesAvailable() >= 8; });
        // One command line is 8 bytes, for example "CMD0000\r", so each read takes exactly one
        // line.
        return peer->read(8);
    }

    void tick() {
        // With the timers stopped, both handlers are called directly, in the same order on every
        // tick.
        window->outputs().Timer3Timer();
        window->outputs().CmdTimer1Timer();
    }

    // Channel 1 in volts, switched on; after connecting, the peer sends one frame with word 0
    // and the test waits until the read-out shows it.
    void showChannel1Frame(quint16 word0);
};

QByteArray frameWithWord0(quint16 w) {
    // An 18-byte frame of zeros with word 0 big-endian in its first two bytes; for example 549 is
    // 0x0225, giving bytes 0x02 and 0x25.
    QByteArray frame(18, '\0');
    frame[0] = char(w >> 8);
    frame[1] = char(w & 0xff);
    return frame;
}

void RoundTrip::showChannel1Frame(quint16 word0) {
    find<QComboBox>("Meter1DropDown")->setCurrentIndex(1);
    find<QCheckBox>("EnDis1")->setChecked(true);
    // Channel 1 is set up before connecting, so the first frame already finds it enabled.
    connectPeer();
    peer->write(frameWithWord0(word0));
    peer->flush();
    (void)test::waitUntil([&] { return text("Meter1dig") != "0,0"; });
}

} // namespace

TEST(DeviceRoundTrip, RelayLinesFollowTheScheduleAndStopWhileDisconnected) {
    RoundTrip t;
    t.find<QCheckBox>("Rel1CheckBox")->setChecked(true);
    t.find<QLineEdit>("Rel1oN")->setText("08:00:00");
    t.find<QLineEdit>("Rel1OnDate")->setText("");
    t.tick(); // disconnected: nothing goes out
    t.connectPeer();
    t.tick();
    // At 07:59:59 the on time has not come, so the first line after connecting carries every relay
    // off.
    EXPECT_EQ(t.nextLine(), QByteArray("CMD0000\r"));
    t.env.clock.set(QDateTime(QDate(2026, 6, 1), QTime(8, 0, 0)));
    t.tick();
    EXPECT_EQ(t.nextLine(), QByteArray("CMD1000\r"));

    t.find<QPushButton>("Connect")->click(); // the user disconnects
    // Clicking Connect while connected drops the link, and the button then reads "DisConnected".
    EXPECT_EQ(t.text("Connect"), "DisConnected");
    t.tick();
    // Runs the event loop for 100 ms, so any line written by the tick would have reached the peer
    // before the check.
    QTest::qWait(100);
    EXPECT_EQ(t.peer->readAll(), QByteArray());

    t.connectPeer();
    t.tick();
    EXPECT_EQ(t.nextLine(), QByteArray("CMD1000\r")) << "the first line after a reconnect carries the states";
}

TEST(DeviceRoundTrip, FramesReachTheEnabledChannelsOnTheWindow) {
    RoundTrip t;
    t.showChannel1Frame(549);
    EXPECT_EQ(t.text("Meter1dig"), "15,79");
    EXPECT_EQ(t.text("Meter1Value"), "Meter1 = 15,79");
    // A frame word of 549 is expected to show as "15,79" on the digits and put the needle at 16;
    // Edit4 shows the raw word.
    EXPECT_EQ(t.find<AnalogMeter>("Meter1")->position(), 16);
    EXPECT_EQ(t.text("Meter2dig"), "0,0") << "a disabled channel is left alone";
    EXPECT_EQ(t.text("Edit4"), "549");

    // The device closing the connection resets the readings and allows a new connect.
    t.peer->disconnectFromHost();
    (void)test::waitUntil([&] { return t.text("Connect") == "DisConnected"; });
    EXPECT_EQ(t.text("Connect"), "DisConnected");
    EXPECT_EQ(t.text("Meter1dig"), "0,0");
    EXPECT_EQ(t.find<AnalogMeter>("Meter1")->position(), 0);
    // After the device closes, the digits and the needle reset, but the Meter1Value caption keeps
    // the last value.
    EXPECT_EQ(t.text("Meter1Value"), "Meter1 = 15,79");
}

TEST(DeviceRoundTrip, SwitchingAChannelOffWhileFramesArriveKeepsItBlank) {
    RoundTrip t;
    t.find<QCheckBox>("EnDis1")->setChecked(true);
    t.find<QCheckBox>("EnDis2")->setChecked(true);
    t.connectPeer();
    // Writes the same word for channels 1 and 2, then waits until Edit4 changes; Edit4 shows the
    // raw word, so the frame has been handled before the checks.
    auto send = [&](quint16 w) {
        QByteArray frame = frameWithWord0(w);
        frame[2] = char(w >> 8); // the same word for channel 2
        frame[3] = char(w & 0xff);
        t.peer->write(frame);
        t.peer->flush();
        const QString before = t.text("Edit4");
        (void)test::waitUntil([&] { return t.text("Edit4") != before; });
    };
    send(1000);
    EXPECT_NE(t.text("Meter1dig"), "0,0");
    t.find<QCheckBox>("EnDis1")->setChecked(false);
    // Unticking blanks the digits at once, before any new frame arrives.
    EXPECT_EQ(t.text("Meter1dig"), "0,0");
    const QString channel2 = t.text("Meter2dig");
    send(2000);
    EXPECT_EQ(t.text("Meter1dig"), "0,0");
    EXPECT_EQ(t.find<AnalogMeter>("Meter1")->position(), 0);
    EXPECT_NE(t.text("Meter2dig"), channel2) << "the other channels go on updating";
}

TEST(DeviceRoundTrip, FramesWhileConnectedReachTheHistoryWithTheDisplayedValue) {
    RoundTrip t;
    t.showChannel1Frame(549);
    ASSERT_EQ(t.text("Meter1dig"), "15,79");
    HistoryRecorder* history = t.window->history();
    ASSERT_NE(history, nullptr);
    // The history takes a second once it is over.
    const qint64 second = t.env.clock.now().toSecsSinceEpoch();
    t.env.clock.advanceSeconds(1);
    // Waits until the second stage no longer holds a second, so the finished second has been
    // handed on to the history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.window->seconds().holding(); }, 5000));
    // Writes what is pending, so the reader opened on the same path can see the sample.
    ASSERT_TRUE(history->flush());

    HistoryReader reader(history->path());
    ASSERT_TRUE(reader.open());
    // A window of ±5 s around the second, inside which channel 1 must have exactly one sample.
    const auto samples = reader.samples(1, second - 5, second + 5);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples.front().second, second);
    EXPECT_NEAR(samples.front().value, 15.79, 0.005) << "the displayed value";
    EXPECT_TRUE(reader.samples(2, second - 5, second + 5).empty()) << "a disabled channel is not kept";
}
