// The window's energy and alarm views fed by a real device peer on 127.0.0.1: alarms set in the
// "Alarms…" dialog mark the meter, the read-out and the status bar; the power row shows W and
// today's energy.

#include "MainWindowFixture.h"
#include "support/Waiting.h"

#include "channels/ChannelWatch.h"
#include "link/FrameDecoder.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Readout.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace vora;

namespace {

// A local TCP server stands in for the device. peer is the accepted socket and stays null until
// connectWithChannels.
struct WatchWindow : test::MainWindowFixture {
    QTcpServer server;
    QTcpSocket* peer = nullptr;

    WatchWindow() {
        create();
        // Port 0 lets the system pick a free port. That port is typed into the window and saved
        // with WriteIP, so Connect reaches this server.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        find<QLineEdit>("IpEdit")->setText("127.0.0.1");
        find<QLineEdit>("PortEdit")->setText(QString::number(server.serverPort()));
        find<QPushButton>("WriteIP")->click();
    }

    // Channel 1 in volts and channel 2 in amperes, both on, then connected to the peer.
    void connectWithChannels() {
        // Index 1 is Voltage and index 0 is Ampere, so channel 1 reads volts and channel 2
        // amperes.
        find<QComboBox>("Meter1DropDown")->setCurrentIndex(1);
        find<QComboBox>("Meter2DropDown")->setCurrentIndex(0);
        find<QCheckBox>("EnDis1")->setChecked(true);
        find<QCheckBox>("EnDis2")->setChecked(true);
        find<QPushButton>("Connect")->click();
        ASSERT_TRUE(server.waitForNewConnection(test::kPatientMs));
        peer = server.nextPendingConnection();
        ASSERT_NE(peer, nullptr);
        // An accepted socket alone does not show the window is ready, so this waits until its
        // ChannelWatch reports being connected.
        ASSERT_TRUE(test::waitUntil([&] { return window->channelWatch().connected(); }));
    }

    // Sends a frame with channel 1's and 2's words and waits until channel 1 shows `shown`.
    void send(quint16 word1, quint16 word2, const QString& shown) {
        // All other words stay zero. Each channel's word sits at that channel's channelWordIndex,
        // and frameBytes turns the words into bytes for the wire.
        FrameWords words{};
        words[channelWordIndex(1)] = word1;
        words[channelWordIndex(2)] = word2;
        peer->write(frameBytes(words));
        peer->flush();
        // Frames are read asynchronously, so the check waits until channel 1's read-out shows the
        // expected text, which uses a comma as decimal mark.
        EXPECT_TRUE(test::waitUntil([&] { return text("Meter1dig") == shown; }))
            << text("Meter1dig").toStdString();
    }

