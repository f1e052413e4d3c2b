/*
 * Drives the main window's per-channel settings as a user would and checks both the widgets and
 * the settings store. The fixture helpers find widgets by object name. The settings covered are
 * enabling a channel, choosing its unit, renaming it, setting its range and saving the sampling
 * rates. Every test builds a fresh window, so stored values start from the fixture's defaults.
 * Refusals are checked through the scripted interaction, which records messages and error reports
 * instead of showing them.
 */
#include "MainWindowFixture.h"

#include "platform/Services.h"
#include "recording/ui/LogGrid.h"
#include "settings/SettingNames.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/RadioGroup.h"
#include "widgets/Readout.h"

#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// The window is created in the constructor. Tests that must store a value before the window exists
// use the plain fixture instead.
struct ChannelFixture : test::MainWindowFixture {
    ChannelFixture() { create(); }
    void click(const QString& name) { find<QPushButton>(name)->click(); }
    // Clicks an item of a radio group as the user would.
    void choose(const QString& group, int item) {
        find<RadioGroup>(group)->findChildren<QRadioButton*>().at(item)->click();
    }
    // Sets the edit's text directly, with no key events; the checks under test run on the button
    // click that follows.
    void type(const QString& edit, const QString& text) { find<QLineEdit>(edit)->setText(text); }
};

} // namespace

TEST(ChannelEnable, SwitchingStoresStartsAndBlanks) {
    ChannelFixture f;
    auto* box = f.find<QCheckBox>("EnDis1");
    // Checking EnDis1 stores "true" under the channel's enable name and starts CmdTimer2; in these
    // tests each channel's timer is numbered one above it, as EnDis3 and CmdTimer4 show below.
    box->setChecked(true);
    EXPECT_EQ(f.env.stored(keys::EnableMeasurement, "Measure 1"), "true");
    EXPECT_TRUE(f.timer("CmdTimer2")->isActive());

    // Puts non-zero values on the read-out, the needle and the value label, so that unchecking has
    // something to blank.
    f.find<Readout>("Meter1dig")->setText("12,34");
    f.find<AnalogMeter>("Meter1")->setPosition(37);
    f.find<QLabel>("Meter1Value")->setText("Meter1 = 12,34");
    box->setChecked(false);
    EXPECT_EQ(f.env.stored(keys::EnableMeasurement, "Measure 1"), "false");
    EXPECT_FALSE(f.timer("CmdTimer2")->isActive());
    // The read-out resets to "0,0" and the needle to the meter's minimum, which is 0 here.
    EXPECT_EQ(f.text("Meter1dig"), "0,0");
    EXPECT_EQ(f.find<AnalogMeter>("Meter1")->position(), 0);
    EXPECT_EQ(f.text("Meter1Value"), "Meter1 = 12,34") << "the value label is left alone";

    // A meter whose minimum is above 0 shows its minimum.
    f.find<AnalogMeter>("Meter2")->setRange(10, 50);
    f.find<QCheckBox>("EnDis2")->setChecked(true);
    f.find<AnalogMeter>("Meter2")->setPosition(40);
    f.find<QCheckBox>("EnDis2")->setChecked(false);
    EXPECT_EQ(f.find<AnalogMeter>("Meter2")->position(), 10);
}

TEST(ChannelEnable, WriteFailureIsReportedAndTheSwitchStillHappens) {
    ChannelFixture f;
    // A copy of the live services with no store, installed only for this scope, makes the setting
    // write fail. The message names the key path, and the channel's timer still starts.
    Services broken = services();
    broken.store = nullptr;
    ScopedServices scope(broken);
    f.find<QCheckBox>("EnDis3")->setChecked(true);
    EXPECT_EQ(f.env.ui.texts(Kind::Message),
              QStringList({"Error opening/creating key : Tavrel\\Enable measurement"}));
    EXPECT_TRUE(f.timer("CmdTimer4")->isActive());
}

TEST(ChannelUnit, ChoosingAUnitStoresItAndTitlesTheAxis) {
    ChannelFixture f;
    // Index 1 of Meter2's selector is stored as the text "1" and titles the chart's left axis
    // "Voltage", the second entry of unitsOf.
    f.find<QComboBox>("Meter2DropDown")->setCurrentIndex(1);
    EXPECT_EQ(f.env.stored(keys::Units, "Meter2 unit"), "1");
    EXPECT_EQ(f.find<ChannelChart>("Chart2")->leftAxisTitle(), "Voltage");
    // One value whatever the case of its first spelling.
    EXPECT_EQ(f.env.store().values(keys::Units).size(), 9u);
    // Index 11 is the last of channel 9's twelve units, "CO".
    f.find<QComboBox>("Meter9DropDown")->setCurrentIndex(11);
    EXPECT_EQ(f.env.stored(keys::Units, "Meter9 unit"), "11");
    EXPECT_EQ(f.find<ChannelChart>("Chart9")->leftAxisTitle(), "CO");
}

