/*
 * Tests writing a configuration line to a serial port: the write time-out formula, exact delivery
 * with every dialog setting followed by closing the port, and the error messages for ports that
 * cannot be opened, that refuse their settings, that are in use or that stall. The port is the
 * slave side of a pseudo-terminal pair. The test reads the written bytes from the master side and
 * takes a hang-up as proof that the port was closed.
 */
#include "provisioning/SerialWriter.h"
#include "PtyPair.h"
#include "platform/VoraError.h"
#include "provisioning/WifiConfigLine.h"
#include "support/Waiting.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace vora;

namespace {

QString errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const VoraError& e) {
        return e.message();
    }
    return {};
}

PortSettings onPort(const QString& port) {
    PortSettings s;
    s.port = port;
    return s;
}

} // namespace

TEST(SerialWriter, TimeOutIsOneSecondPlusATenthPerByte) {
    EXPECT_EQ(writeTimeoutMs(0), 1000);
    // The time-out is 1000 ms plus 100 ms per byte, so 5 bytes give 1500 and 30 give 4000.
    EXPECT_EQ(writeTimeoutMs(5), 1500);
    EXPECT_EQ(writeTimeoutMs(30), 4000);
}

// Every combination the dialog can produce goes through the port; the line arrives as is and
// the port is closed afterwards.
TEST(SerialWriter, WritesTheExactBytesWithAnySettingsAndClosesThePort) {
    struct Case {
        int baud;
        int dataBits;
        StopBits stop;
        Parity parity;
        const char* flow;
    };
    const std::vector<Case> cases{
        {115200, 8, StopBits::One, Parity::None, "None"},
        {9600, 7, StopBits::Two, Parity::Even, "Software"},
        {57600, 6, StopBits::One, Parity::Odd, "Hardware"},
        {31250, 8, StopBits::One, Parity::Mark, "None"},
        {110, 5, StopBits::OneAndHalf, Parity::Space, "None"},
    };
    // The password holds a non-ASCII letter and a bar. Comparing hex dumps shows exactly which
    // byte differs.
    const QByteArray line = wifiConfigLine("Net", "01:02:03", QString::fromUtf8("pä|ss"));
    for (const Case& c : cases) {
        test::PtyPair pty;
        ASSERT_TRUE(pty.isValid());
        PortSettings s = onPort(pty.slavePath());
        s.baudRate = c.baud;
        s.dataBits = c.dataBits;
        s.stopBits = c.stop;
        s.parity = c.parity;
        applyFlowControlText(s.flow, c.flow);
        EXPECT_EQ(errorOf([&] { writeToPort(s, line); }), "") << c.baud;
        // The read waits up to its default limit for as many bytes as the line holds.
        EXPECT_EQ(pty.read(line.size()).toHex(' '), line.toHex(' ')) << c.baud;
        // A hang-up here shows that the writer closed the port after writing.
        EXPECT_TRUE(pty.slaveClosed()) << c.baud;
    }
}

TEST(SerialWriter, PortThatCannotBeOpenedGetsTheSystemErrorCode) {
    QTemporaryDir dir;
    struct Case {
        QString port;
        QString message;
    };
    // The system's error code is appended to the message. An empty name, a missing path and a bare
    // name all give the same code, and a directory gives another.
    const std::vector<Case> cases{
        {"", "Unable to open com port (Error: 2)"},
        {dir.path() + "/no-such-tty", "Unable to open com port (Error: 2)"},
        {"COM10", "Unable to open com port (Error: 2)"}, // a system name: /dev/COM10
        {dir.path(), "Unable to open com port (Error: 21)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { writeToPort(onPort(c.port), "#|||\r"); }), c.message) << c.port.toStdString();
}

TEST(SerialWriter, SettingsThePortRefusesFailWithoutWriting) {
    QTemporaryDir dir;
    const QString plainFile = dir.path() + "/plain";
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Not a terminal: the line settings cannot be applied.
    EXPECT_EQ(errorOf([&] { writeToPort(onPort(plainFile), "#|||\r"); }),
              "SetCommState function failed (Error: 25)");
    // The file is still empty, so the failure came before any write.
    EXPECT_EQ(QFile(plainFile).size(), 0);

    // One and a half stop bits exist only with five data bits.
    test::PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    PortSettings s = onPort(pty.slavePath());
    s.stopBits = StopBits::OneAndHalf;
    // The slave opens but refuses these settings, and nothing reaches the master.
    EXPECT_EQ(errorOf([&] { writeToPort(s, "#|||\r"); }), "SetCommState function failed (Error: 22)");
    EXPECT_EQ(pty.readAvailable(), QByteArray());
}

TEST(SerialWriter, PortInUseIsNotOpened) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    QSerialPort other;
    other.setPortName(pty.slavePath());
    // Holding the slave open here makes the writer's open fail. After it is closed, the master
    // shows that nothing was written.
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    EXPECT_EQ(errorOf([&] { writeToPort(onPort(pty.slavePath()), "#|||\r"); }),
              "Unable to open com port (Error: 16)");
    other.close();
    EXPECT_EQ(pty.readAvailable(), QByteArray());
}

// The module's side stops our output with XOFF: the write cannot finish within its time-out,
// fails, and the port is closed all the same.
TEST(SerialWriter, StalledWriteFailsAndLeavesThePortClosed) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    const QByteArray slave = pty.slavePath().toLocal8Bit();
    // The test opens the slave itself with output flow control on, so the stop byte sent from the
    // master halts output on this line.
    const int held = ::open(slave.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(held, &tio), 0);
    ::cfmakeraw(&tio);
    tio.c_iflag |= IXON;
    ASSERT_EQ(::tcsetattr(held, TCSANOW, &tio), 0);
    ASSERT_TRUE(pty.send("\x13"));
    // Wait until the stop has reached the line discipline: the slave side no longer takes output.
    const auto writable = [held] {
        pollfd p{held, POLLOUT, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
    };
    // Polls every 5 ms, up to the patient limit, until the slave stops accepting output.
    for (int i = 0; i < test::kPatientMs / 5 && writable(); ++i)
        ::usleep(5000);
    ASSERT_FALSE(writable());

    PortSettings s = onPort(pty.slavePath());
    applyFlowControlText(s.flow, "Software");
    // With software flow selected, the writer's output stays stopped, so the write runs past its
    // time-out and reports the system's error code.
    EXPECT_EQ(errorOf([&] { writeToPort(s, "#a|b|c|\r"); }), "WriteFile function failed (Error: 110)");
    // The test's own descriptor still keeps the slave open, so there is no hang-up yet; closing it
    // then shows the writer had already closed its side.
    EXPECT_FALSE(pty.slaveClosed()); // our own handle still holds it
    ::close(held);
    EXPECT_TRUE(pty.slaveClosed());
}