    void trigger(const QString& action) { find<QAction>(action)->trigger(); }
};

TEST(ChannelWatchWindow, AlarmFromTheWireMarksTheMeterAndTheStatusBar) {
    WatchWindow w;
    // Setup > "Alarms…": channel 1 above 100 V, at once.
    w.env.ui.dialogAnswers.push_back([](QDialog& d) {
        d.findChild<QCheckBox*>("Alarm1Enabled")->setChecked(true);
        d.findChild<QLineEdit*>("Alarm1High")->setText("100");
        d.findChild<QLineEdit*>("Alarm1Hysteresis")->setText("5");
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return d.result();
    });
    w.trigger("AlarmSettings");
    // The dialog is recorded by its title, once.
    EXPECT_EQ(w.env.ui.texts(ScriptedInteraction::Kind::Dialog), QStringList{"Alarms"});
    EXPECT_EQ(w.env.stored(keys::Alarms, "Channel1 high"), "100");
    w.connectWithChannels();
    auto* meter = w.find<AnalogMeter>("Meter1");
    auto* readout = w.find<Readout>("Meter1dig");
    auto* status = w.find<QLabel>("AlarmStatus");
    EXPECT_FALSE(meter->alarmMark());
    // With no reading yet, neither the meter nor the status label shows an alarm.
    EXPECT_TRUE(status->isHidden());

    w.send(550, 0, "14,62"); // 14.6 V: no alarm
    EXPECT_FALSE(meter->alarmMark());
    w.send(4095, 0, "109,6"); // 109.7 V: above 100 V
    EXPECT_TRUE(meter->alarmMark());
    EXPECT_TRUE(readout->alarmMark());
    EXPECT_FALSE(w.find<AnalogMeter>("Meter2")->alarmMark());
    EXPECT_FALSE(status->isHidden());
    // The status text names the channel by its default name and gives the limit in channel 1's
    // unit.
    EXPECT_EQ(status->text(), "Alarm: Meter1 above 100 V");
    // An alarm turns the status text red, 220, 0, 0.
    EXPECT_EQ(status->palette().color(QPalette::WindowText), QColor(220, 0, 0));

    w.send(549, 0, "15,79"); // back below 95 V: cleared
    EXPECT_FALSE(meter->alarmMark());
    EXPECT_FALSE(readout->alarmMark());
    EXPECT_TRUE(status->isHidden());
    // No error report was raised at any point during the alarm's rise and fall.
    EXPECT_TRUE(w.env.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
}

// The energy answer builds power 1 from voltage choice 1 and current choice 2, names it "Panels"
// and turns on charge counting for channel 2. Once something counts, the power row appears.
TEST(ChannelWatchWindow, PowerRowShowsWattsAndTodaysEnergy) {
    WatchWindow w;
    EXPECT_TRUE(w.find<QWidget>("PowerRow")->isHidden()); // nothing counts yet
    w.env.ui.dialogAnswers.push_back([](QDialog& d) {
        d.findChild<QComboBox*>("Power1Voltage")->setCurrentIndex(1);
        d.findChild<QComboBox*>("Power1Current")->setCurrentIndex(2);
        d.findChild<QLineEdit*>("Power1Name")->setText("Panels");
        d.findChild<QCheckBox*>("Charge2Count")->setChecked(true);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        return d.result();
    });
    // Here the connection comes before the energy settings, which take effect on a window that is
    // already connected.
    w.connectWithChannels();
    w.trigger("EnergySettings");
    EXPECT_EQ(w.env.stored(keys::Energy, "Power1 name"), "Panels");
    EXPECT_FALSE(w.find<QWidget>("PowerRow")->isHidden());

    auto* power = w.find<QLabel>("Power1Reading");
    w.send(4095, 3000, "109,6");
    // Two frames, one second apart on the environment's hand-driven clock, give the watch a span
    // to add energy over, so today's energy is above zero.
    w.env.clock.advanceSeconds(1);
    w.send(550, 3000, "14,62");
    const ChannelWatch& watch = w.window->channelWatch();
    ASSERT_TRUE(watch.powerWatts(1).has_value());
    // The row follows the watch's one-second signal.
    EXPECT_TRUE(test::waitUntil([&] { return !power->text().contains(u'–'); }))
        << power->text().toStdString();
    // Today's incoming total is divided by 1000 to match the label's kWh.
    const double kwh = watch.todayTotals({EnergyCounterId::Kind::Energy, 1}).in / 1000;
    EXPECT_GT(kwh, 0);
    // The expected text is built from the watch's own numbers, with one decimal for watts and
    // three for kWh and the dot turned into a comma: 1234.56 W reads "1234,6".
    const QString expected = QStringLiteral("Panels: %1 W, today %2 kWh")
                                 .arg(QString::number(*watch.powerWatts(1), 'f', 1).replace('.', ','),
                                      QString::number(kwh, 'f', 3).replace('.', ','));
    // The label is refreshed by the watch's signal, not by the frame itself, so the check waits
    // for it.
    EXPECT_TRUE(test::waitUntil([&] { return power->text() == expected; })) << power->text().toStdString();
    EXPECT_TRUE(w.find<QLabel>("Charge2Reading")->text().endsWith(" Ah"));
}

} // namespace