// The unit stands beside the read-out in its own label; the read-out keeps the bare number.
TEST(ChannelUnit, TheReadoutsUnitLabelFollowsTheSelector) {
    ChannelFixture f;
    // Every channel starts at index 0, Ampere, shown as "A".
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(f.text(QString("Meter%1Unit").arg(n)), "A") << n;
    struct Case {
        int channel, index;
        const char* shown;
    } cases[] = {{2, 1, "V"}, {3, 2, "°C"}, {2, 0, "A"}, {9, 3, "%"}, {9, 9, "CH4"}, {9, 4, "Pressure"}};
    // A reading is shown first, so the last check proves that changing units leaves the read-out's
    // number alone.
    f.showReading(2, "12,34", 12);
    for (const Case& c : cases) {
        f.find<QComboBox>(QString("Meter%1DropDown").arg(c.channel))->setCurrentIndex(c.index);
        EXPECT_EQ(f.text(QString("Meter%1Unit").arg(c.channel)), QString::fromUtf8(c.shown)) << c.index;
    }
    EXPECT_EQ(f.text("Meter2dig"), "12,34");
}

TEST(ChannelUnit, TheUnitLabelShowsTheRestoredUnit) {
    test::MainWindowFixture f;
    f.seedDefaults();
    // Index 2, Temperature, is stored for Meter4 before the window exists, so the label can only
    // come from the restore.
    f.set(keys::Units, "Meter4 unit", "2");
    f.create();
    EXPECT_EQ(f.text("Meter4Unit"), "°C");
}

TEST(ChannelNames, RenamingShowsTheNameEverywhereAndStoresIt) {
    ChannelFixture f;
    f.showReading(3, "37", 37);
    // Item 2 is channel 3, and choosing it fills the rename edit with the current name.
    f.choose("RadioGroup1", 2);
    EXPECT_EQ(f.text("rename"), "Meter3");
    f.type("rename", "Pump");
    f.click("Ren");
    EXPECT_EQ(f.find<LogGrid>("LogGrid")->cell(4, 0), "Pump");
    EXPECT_EQ(f.find<RadioGroup>("RadioGroup1")->item(2), "Pump");
    EXPECT_EQ(f.find<RadioGroup>("RadioGroupRange")->item(2), "Pump");
    EXPECT_EQ(f.find<AnalogMeter>("Meter3")->caption(), "Pump");
    EXPECT_EQ(f.find<ChannelChart>("Chart3")->title(), "Pump");
    // The value label is built from the name, " = " and the value, so an empty name leaves " = 37"
    // below.
    EXPECT_EQ(f.text("Meter3Value"), "Pump = 37");
    EXPECT_EQ(f.env.stored(keys::Names, "Meter3 name"), "Pump");
    // The label of the channel's rate edit follows at once too (a deliberate change: see the
    // README's behaviour notes).
    QLabel* rateLabel = nullptr;
    // The rate label is found through its buddy, the channel's rate edit, not through its own
    // name.
    for (QLabel* label : f.window->findChildren<QLabel*>())
        if (label->buddy() == f.find<QLineEdit>("Meter3Timing"))
            rateLabel = label;
    ASSERT_NE(rateLabel, nullptr);
    EXPECT_EQ(rateLabel->text(), "Pump");

    // An empty name is accepted and stored as an empty string; the key is kept, not removed.
    f.type("rename", "");
    f.click("Ren");
    EXPECT_EQ(f.text("Meter3Value"), " = 37");
    EXPECT_TRUE(f.env.has(keys::Names, "Meter3 name"));
    EXPECT_EQ(f.env.stored(keys::Names, "Meter3 name"), "");
}

// Ren and SetRange are clicked once with nothing chosen and once with item 9, "Reserved". Neither
// click changes a name or a range, and nothing is reported.
TEST(ChannelNames, ReservedOrNoSelectionDoesNothing) {
    ChannelFixture f;
    f.type("rename", "X");
    f.type("min", "1");
    f.type("max", "2");
    f.click("Ren");
    f.click("SetRange");
    f.choose("RadioGroup1", 9);
    f.choose("RadioGroupRange", 9);
    f.click("Ren");
    f.click("SetRange");
    EXPECT_EQ(f.find<RadioGroup>("RadioGroup1")->item(9), "Reserved");
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(f.env.stored(keys::Names, meterNameName(n)), QString("Meter%1").arg(n));
    EXPECT_EQ(f.env.stored(keys::MinMax, "Meter1 min"), "0");
    EXPECT_TRUE(f.env.ui.shown.empty());
}

