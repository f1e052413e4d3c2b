/*
 * Drives SystemdNotifier through the environment variables systemd sets. NOTIFY_SOCKET names the
 * datagram socket, WATCHDOG_USEC gives the watchdog period in microseconds, and WATCHDOG_PID gives
 * the process it is meant for. NotifySocket is a real socket that records every message it gets,
 * and ScopedEnv sets a variable for one test. The first test runs the whole sequence: ready,
 * automatic pings, status and stopping. The others check that nothing is sent or scheduled when
 * the variables are missing or name another process.
 */
#include "NotifySocket.h"

#include "service/SystemdNotifier.h"

#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vora;
using namespace vora::test;
using namespace std::chrono_literals;

TEST(SystemdNotifier, SpeaksTheNotifyProtocolOnARealSocket) {
    NotifySocket socket;
    ASSERT_TRUE(socket.isOpen());
    ScopedEnv notify("NOTIFY_SOCKET", socket.path().toLocal8Bit());
    // 400000 microseconds is the 400 ms period checked just below.
    ScopedEnv period("WATCHDOG_USEC", "400000");
    ScopedEnv pid("WATCHDOG_PID", QByteArray::number(::getpid()));
    EXPECT_TRUE(SystemdNotifier::listening());
    // watchdogPeriod() and listening() are static and read only the environment, so they work
    // before any notifier exists.
    EXPECT_EQ(SystemdNotifier::watchdogPeriod(), 400ms);

    SystemdNotifier notifier;
    notifier.ready(QStringLiteral("link connecting"));
    const int ready = socket.waitFor("READY=1");
    ASSERT_GE(ready, 0);
    EXPECT_TRUE(NotifySocket::hasLine(socket.received()[ready], "STATUS=link connecting"));
    EXPECT_TRUE(notifier.watchdogRunning());
    // Pings are scheduled at half the period: 200 ms for a 400 ms watchdog.
    EXPECT_EQ(notifier.pingInterval(), 200ms);

    // Pings keep coming on their own (the interval above is what keeps them within the period).
    for (int i = 0; i < 3; ++i) {
        const std::size_t before = socket.received().size();
        // Each round waits up to 5 s for one new message, and that message must be the bare
        // WATCHDOG=1. So at least three pings arrive with no call from the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.received().size() > before; }, 5000));
        EXPECT_EQ(socket.received().back(), "WATCHDOG=1");
    }

    notifier.status(QStringLiteral("link connected, 4.0 frames/s"));
    EXPECT_GE(socket.waitFor("STATUS=link connected, 4.0 frames/s"), 0);
    // stopping() sends STOPPING=1 and also stops the ping timer, as the following check shows.
    notifier.stopping();
    EXPECT_GE(socket.waitFor("STOPPING=1"), 0);
    EXPECT_FALSE(notifier.watchdogRunning());
}

TEST(SystemdNotifier, DoesNothingWithoutSystemd) {
    // ScopedEnv guards the variable for this test, and qunsetenv then removes it outright rather
    // than leaving it empty.
    ScopedEnv notify("NOTIFY_SOCKET", "");
    qunsetenv("NOTIFY_SOCKET");
    ScopedEnv period("WATCHDOG_USEC", "");
    qunsetenv("WATCHDOG_USEC");
    EXPECT_FALSE(SystemdNotifier::listening());
    EXPECT_EQ(SystemdNotifier::watchdogPeriod(), 0us);
    SystemdNotifier notifier;
    notifier.ready(QStringLiteral("starting"));
    EXPECT_FALSE(notifier.watchdogRunning());
    // With no socket named, send() reports failure, and ready() and stopping() must do nothing
    // without complaint.
    EXPECT_FALSE(SystemdNotifier::send("READY=1"));
    notifier.stopping();
}

TEST(SystemdNotifier, IgnoresAWatchdogMeantForAnotherProcess) {
    ScopedEnv period("WATCHDOG_USEC", "400000");
    // getpid() + 1 names a different process, so the period is read as zero even though
    // WATCHDOG_USEC is set.
    ScopedEnv pid("WATCHDOG_PID", QByteArray::number(::getpid() + 1));
    EXPECT_EQ(SystemdNotifier::watchdogPeriod(), 0us);
}
