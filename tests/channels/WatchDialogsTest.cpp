// The "Energy…" and "Alarms…" dialogs as real widgets offscreen: what they refuse and say, and
// what they store and apply.

#include "channels/ChannelWatch.h"
#include "channels/ui/AlarmsDialog.h"
#include "channels/ui/EnergyDialog.h"
#include "support/SampleSettings.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace vora;

namespace {

// Unit indices passed to setUnitIndex. The dialogs' messages show index 0 as 'Ampere' and index 1
// as 'Voltage'.
constexpr int kAmpere = 0;
constexpr int kVoltage = 1;

// Channels 1 and 3 in volts ("Battery" on 3), 2 in amperes, the rest in their first unit.
struct DialogRig {
    test::TestEnv env;
    ChannelModel model;
    ChannelWatch watch{model};

    DialogRig() {
        // Stops the watch's timer so it does not fire while a test runs.
        watch.timer()->stop();
        model.setUnitIndex(1, kVoltage);
        model.setUnitIndex(2, kAmpere);
        model.setUnitIndex(3, kVoltage);
        model.setName(3, QStringLiteral("Battery"));
    }

    template <typename T> static T* child(QDialog& d, const QString& name) {
        // A missing control is looked up by object name and recorded as a test failure.
        T* w = d.findChild<T*>(name);
        if (!w)
            ADD_FAILURE() << "no control " << name.toStdString();
        return w;
    }

    // Opens the dialog with `edit`, lets `fill` set its controls, presses OK and notes what the
    // dialog said; the dialog's result is the answer.
    QString pressOk(const std::function<bool(ChannelWatch&, QWidget*)>& edit, const QString& problemLabel,
                    const std::function<void(QDialog&)>& fill, bool* stored = nullptr) {
        QString said;
        // The queued answer handles the dialog that edit opens. It captures said by reference, so
        // it must run before pressOk returns, which it does inside edit.
        env.ui.dialogAnswers.push_back([&](QDialog& d) {
            fill(d);
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            // The problem label is read after OK is clicked. If OK was refused, it holds the
            // reason.
            said = child<QLabel>(d, problemLabel)->text();
            // The dialog's result becomes the answer given for the dialog.
            return d.result();
        });
        // edit's return value tells whether the settings were stored.
        const bool done = edit(watch, nullptr);
        if (stored)
            *stored = done;
        return said;
    }

