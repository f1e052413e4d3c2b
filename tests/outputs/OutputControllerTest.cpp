/*
 * Drives an OutputController by hand in simulated time and checks what it computes and sends
 * without any widget. The fixture stops the three timers, so each case sets the clock and calls
 * the handlers itself: Timer3Timer evaluates the schedules into the four relay states,
 * CmdTimer1Timer hands the current command line to the sender, and Timer1Timer emits the clock
 * texts. Schedules arrive either whole through setSchedule or field by field through the text
 * setters and enable flag, and the texts are also restored from and saved to the settings store.
 * Sending is checked against in-process lists and real loopback TCP peers.
 */
#include "outputs/OutputController.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include "DevicePeer.h"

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
    // Declared before the controller, so it is constructed before it and destroyed after it.
    test::TestEnv env;
    OutputController outputs;

    // With the timers stopped, a handler runs only when a case calls it, and its result depends
    // only on the clock the case has set.
    ControllerTest() {
        // The test drives the handlers; the controller's own timers stay out of the way.
        for (QTimer* t : {outputs.evaluationTimer(), outputs.commandTimer(), outputs.clockTimer()})
            t->stop();
    }
    // Runs at the end of every case, so a widget created anywhere along the way fails the case
    // that made it.
    ~ControllerTest() override { EXPECT_TRUE(QApplication::allWidgets().isEmpty()); }

    // All cases of this fixture run on 14 March 2026; milliseconds default to zero.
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
        // A pointer to each accessor lets one loop check all three timers the same way for both
        // controllers.
        QTimer* (OutputController::*get)() const;
    };
    const Expected timers[] = {{"Timer1", 1000, &OutputController::clockTimer},
                               {"Timer3", 500, &OutputController::evaluationTimer},
                               {"CmdTimer1", 1000, &OutputController::commandTimer}};
    OutputController alone;
    QObject host;
    // Created with new and deleted by hand while the host lives, so the host's children can be
    // checked after the controller alone is gone.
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
    // Relay 1 runs 08:00:00 to 18:00:00 and relay 3 only from 08:00:01 to 08:00:02 on the 14th, so
    // the string goes 0000, 1000, 1010, 1000, 0000. Half a second after 08:00:00 nothing changes,
    // and no signal goes out.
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
            // The first emission's first argument holds the new states; its four characters must
            // match relayStates().
            const auto states = changes.front().front().value<RelayStates>();
            EXPECT_EQ(QString::fromLatin1(states.data(), 4), st.states);
        }
    }
    // A date rule for another day does not match.
    outputs.setSchedule(2, {"08:00:01", "08:00:02", "15.03.2026", "", true});
    // Relay 1 also stays off here: setting the clock back to 08:00:01 does not replay its 08:00:00
    // on time.
    at(8, 0, 1);
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0000");
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(ControllerTest, ScheduleOfAnUnknownRelayIsIgnored) {
    // Index 4 is refused even though the text setters take 4 and 5 for the triacs; every schedule
    // stays disabled.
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
    // The second case lies a millisecond before the year ends: the milliseconds are dropped, not
    // rounded, so the texts stay 23:59:59 and 31.12.2026.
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
    // A millisecond before midnight, texts from two readings could fall on different days; reads
    // counts how often the controller asks for the time.
    SteppingClock clock(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59, 999)));
    Services s = services();
    s.clock = &clock;
    // The copy keeps the environment's other services and swaps only the clock for as long as
    // scope lives.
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
    // The server side of the one accepted connection; nextPendingConnection gives null if none
    // arrived within the wait.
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
    // Polls readAll while the event loop runs, for up to five seconds, and returns what arrived
    // even if it is short, so the caller's comparison shows the gap.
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
    // Each tick evaluates, then sends: at 07:59:59 nothing is on, at 08:00:00 relay 1 is on, at
    // 08:00:01 relay 2 joins. Three lines of 8 bytes each make 24.
    EXPECT_EQ(loop.receive(24), QByteArray("CMD0000\rCMD1000\rCMD1100\r"));
    EXPECT_EQ(outputs.commandLine(), QByteArray("CMD1100\r"));
    EXPECT_TRUE(env.ui.shown.empty());
}