// Each case builds a fresh window and edits channel 2, whose range starts as 0 to 100. An accepted
// pair moves the meter, the chart axis and the store together; a refused pair leaves all three
// alone and reports one error. Equal limits are accepted, a minimum above the maximum is refused,
// and an empty field is refused like any text that is not a number.
TEST(ChannelRanges, SetRangeAppliesThePairOrNothing) {
    struct Case {
        QString min, max;
        int meterMin, meterMax;
        QString report; // empty: accepted and stored
    };
    const Case cases[] = {
        {"-10", "50", -10, 50, ""},
        {"20", "20", 20, 20, ""},
        {"150", "300", 150, 300, ""}, // wholly above the current range: one step
        {"60", "40", 0, 100, "Value out of range."},
        {"abc", "50", 0, 100, "'abc' is not a valid integer value."},
        {"10", "", 0, 100, "'' is not a valid integer value."},
    };
    for (const Case& c : cases) {
        ChannelFixture f;
        // Range item 1 is channel 2; choosing it loads the stored limits into the edits.
        f.choose("RadioGroupRange", 1);
        EXPECT_EQ(f.text("min"), "0");
        EXPECT_EQ(f.text("max"), "100");
        f.type("min", c.min);
        f.type("max", c.max);
        f.click("SetRange");
        auto* meter = f.find<AnalogMeter>("Meter2");
        auto* chart = f.find<ChannelChart>("Chart2");
        EXPECT_EQ(meter->minimum(), c.meterMin) << c.min.toStdString();
        EXPECT_EQ(meter->maximum(), c.meterMax) << c.max.toStdString();
        EXPECT_EQ(chart->leftMinimum(), c.meterMin);
        EXPECT_EQ(chart->leftMaximum(), c.meterMax);
        if (c.report.isEmpty()) {
            EXPECT_TRUE(f.env.ui.shown.empty());
            // The limits are stored as the text typed, not as numbers formatted again.
            EXPECT_EQ(f.env.stored(keys::MinMax, "Meter2 min"), c.min);
            EXPECT_EQ(f.env.stored(keys::MinMax, "Meter2 max"), c.max);
        } else {
            EXPECT_EQ(f.env.ui.texts(Kind::ErrorReport), QStringList({c.report}));
            EXPECT_EQ(f.env.stored(keys::MinMax, "Meter2 min"), "0");
            EXPECT_EQ(f.env.stored(keys::MinMax, "Meter2 max"), "100");
        }
    }
}

TEST(ChannelRanges, NeedleFollowsTheNewLimitsAndStoredTextsAreShown) {
    ChannelFixture f;
    f.find<AnalogMeter>("Meter1")->setPosition(90);
    // "05" is written straight to the store. Choosing the channel then shows it unchanged, and
    // SetRange stores it back as "05", not "5".
    f.set(keys::MinMax, "Meter1 min", "05");
    f.choose("RadioGroupRange", 0);
    EXPECT_EQ(f.text("min"), "05");
    f.type("max", "50");
    f.click("SetRange");
    // The needle, left at 90, is held to the new maximum of 50.
    EXPECT_EQ(f.find<AnalogMeter>("Meter1")->position(), 50);
    EXPECT_EQ(f.env.stored(keys::MinMax, "Meter1 min"), "05");
}

// Only Meter1Timing is checked against 1 to 60. A valid rate is copied into every channel's edit
// and stored under all nine names. A refused rate leaves each edit as typed (Meter1 its value,
// Meter5 17, the others the default 5) and every stored rate at 5. Out-of-range rates come as a
// Message, and non-numbers as an error report.
TEST(SamplingRates, SaveValidatesChannelOneAndStoresItForAll) {
    struct Case {
        QString rate;
        bool stored;
        QString message;
        Kind kind;
    };
    const Case cases[] = {
        {"60", true, "", Kind::Message},
        {"05", true, "", Kind::Message},
        {"1", true, "", Kind::Message},
        {"61", false, "Value is not i range ! Must be between 1-60", Kind::Message},
        {"0", false, "Value is not i range ! Must be between 1-60", Kind::Message},
        {"", false, "'' is not a valid integer value.", Kind::ErrorReport},
    };
    for (const Case& c : cases) {
        ChannelFixture f;
        f.type("Meter1Timing", c.rate);
        f.type("Meter5Timing", "17");
        f.click("SaveRates");
        for (int n = 1; n <= 9; ++n) {
            // For "61": channel 1 shows "61", channel 5 shows "17" and the rest show "5".
            const QString expected = c.stored ? c.rate : (n == 1 ? c.rate : n == 5 ? "17" : "5");
            EXPECT_EQ(f.text(QString("Meter%1Timing").arg(n)), expected) << c.rate.toStdString() << " " << n;
            EXPECT_EQ(f.env.stored(keys::TimeRates, meterRateName(n)), c.stored ? c.rate : "5");
        }
        // Saving changes no timer's interval: CmdTimer2 stays at 5000 ms.
        EXPECT_EQ(f.timer("CmdTimer2")->interval(), 5000) << "running timers keep their interval";
        if (c.stored) {
            EXPECT_TRUE(f.env.ui.shown.empty());
        } else {
            EXPECT_EQ(f.env.ui.texts(c.kind), QStringList({c.message}));
        }
    }
}
