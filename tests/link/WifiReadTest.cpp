/*
 * Tests the network panel's controls and stored settings, and how wifiRead turns frame bytes into
 * each channel's read-out, value label, meter position and model base, plus the Edit4..Edit8
 * diagnostics. The decoding tests feed frames straight to wifiRead without a socket. Expected
 * values come from the worked-value table, decodeChannel and channelBaseValue. Further cases cover
 * disabled channels, names read again on each frame, meter clamping, partial frames, and a store
 * failure that ends a single frame.
 */
#include "LinkFixture.h"
#include "WorkedValues.h"
#include "widgets/Readout.h"

#include "channels/ChannelCount.h"
#include "channels/ui/UnitSelector.h"
#include "platform/Services.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Led.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace vora;
using namespace vora::test;
using Kind = ScriptedInteraction::Kind;

namespace {

void nameChannels(const QString& prefix = QStringLiteral("Meter")) {
    for (int n = 1; n <= kChannelCount; ++n)
        WriteSetting(keys::Names, meterNameName(n), prefix + QString::number(n));
}

} // namespace

TEST(NetworkPanel, BuiltWithItsControlsAndStartsDisconnected) {
    LinkFixture f;
    auto* panel = qobject_cast<QGroupBox*>(f.panel);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), "IpConnection");
    EXPECT_EQ(panel->title(), "Network settings");
    // These are the edits' contents before any address has been applied.
    EXPECT_EQ(f.find<QLineEdit>("IpEdit")->text(), "0.0.0.0");
    EXPECT_EQ(f.find<QLineEdit>("PortEdit")->text(), "0");
    EXPECT_EQ(f.find<QPushButton>("WriteIP")->text(), "Write ip address and port");
    EXPECT_EQ(f.state(), "DisConnected");
    EXPECT_FALSE(f.ledLit());
    EXPECT_EQ(f.find<QCheckBox>("AutoReconnect")->text(), "Reconnect automatically");
    EXPECT_FALSE(f.find<QCheckBox>("AutoReconnect")->isChecked());
    QStringList labels;
    for (auto* label : panel->findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("IP ADRESS"));
    EXPECT_TRUE(labels.contains("PORT"));
    EXPECT_EQ(f.link->socket().objectName(), "wifi");
    EXPECT_FALSE(f.link->socket().isActive());

    QWidget* diagnostics = f.diagnostics;
    EXPECT_TRUE(diagnostics->isHidden());
    for (int n = 4; n <= 8; ++n)
        EXPECT_TRUE(f.find<Readout>(QStringLiteral("Edit%1").arg(n))->isHidden()) << n;
    EXPECT_EQ(f.find<QPushButton>("Button123")->text(), "Button123");
    EXPECT_TRUE(f.find<QPushButton>("Button123")->isHidden());
}