// Relay 1 scheduled on at 08:00:00 and off at 18:00:00, every day, enabled.
void scheduleRelay1(OutputController& outputs) {
    outputs.setScheduleText(0, OutputController::TimeOn, "08:00:00");
    outputs.setScheduleText(0, OutputController::TimeOff, "18:00:00");
    outputs.setScheduleText(0, OutputController::DateOn, "");
    outputs.setScheduleText(0, OutputController::DateOff, "");
    outputs.setOutputEnabled(0, true);
}

TEST_F(ControllerTest, TriacsAreNeverEvaluated) {
    // Indices 4 and 5 are the triacs: given an enabled schedule at 09:00:00, they still never
    // reach the states or the line.
    for (int triac : {4, 5}) {
        outputs.setScheduleText(triac, OutputController::TimeOn, "09:00:00");
        outputs.setScheduleText(triac, OutputController::DateOn, "");
        outputs.setOutputEnabled(triac, true);
    }
    std::vector<QByteArray> lines;
    outputs.setSender([&](const QByteArray& b) { lines.push_back(b); });
    at(9, 0, 0);
    outputs.Timer3Timer();
    outputs.CmdTimer1Timer();
    EXPECT_EQ(outputs.relayStates(), "0000");
    // A single line of 8 bytes carries only the four relays.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QByteArray("CMD0000\r"));
}

TEST_F(ControllerTest, EvaluationReadsTheClockOncePerTick) {
    // On at midnight, only on the 15th: time and date must come from one reading.
    outputs.setScheduleText(0, OutputController::TimeOn, "00:00:00");
    outputs.setScheduleText(0, OutputController::DateOn, "14.03.2026");
    outputs.setScheduleText(0, OutputController::TimeOff, "23:00:00");
    outputs.setOutputEnabled(0, true);
    SteppingClock clock(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59, 999)));
    Services s = services();
    s.clock = &clock;
    ScopedServices scope(s);
    // With a single reading, time and date both come from 23:59:59.999 on the 14th, which is not
    // the on time, so relay 1 stays off.
    outputs.Timer3Timer();
    EXPECT_EQ(clock.reads, 1);
    EXPECT_EQ(outputs.relayStates(), "0000");
}

TEST_F(ControllerTest, CommandLineCarriesTheStatesEveryTick) {
    outputs.CmdTimer1Timer(); // no sender yet: nothing happens
    std::vector<QByteArray> lines;
    outputs.setSender([&](const QByteArray& b) { lines.push_back(b); });
    scheduleRelay1(outputs);
    // Sent before any evaluation, so the line carries the initial all-off states whatever the
    // clock reads.
    outputs.CmdTimer1Timer();
    at(8, 0, 0);
    outputs.Timer3Timer();
    outputs.CmdTimer1Timer();
    // An unchanged state is sent again: a line goes out on every tick, not only on a change.
    outputs.CmdTimer1Timer();
    EXPECT_EQ(lines, (std::vector<QByteArray>{"CMD0000\r", "CMD1000\r", "CMD1000\r"}));
    EXPECT_EQ(outputs.commandLine(), QByteArray("CMD1000\r"));
}

TEST_F(ControllerTest, PeerReceivesTheLineOverTcpAndNothingWhileDisconnected) {
    test::DevicePeer peer;
    QTcpSocket link;
    // The link's send-text: writes only while connected.
    outputs.setSender([&](const QByteArray& b) {
        if (link.state() == QAbstractSocket::ConnectedState)
            link.write(b);
    });
    auto connectLink = [&] {
        link.connectToHost(QHostAddress::LocalHost, peer.server.serverPort());
        return link.waitForConnected(5000);
    };
    ASSERT_TRUE(connectLink());
    // One buffer means the peer has accepted the link's connection.
    ASSERT_TRUE(test::waitUntil([&] { return peer.received.size() == 1; }));

    scheduleRelay1(outputs);
    at(7, 59, 58);
    for (int s = 0; s < 2; ++s) {
        outputs.Timer3Timer();
        outputs.CmdTimer1Timer();
        env.clock.advanceSeconds(1);
    }
    // Two ticks at 07:59:58 and 07:59:59 give two 8-byte all-off lines.
    ASSERT_TRUE(test::waitUntil([&] { return peer.received[0].size() == 16; }));
    EXPECT_EQ(peer.received[0], QByteArray("CMD0000\rCMD0000\r"));

    outputs.Timer3Timer(); // 08:00:00
    outputs.CmdTimer1Timer();
    ASSERT_TRUE(test::waitUntil([&] { return peer.received[0].size() == 24; }));
    EXPECT_EQ(peer.received[0].mid(16), QByteArray("CMD1000\r"));

    // disconnectFromHost may close at once; the wait is needed only when the socket is still
    // closing.
    link.disconnectFromHost();
    if (link.state() != QAbstractSocket::UnconnectedState) {
        ASSERT_TRUE(link.waitForDisconnected(5000));
    }
    // Disconnected: the states keep evolving, nothing goes out.
    outputs.setScheduleText(1, OutputController::TimeOn, "08:00:03");
    outputs.setScheduleText(1, OutputController::DateOn, "");
    outputs.setOutputEnabled(1, true);
    at(8, 0, 3);
    outputs.Timer3Timer();
    // The states change to 1100, but the sender writes nothing while the link is down.
    outputs.CmdTimer1Timer();
    EXPECT_EQ(outputs.relayStates(), "1100");

    ASSERT_TRUE(connectLink());
    // Reconnecting opens a second connection, so the peer starts a second buffer.
    ASSERT_TRUE(test::waitUntil([&] { return peer.received.size() == 2; }));
    outputs.CmdTimer1Timer();
    ASSERT_TRUE(test::waitUntil([&] { return peer.received[1].size() >= 8; }));
    // The short wait lets any stray bytes arrive: the first buffer must still hold 24 bytes, and
    // the second only the current line, with nothing left from the tick while disconnected.
    QTest::qWait(50);
    EXPECT_EQ(peer.received[0].size(), 24);
    EXPECT_EQ(peer.received[1], QByteArray("CMD1100\r"));
}