    // The next dialog is read back and closed without changing anything.
    void look(const std::function<void(QDialog&)>& read) {
        // read is copied because the answer runs later, after look has returned.
        env.ui.dialogAnswers.push_back([read](QDialog& d) {
            read(d);
            return int(QDialog::Rejected);
        });
    }
};

void choose(QDialog& d, const QString& name, int channel) {
    // The combo index equals the channel number.
    DialogRig::child<QComboBox>(d, name)->setCurrentIndex(channel); // item 0 is "none"
}

TEST(EnergyDialog, RefusesDefinitionsThatCannotCountAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> fill;
        const char* rowLabel; // the reason beside the definition
        const char* said;     // the reason OK gives
    };
    const Case cases[] = {
        {"voltage without current", [](QDialog& d) { choose(d, "Power1Voltage", 1); }, "Power1Problem",
         "Power1 is not counted: the current channel must be a channel number from 1 to 9."},
        {"one channel twice",
         [](QDialog& d) {
             choose(d, "Power2Voltage", 1);
             choose(d, "Power2Current", 1);
         },
         "Power2Problem",
         "Power2 is not counted: channel 1 cannot be both the voltage and the current channel."},
        {"pair the wrong way round",
         [](QDialog& d) {
             // Channel 2 is in amperes and channel 1 in volts, so the pair is the wrong way round.
             // Its name 'Load' replaces 'Power3' in the message.
             choose(d, "Power3Voltage", 2);
             choose(d, "Power3Current", 1);
             DialogRig::child<QLineEdit>(d, "Power3Name")->setText("Load");
         },
         "Power3Problem", "Load is not counted: the voltage channel 2 shows 'Ampere', not 'Voltage'."},
        {"charge of a voltage channel",
         [](QDialog& d) { DialogRig::child<QCheckBox>(d, "Charge3Count")->setChecked(true); },
         "Charge3Problem", "Charge of channel 3 is not counted: channel 3 shows 'Voltage', not 'Ampere'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh rig, so nothing stored by one case reaches the next.
        DialogRig rig;
        QString beside;
        // stored starts as true, so the check below proves that edit returned false.
        bool stored = true;
        const QString said = rig.pressOk(
            editEnergySettings, "EnergyProblem",
            [&](QDialog& d) {
                c.fill(d);
                beside = DialogRig::child<QLabel>(d, c.rowLabel)->text();
            },
            &stored);
        EXPECT_EQ(said, QStringLiteral("Not saved: ") + c.said);
        EXPECT_FALSE(beside.isEmpty());
        // The reason beside the row is part of the message OK gives.
        EXPECT_TRUE(QString(c.said).contains(beside)) << beside.toStdString();
        EXPECT_FALSE(stored);
        EXPECT_FALSE(rig.env.store().keyExists(keys::Energy));
        // A refused dialog leaves the watch's settings at their defaults.
        EXPECT_EQ(rig.watch.energySettings(), EnergySettings{});
    }
}

TEST(EnergyDialog, StoresAndAppliesWhatItShows) {
    DialogRig rig;
    bool stored = false;
    const QString said = rig.pressOk(
        editEnergySettings, "EnergyProblem",
        [](QDialog& d) {
            choose(d, "Power1Voltage", 1);
            choose(d, "Power1Current", 2);
            // The surrounding spaces are trimmed before the name is stored and applied.
            DialogRig::child<QLineEdit>(d, "Power1Name")->setText(" Panels ");
            // Charge2 is channel 2, in amperes, and lands in charge[1].
            DialogRig::child<QCheckBox>(d, "Charge2Count")->setChecked(true);
            DialogRig::child<QCheckBox>(d, "Charge2Signed")->setChecked(true);
            DialogRig::child<QSpinBox>(d, "MaxGap")->setValue(20);
        },
        &stored);
    EXPECT_TRUE(stored);
    EXPECT_EQ(said, "");
    EnergySettings expected;
    expected.power[0] = {1, 2, QStringLiteral("Panels")};
    expected.charge[1] = {true, true};
    expected.maxGapSeconds = 20;
    EXPECT_EQ(readEnergySettings(nullptr), expected);
    // Each field is stored under its own key, such as "Power1 voltage".
    EXPECT_EQ(rig.env.stored(keys::Energy, "Power1 voltage"), "1");
    EXPECT_EQ(rig.env.stored(keys::Energy, "Power1 name"), "Panels");
    EXPECT_EQ(rig.watch.energySettings(), expected);
    // Saving also reconfigures the watch's tracker, which now counts Power1.
    EXPECT_TRUE(rig.watch.tracker().counts({EnergyCounterId::Kind::Energy, 1}));

    // Opened again, it shows what was stored.
    EnergySettings shown;
    // The dialog is read through settings() and then rejected, so editEnergySettings returns false
    // and nothing changes.
    rig.look([&](QDialog& d) { shown = static_cast<EnergyDialog&>(d).settings(); });
    EXPECT_FALSE(editEnergySettings(rig.watch, nullptr));
    EXPECT_EQ(shown, expected);
}

TEST(AlarmsDialog, RefusesWhatCannotBeAnAlarmAndNamesTheChannel) {
    struct Case {
        const char* what;
        std::function<void(QDialog&)> fill;
        const char* said;
    };
    const auto text = [](const char* name, const char* value) {
        // Makes a fill that types value into the line edit named name.
        return [=](QDialog& d) { DialogRig::child<QLineEdit>(d, name)->setText(value); };
    };
    const Case cases[] = {
        {"low not a number", text("Alarm3Low", "11.8V"),
         "Channel 3: the low threshold '11.8V' is not a number."},
        {"high not a number", text("Alarm5High", "lots"),
         "Channel 5: the high threshold 'lots' is not a number."},
        {"low above high",
         [](QDialog& d) {
             DialogRig::child<QLineEdit>(d, "Alarm1Low")->setText("12");
             // "11,5" is read as 11.5, so the low 12 lies above the high.
             DialogRig::child<QLineEdit>(d, "Alarm1High")->setText("11,5");
         },
         "Channel 1: the low threshold must be below the high threshold."},
        {"negative hysteresis", text("Alarm2Hysteresis", "-0,5"),
         "Channel 2: the hysteresis cannot be negative."},
        {"enabled without thresholds",
         [](QDialog& d) { DialogRig::child<QCheckBox>(d, "Alarm9Enabled")->setChecked(true); },
         "Channel 9: an enabled alarm needs a low or a high threshold."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogRig rig;
        bool stored = true;
        // Each case expects OK to be refused with the channel named in the message.
        const QString said = rig.pressOk(editAlarmSettings, "AlarmProblem", c.fill, &stored);
        EXPECT_EQ(said, QStringLiteral("Not saved: ") + c.said);
        EXPECT_FALSE(stored);
        // A refused dialog writes nothing under the alarms key.
        EXPECT_FALSE(rig.env.store().keyExists(keys::Alarms));
    }
}

TEST(AlarmsDialog, StoresAndAppliesTheLowVoltageDisconnect) {
    DialogRig rig;
    bool stored = false;
    const QString said = rig.pressOk(
        editAlarmSettings, "AlarmProblem",
        [](QDialog& d) {
            DialogRig::child<QCheckBox>(d, "Alarm3Enabled")->setChecked(true);
            // Typed with a comma, the value is stored as "11.8".
            DialogRig::child<QLineEdit>(d, "Alarm3Low")->setText("11,8"); // the regional separator
            DialogRig::child<QLineEdit>(d, "Alarm3Hysteresis")->setText("0.8");
            DialogRig::child<QSpinBox>(d, "Alarm3Delay")->setValue(30);
            DialogRig::child<QComboBox>(d, "Alarm3Relay")->setCurrentIndex(2);
            // Index 0 means the relay is held off, which is stored as "off".
            DialogRig::child<QComboBox>(d, "Alarm3RelayState")->setCurrentIndex(0); // held off
            DialogRig::child<QSpinBox>(d, "NoFrameSeconds")->setValue(15);
        },
        &stored);
    EXPECT_TRUE(stored);
    EXPECT_EQ(said, "");
    AlarmSettings expected = test::lowVoltageDisconnect();
    // The expected settings are the shared low-voltage-disconnect sample with the no-frame time
    // set to 15.
    expected.noFrameSeconds = 15;
    EXPECT_EQ(readAlarmSettings(nullptr), expected);
    EXPECT_EQ(rig.env.stored(keys::Alarms, "Channel3 low"), "11.8");
    EXPECT_EQ(rig.env.stored(keys::Alarms, "Channel3 action state"), "off");
    EXPECT_EQ(rig.watch.alarmSettings(), expected);

    // Opened again, it shows the stored numbers with the regional separator.
    QString low, hysteresis, relay;
    // The reopened dialog is read back and rejected, so editAlarmSettings returns false.
    rig.look([&](QDialog& d) {
        low = DialogRig::child<QLineEdit>(d, "Alarm3Low")->text();
        hysteresis = DialogRig::child<QLineEdit>(d, "Alarm3Hysteresis")->text();
        relay = DialogRig::child<QComboBox>(d, "Alarm3Relay")->currentText();
    });
    EXPECT_FALSE(editAlarmSettings(rig.watch, nullptr));
    // The stored "11.8" and "0.8" are shown with a comma again.
    EXPECT_EQ(low, "11,8");
    EXPECT_EQ(hysteresis, "0,8");
    EXPECT_EQ(relay, "Relay 2");
}

} // namespace
