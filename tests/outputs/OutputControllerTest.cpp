#include "outputs/OutputController.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace vora;

namespace {

// Every case checks at its end that the controller worked without any widget.
struct ControllerTest : ::testing::Test {
    test::TestEnv env;
    OutputController outputs;

    ControllerTest() {
        // The test drives the handlers; the controller's own timers stay out of the way.
        for (QTimer* t : {outputs.evaluationTimer(), outputs.commandTimer(), outputs.clockTimer()})
            t->stop();
    }
    ~ControllerTest() override { EXPECT_TRUE(QApplication::allWidgets().isEmpty()); }

    void at(int h, int m, int s, int ms = 0) {
        env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(h, m, s, ms)));
    }
    void at(QDate d, int h, int m, int s) { env.clock.set(QDateTime(d, QTime(h, m, s))); }
};

TEST(OutputControllerTimers, OwnTimersWithoutParentHostsTimersWithOne) {
    test::TestEnv env;
    struct Expected {
        const char* name;
        int ms;
        QTimer* (OutputController::*get)() const;
    };
    const Expected timers[] = {{"Timer1", 1000, &OutputController::clockTimer},
                               {"Timer3", 500, &OutputController::evaluationTimer},
                               {"CmdTimer1", 1000, &OutputController::commandTimer}};
    OutputController alone;
    QObject host;
    auto* hosted = new OutputController(&host);
    for (const auto& [name, ms, get] : timers) {
        SCOPED_TRACE(name);
        QTimer* own = (alone.*get)();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->objectName(), name);
        EXPECT_EQ(own->parent(), &alone);
        EXPECT_EQ(own->interval(), ms);
        EXPECT_TRUE(own->isActive());
        // A hosted controller's timers are found by name under the host.
        EXPECT_EQ(host.findChild<QTimer*>(name), (hosted->*get)());
        EXPECT_EQ((hosted->*get)()->parent(), &host);
    }
    // The timers go with the controller, not later with the host.
    delete hosted;
    EXPECT_TRUE(host.findChildren<QTimer*>().isEmpty());
    EXPECT_TRUE(QApplication::allWidgets().isEmpty());
}

TEST_F(ControllerTest, StatesFollowTheSchedulesAndSignalOnlyChanges) {
    QSignalSpy changes(&outputs, &OutputController::relayStatesChanged);
    outputs.setSchedule(0, {"08:00:00", "18:00:00", "", "", true});
    outputs.setSchedule(2, {"08:00:01", "08:00:02", "14.03.2026", "", true});
    // Relay 4 would switch at 08:00:00 but is not enabled.
    outputs.setSchedule(3, {"08:00:00", "09:00:00", "", "", false});

    struct Step {
        QTime time;
        const char* states;
        bool signalled;
    };
    const Step steps[] = {
        {QTime(7, 59, 59, 500), "0000", false}, {QTime(8, 0, 0), "1000", true},
        {QTime(8, 0, 0, 500), "1000", false},   {QTime(8, 0, 1), "1010", true},
        {QTime(8, 0, 2), "1000", true},         {QTime(18, 0, 0), "0000", true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.time.toString().toStdString());
        changes.clear();
        env.clock.set(QDateTime(QDate(2026, 3, 14), st.time));
        outputs.Timer3Timer();
        EXPECT_EQ(outputs.relayStates(), st.states);
        ASSERT_EQ(changes.count(), st.signalled ? 1 : 0);
        if (st.signalled) {
            const auto states = changes.front().front().value<RelayStates>();
            EXPECT_EQ(QString::fromLatin1(states.data(), 4), st.states);
        }
    }
    // A date rule for another day does not match.
    outputs.setSchedule(2, {"08:00:01", "08:00:02", "15.03.2026", "", true});
    at(8, 0, 1);
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0000");
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(ControllerTest, ScheduleOfAnUnknownRelayIsIgnored) {
    for (int relay : {-1, 4, 6, 1000})
        outputs.setSchedule(relay, {"12:00:00", "", "", "", true});
    at(12, 0, 0);
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0000");
    for (const RelaySchedule& s : outputs.schedules())
        EXPECT_FALSE(s.enabled);
}

TEST_F(ControllerTest, ClockTextsComeFromOneReading) {
    QSignalSpy shown(&outputs, &OutputController::clockShown);
    struct Case {
        QDateTime now;
        const char* time;
        const char* date;
    };
    const Case cases[] = {{QDateTime(QDate(2026, 3, 14), QTime(7, 5, 3)), "07:05:03", "14.03.2026"},
                          {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)), "23:59:59", "31.12.2026"}};
    for (const Case& c : cases) {
        shown.clear();
        env.clock.set(c.now);
        outputs.Timer1Timer();
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown.front().at(0).toString(), c.time);
        EXPECT_EQ(shown.front().at(1).toString(), c.date);
    }
}

TEST_F(ControllerTest, EachTickReadsTheClockOnce) {
    SteppingClock clock(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59, 999)));
    Services s = services();
    s.clock = &clock;
    ScopedServices scope(s);
    QSignalSpy shown(&outputs, &OutputController::clockShown);
    outputs.Timer1Timer();
    EXPECT_EQ(clock.reads, 1);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.front().at(0).toString(), "23:59:59");
    EXPECT_EQ(shown.front().at(1).toString(), "14.03.2026");
    outputs.Timer3Timer();
    EXPECT_EQ(clock.reads, 2);
}

// The link's send-text towards a device stand-in on 127.0.0.1: writes only while connected.
struct LoopbackLink {
    QTcpServer server;
    QTcpSocket link;
    QTcpSocket* peer = nullptr;

    LoopbackLink() {
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        link.connectToHost(QHostAddress::LocalHost, server.serverPort());
        EXPECT_TRUE(link.waitForConnected(5000));
        EXPECT_TRUE(server.waitForNewConnection(5000));
        peer = server.nextPendingConnection();
    }
    void send(const QByteArray& line) {
        if (link.state() == QAbstractSocket::ConnectedState)
            link.write(line);
    }
    QByteArray receive(qsizetype bytes) {
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += peer->readAll();
                return got.size() >= bytes;
            },
            5000);
        return got;
    }
};

TEST_F(ControllerTest, PeerReceivesTheCommandLineOfTheCurrentStates) {
    outputs.CmdTimer1Timer(); // no sender yet: nothing happens
    LoopbackLink loop;
    ASSERT_NE(loop.peer, nullptr);
    outputs.setSender([&](const QByteArray& line) { loop.send(line); });
    outputs.setSchedule(0, {"08:00:00", "18:00:00", "", "", true});
    outputs.setSchedule(1, {"08:00:01", "", "", "", true});

    at(7, 59, 59);
    for (int s = 0; s < 3; ++s) {
        outputs.Timer3Timer();
        outputs.CmdTimer1Timer();
        env.clock.advanceSeconds(1);
    }
    EXPECT_EQ(loop.receive(24), QByteArray("CMD0000\rCMD1000\rCMD1100\r"));
    EXPECT_EQ(outputs.commandLine(), QByteArray("CMD1100\r"));
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(ControllerTest, ASenderThatFailsIsReportedAndTheNextTickSendsAgain) {
    int calls = 0;
    outputs.setSender([&](const QByteArray&) {
        if (++calls == 1)
            throw VoraError(QStringLiteral("Socket is not connected"));
    });
    outputs.CmdTimer1Timer();
    outputs.CmdTimer1Timer();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::ErrorReport), QStringList{"Socket is not connected."});
}

} // namespace