TEST(NetworkPanel, ApplyStoredAddressFillsEditsSocketAndReconnectBox) {
    LinkFixture f;
    // The setting is written before storeAddress because applying the address also sets the
    // reconnect box.
    WriteSetting(keys::Root, names::AutoReconnect, "yes");
    f.storeAddress("127.0.0.1", "2000");
    auto* ip = f.find<QLineEdit>("IpEdit");
    // An applied IP address is drawn in red.
    EXPECT_EQ(ip->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(ip->text(), "127.0.0.1");
    EXPECT_EQ(f.find<QLineEdit>("PortEdit")->text(), "2000");
    EXPECT_EQ(f.link->socket().host(), "127.0.0.1");
    EXPECT_EQ(f.link->socket().port(), 2000);
    EXPECT_TRUE(f.find<QCheckBox>("AutoReconnect")->isChecked());

    // A port text that is no integer raises after the host was applied.
    WriteSetting(keys::Root, names::InterfaceIp, "127.0.0.2");
    WriteSetting(keys::Root, names::Port, "20x0");
    try {
        f.panel->applyStoredAddress();
        FAIL() << "no error raised";
    } catch (const VoraError& e) {
        EXPECT_EQ(e.message(), "'20x0' is not a valid integer value");
    }
    EXPECT_EQ(f.link->socket().host(), "127.0.0.2");
    EXPECT_EQ(f.link->socket().port(), 2000);
    EXPECT_EQ(f.find<QLineEdit>("PortEdit")->text(), "20x0");
}

TEST(NetworkPanel, ReconnectBoxIsStoredAsYesOrNo) {
    LinkFixture f;
    auto* box = f.find<QCheckBox>("AutoReconnect");
    box->click();
    EXPECT_EQ(f.env.stored(keys::Root, names::AutoReconnect), "yes");
    box->click();
    EXPECT_EQ(f.env.stored(keys::Root, names::AutoReconnect), "no");
    // Absent or any other text restores as off.
    WriteSetting(keys::Root, names::AutoReconnect, "Yes");
    f.storeAddress("127.0.0.1", "1");
    EXPECT_FALSE(box->isChecked());
}

TEST(WifiRead, WorkedValuesReachReadOutLabelMeterAndBase) {
    for (const QChar separator : {QChar(u','), QChar(u'.')}) {
        LinkFixture f;
        // The separator is switched for each pass; withSeparator rewrites each row's expected text
        // to match it.
        services().regional.decimalSeparator = separator;
        nameChannels("Ch");
        for (Channel& c : f.channels)
            f.model.setRange(c.number, -200, 200);
        for (const WorkedValue& row : kWorkedValues) {
            SCOPED_TRACE(testing::Message() << "channel " << row.channel << " word " << row.word << " unit "
                                            << row.unit << " separator " << char(separator.unicode()));
            // Only the row's channel is left enabled for each row.
            f.enableAll(false);
            Channel& c = f.channel(row.channel);
            c.enable->setChecked(true);
            if (usesUnit(row.channel))
                f.setUnit(row.channel, row.unit);
            f.link->wifiRead(frameBytes(withWord(row.channel, row.word)));
            const QString text = withSeparator(row.text, separator);
            EXPECT_EQ(c.digital->text(), text);
            EXPECT_EQ(c.valueLabel->text(), QStringLiteral("Ch%1 = ").arg(row.channel) + text);
            EXPECT_EQ(c.meter->position(), row.position);
            EXPECT_EQ(f.record(row.channel).base,
                      decodeChannel(row.channel, withWord(row.channel, row.word), row.unit, u'.').base);
        }
        EXPECT_TRUE(f.env.ui.shown.empty());
    }
}

TEST(WifiRead, AllZeroFrameWithEveryChannelOn) {
    LinkFixture f;
    nameChannels();
    f.enableAll();
    for (int n = 1; n <= 4; ++n)
        f.setUnit(n, 1);
    f.link->wifiRead(QByteArray(kFrameSize, '\0'));
    // An all-zero frame still gives non-zero texts on some channels. With unit 1, channels 1 to 3
    // show "1,196", channel 6 shows "-85,1" and channel 7 shows "-8,35".
    const char* texts[] = {"1,196", "1,196", "1,196", "0", "0", "-85,1", "-8,35", "0", "0"};
    for (int n = 1; n <= kChannelCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(f.channel(n).digital->text(), QString::fromLatin1(texts[n - 1]));
        EXPECT_EQ(f.channel(n).valueLabel->text(), QStringLiteral("Meter%1 = %2").arg(n).arg(texts[n - 1]));
        // Negative values stop at the meter's minimum of 0.
        EXPECT_EQ(f.channel(n).meter->position(), n <= 3 ? 1 : 0);
    }
    for (int n = 4; n <= 8; ++n)
        EXPECT_EQ(f.edit(n), "0");
}

TEST(WifiRead, DisabledChannelsStayAsTheyAreAndDiagnosticsAlwaysUpdate) {
    LinkFixture f;
    f.enableAll();
    for (int n : {2, 6}) {
        f.channel(n).enable->setChecked(false);
        f.channel(n).digital->setText("keep");
        f.channel(n).valueLabel->setText("label");
        f.channel(n).meter->setPosition(77);
        // Disabled channels 2 and 6 get base 7 and marked widgets, so any change made by the frame
        // would show.
        f.setBase(n, 7.0L);
    }
    const FrameWords words{101, 102, 103, 104, 105, 106, 107, 2200, 109};
    f.link->wifiRead(frameBytes(words));
    for (int n : {2, 6}) {
        EXPECT_EQ(f.channel(n).digital->text(), "keep");
        EXPECT_EQ(f.channel(n).valueLabel->text(), "label");
        EXPECT_EQ(f.channel(n).meter->position(), 77);
        EXPECT_EQ(f.record(n).base, 7.0L);
    }
    EXPECT_EQ(f.channel(8).digital->text(), "1,836"); // channel 8 reads word 7 too
    EXPECT_EQ(QStringList({f.edit(4), f.edit(5), f.edit(6), f.edit(7), f.edit(8)}),
              QStringList({"101", "106", "107", "2200", "109"}));

    f.enableAll(false);
    // With every channel off, the diagnostics still follow the frame, while channel 8 keeps its
    // last read-out.
    f.link->wifiRead(frameBytes({1, 2, 3, 4, 5, 6, 7, 8, 65535}));
    EXPECT_EQ(QStringList({f.edit(4), f.edit(5), f.edit(6), f.edit(7), f.edit(8)}),
              QStringList({"1", "6", "7", "8", "65535"}));
    EXPECT_EQ(f.channel(8).digital->text(), "1,836");

    // Button123 empties Edit4 and leaves Edit5 as it was.
    f.click("Button123");
    EXPECT_EQ(f.edit(4), "");
    EXPECT_EQ(f.edit(5), "6");
}

TEST(WifiRead, NameIsReadOnEveryFrameAndAbsentNameIsEmpty) {
    LinkFixture f;
    f.channel(5).enable->setChecked(true);
    FrameWords words{};
    words[4] = 1000;
    f.link->wifiRead(frameBytes(words));
    // With no name stored the label begins with " = "; word 1000 on channel 5 reads "0,834".
    EXPECT_EQ(f.channel(5).valueLabel->text(), " = 0,834");
    WriteSetting(keys::Names, meterNameName(5), "Battery");
    f.link->wifiRead(frameBytes(words));
    EXPECT_EQ(f.channel(5).valueLabel->text(), "Battery = 0,834");
}

TEST(WifiRead, MeterClampsTheRoundedValueIntoItsRange) {
    LinkFixture f;
    f.channel(1).enable->setChecked(true);
    f.model.setRange(1, 10, 20);
    // Unit 2 reads 0, below the range 10..20, so the meter stops at 10; unit 0 reads 42 and stops
    // at 20.
    f.setUnit(1, 2); // Temperature: 0
    f.link->wifiRead(frameBytes(withWord(1, 1000)));
    EXPECT_EQ(f.channel(1).digital->text(), "0");
    EXPECT_EQ(f.channel(1).meter->position(), 10);
    f.setUnit(1, 0); // 42 A
    f.link->wifiRead(frameBytes(withWord(1, 1000)));
    EXPECT_EQ(f.channel(1).meter->position(), 20);
}

TEST(WifiRead, PartialFrameWaitsForItsRest) {
    LinkFixture f;
    const QByteArray frame = frameBytes({500, 0, 0, 0, 0, 0, 0, 0, 0});
    f.link->wifiRead(frame.left(5));
    EXPECT_EQ(f.edit(4), "");
    // The rest of the frame plus one byte of the next completes frame 1; the extra byte waits and
    // is not decoded.
    f.link->wifiRead(frame.mid(5) + frame.left(1));
    EXPECT_EQ(f.edit(4), "500");
}

TEST(WifiRead, StoreFailureOnANameEndsThatFrameOnly) {
    LinkFixture f;
    f.channel(1).enable->setChecked(true);
    f.channel(2).enable->setChecked(true);
    // An integer is stored where channel 1's name should be text, so each of the two frames
    // reports the same error.
    f.env.store().setInteger(keys::Names, meterNameName(1), 5);
    f.link->wifiRead(frameBytes(withWord(1, 1000)) + frameBytes({2000, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.messages(Kind::ErrorReport),
              QStringList({"Invalid data type for 'Meter1 name'.", "Invalid data type for 'Meter1 name'."}));
    EXPECT_EQ(f.edit(4), "2000");                                        // second frame decoded
    EXPECT_EQ(f.record(1).base, channelBaseValue(1, withWord(1, 2000))); // base kept before the name
    EXPECT_EQ(f.channel(2).digital->text(), "0,0");                      // the frame ended at channel 1
}
