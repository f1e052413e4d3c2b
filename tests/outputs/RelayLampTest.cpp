// The relay lamps as buttons: a click, a key or an assistive tool's press switches the relay by
// hand, the relay line on the wire follows, and the tooltip says why a relay is in its state.

#include "link/LinkController.h"
#include "outputs/OutputController.h"
#include "outputs/RelayDecision.h"
#include "outputs/ui/SchedulePanel.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"
#include "widgets/LampButton.h"

#include "RelayLinePeer.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vora;

namespace {

struct LampFixture : ::testing::Test {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel{outputs};

    LampFixture() {
        // The test drives the handlers and the clock.
        for (QTimer* t : {outputs.evaluationTimer(), outputs.commandTimer(), outputs.clockTimer()})
            t->stop();
    }
    LampButton* lamp(int relay) {
        // Found as the lamps always were: by name, as lamps.
        auto* led = panel.findChild<Led*>(QStringLiteral("RelayState%1").arg(relay));
        EXPECT_EQ(led, panel.relayLamp(relay));
        return qobject_cast<LampButton*>(led);
    }
};

TEST_F(LampFixture, LampsAreNamedButtonsReachedByTab) {
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.activateWindow();
    for (int r = 1; r <= 4; ++r) {
        SCOPED_TRACE(r);
        LampButton* l = lamp(r);
        ASSERT_NE(l, nullptr);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Relay %1").arg(r));
        EXPECT_EQ(a->text(QAccessible::Description), l->toolTip());
        ASSERT_NE(a->actionInterface(), nullptr);
        EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_EQ(l->toolTip(),
                  QStringLiteral("Relay %1 is off (schedule)\nClick to switch it on by hand.").arg(r));
    }
    // Tab goes from one lamp to the next.
    lamp(1)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return lamp(1)->hasFocus(); }));
    for (int r = 2; r <= 4; ++r) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), lamp(r));
    }
}

enum class How { Mouse, Space, Enter, Assistive };

// A lamp switched by hand with a real link to a device on 127.0.0.1.
struct LampOnTheWire : LampFixture {
    LinkController link;
    test::RelayLinePeer peer;

    void SetUp() override {
        outputs.setSender([this](const QByteArray& line) { link.sendText(line); });
        link.setHost(QStringLiteral("127.0.0.1"));
        link.setPort(peer.port());
        link.toggleConnection();
        ASSERT_TRUE(peer.waitForConnection());
        ASSERT_TRUE(test::waitUntil([&] { return link.state() == LinkController::State::Connected; }));
    }
    void TearDown() override { EXPECT_TRUE(peer.malformed().isEmpty()); }

    void press(int relay, How how) {
        LampButton* l = lamp(relay);
        switch (how) {
        case How::Mouse:
            QTest::mouseClick(l, Qt::LeftButton);
            break;
        case How::Space:
            QTest::keyClick(l, Qt::Key_Space);
            break;
        case How::Enter:
            QTest::keyClick(l, Qt::Key_Return);
            break;
        case How::Assistive:
            QAccessible::queryAccessibleInterface(l)->actionInterface()->doAction(
                QAccessibleActionInterface::pressAction());
            break;
        }
    }
    // The next line the device receives (the once-a-second send, driven by the test).
    QByteArray nextLine() {
        const std::size_t count = peer.lines().size();
        outputs.CmdTimer1Timer();
        EXPECT_TRUE(peer.waitForLines(count + 1));
        return peer.lines().size() > count ? peer.lines()[count] : QByteArray();
    }
};

TEST_F(LampOnTheWire, AClickSwitchesTheRelayByHandAndTheLineFollows) {
    QSignalSpy accepted(&outputs, &OutputController::overrideAccepted);
    QSignalSpy messages(&panel, &SchedulePanel::relayMessage);
    const QDateTime t0 = env.clock.now(); // 12:00:00
    EXPECT_EQ(nextLine(), QByteArray("CMD0000\r"));

    struct Press {
        qint64 msAfter;
        int relay;
        How how;
        bool taken;
        const char* states;
    };
    const Press presses[] = {
        {0, 3, How::Mouse, true, "0010"},        {400, 3, How::Space, true, "0000"},
        {900, 3, How::Mouse, false, "0000"},     // a third within the second is refused
        {950, 1, How::Enter, true, "1000"},      // another relay counts on its own
        {1000, 3, How::Mouse, true, "1010"},     // the first click has left the second
        {1100, 2, How::Assistive, true, "1110"}, // an assistive tool's press
    };
    int taken = 0;
    for (const Press& p : presses) {
        SCOPED_TRACE(p.msAfter);
        const QDateTime when = t0.addMSecs(p.msAfter);
        env.clock.set(when);
        const int messagesBefore = int(messages.count());
        press(p.relay, p.how);
        EXPECT_EQ(outputs.relayStates(), p.states);
        EXPECT_EQ(nextLine(), QByteArray("CMD") + p.states + '\r');
        EXPECT_EQ(lamp(p.relay)->isLit(), p.states[p.relay - 1] == '1');
        const QString tip = lamp(p.relay)->toolTip();
        if (p.taken) {
            ++taken;
            ASSERT_EQ(accepted.count(), taken);
            EXPECT_EQ(accepted.back().at(0).toInt(), p.relay);
            EXPECT_EQ(accepted.back().at(2).toString(), "desktop");
            EXPECT_EQ(accepted.back().at(3).toDateTime(), when);
            const QString until = when.addSecs(3600).time().toString("HH:mm:ss");
            EXPECT_TRUE(tip.contains("(manual override until " + until + ")")) << tip.toStdString();
            EXPECT_FALSE(tip.contains("Too fast"));
            EXPECT_EQ(messages.count(), messagesBefore);
        } else {
            EXPECT_EQ(accepted.count(), taken);
            EXPECT_TRUE(tip.contains("Too fast: this click was not taken")) << tip.toStdString();
            ASSERT_EQ(messages.count(), messagesBefore + 1);
            EXPECT_EQ(messages.back().at(0).toString(),
                      "Relay 3: too fast, the click was not taken (at most 2 switches a second).");
        }
    }
    // Refusals are told on the lamp and in the status line, never in a box.
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST_F(LampFixture, TheTooltipTellsTheAlarmAndTheClickWaitsForItsClearing) {
    std::array<std::optional<RelayHold>, kRelayCount> holds{};
    holds[1] = RelayHold{false, QStringLiteral("Battery below 11.8 V")};
    outputs.setAlarmHolds(holds);
    EXPECT_EQ(lamp(2)->toolTip(), "Relay 2 is off (held off by alarm: Battery below 11.8 V)\n"
                                  "Click to switch it on by hand once the alarm clears.");
    QTest::mouseClick(lamp(2), Qt::LeftButton);
    EXPECT_EQ(outputs.relayStates(), "0000");
    EXPECT_FALSE(lamp(2)->isLit());
    outputs.setAlarmHolds({});
    EXPECT_EQ(outputs.relayStates(), "0100");
    EXPECT_TRUE(lamp(2)->isLit());
    EXPECT_EQ(lamp(2)->toolTip(), "Relay 2 is on (manual override until 13:00:00)\n"
                                  "Click to switch it off by hand.");
    // A press that ends outside the lamp is no click.
    QTest::mousePress(lamp(2), Qt::LeftButton);
    QTest::mouseRelease(lamp(2), Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(outputs.relayStates(), "0100");
}

} // namespace