// The schedule texts live here: the restore reads them, signals tell editors, saving writes
// what the controller holds, all without an editor.
TEST_F(ControllerTest, ScheduleTextsAreRestoredAnnouncedAndSavedWithoutAnEditor) {
    const QString key = keys::RelaysAndTriacs;
    for (const auto& n : outputNames())
        for (const QString& name : {n.timeOn, n.timeOff, n.dateOn, n.dateOff})
            env.store().setText(key, name, "stored " + name);
    // Written after the loop, so an integer replaces the text stored under that name, and restore
    // must reject it by type.
    env.store().setInteger(key, "Rel2 date on", 5);
    QSignalSpy changes(&outputs, &OutputController::scheduleTextChanged);
    ErrorCollector errors;
    outputs.restoreScheduleTexts(errors);
    EXPECT_EQ(errors.messages(), QStringList({"Invalid data type for 'Rel2 date on'"}));
    // Each restored text that changes is announced once; repeating the restore with the same store
    // changes nothing and adds no announcement.
    EXPECT_EQ(changes.count(), 23);
    // Indices are zero-based while stored names count from one: index 1 reads Rel2, index 5
    // Triac2, schedule 3 Rel4.
    EXPECT_EQ(outputs.scheduleText(1, OutputController::DateOn), "1.1.2000");
    EXPECT_EQ(outputs.scheduleText(5, OutputController::DateOff), "stored Triac2 date off");
    EXPECT_EQ(outputs.schedules()[3].timeOff, "stored Rel4 time off");
    // A second restore of the same texts announces nothing.
    ErrorCollector again;
    outputs.restoreScheduleTexts(again);
    EXPECT_EQ(changes.count(), 23);

    // Index 4 is Triac1. Saving writes the held texts, including the 1.1.2000 that replaced the
    // rejected value, and the enable flags as yes or no.
    outputs.setScheduleText(4, OutputController::TimeOn, "changed");
    outputs.setOutputEnabled(4, true);
    outputs.saveSchedule();
    EXPECT_EQ(env.stored(key, "Triac1 time on"), "changed");
    EXPECT_EQ(env.stored(key, "Rel2 date on"), "1.1.2000");
    EXPECT_EQ(env.stored(keys::Outputs, "Triac1 checked"), "yes");
    EXPECT_EQ(env.stored(keys::Outputs, "Relay1 checked"), "no");
}

TEST_F(ControllerTest, ASenderThatFailsIsReportedAndTheNextTickSendsAgain) {
    int calls = 0;
    outputs.setSender([&](const QByteArray&) {
        if (++calls == 1)
            throw VoraError(QStringLiteral("Socket is not connected"));
    });
    // The first call throws. The report shows the message with a full stop added, and the second
    // tick reaches the sender again, so one failure does not stop sending.
    outputs.CmdTimer1Timer();
    outputs.CmdTimer1Timer();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::ErrorReport), QStringList{"Socket is not connected."});
}

} // namespace
