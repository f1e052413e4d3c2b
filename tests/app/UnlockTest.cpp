/*
 * Exercises the main window's checkable UnlockControls action through MainWindowFixture, which
 * builds the window, finds its children by object name and records stored settings in f.env.
 * Triggering the action enables exactly the controls listed by lockedControls() and stores the
 * choice under kOptions and kUnlock. Triggering it again restores the earlier disabled set. A
 * stored "true" is applied when the window is created, and once unlocked the controls' own
 * handlers write user edits to the store.
 */
#include "MainWindowFixture.h"
#include "app/UnlockOption.h"
#include "channels/ChannelCount.h"
#include "settings/SettingNames.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vora;

namespace {

// The escaped backslash gives a single backslash in the key path; kUnlock is the value name stored
// under it.
const QString kOptions = "Tavrel\\Options";
const QString kUnlock = "Unlock all controls";

// Returns the object names of all disabled descendants, skipping unnamed widgets because they
// cannot be matched by name. Qt's isEnabled() is also false for a child of a disabled parent, so
// such children are counted too.
QSet<QString> disabledControls(QWidget& window) {
    QSet<QString> names;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (!w->isEnabled() && !w->objectName().isEmpty())
            names.insert(w->objectName());
    return names;
}

// Types into an edit as a user would; a disabled edit takes no keys.
void retype(QLineEdit* edit, const QString& text) {
    // Selecting all and deleting first makes the typed text replace the old text instead of
    // joining it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

// Nineteen fixed names plus one MeterNTiming per channel must make 28, so this check holds only
// when kChannelCount is 9.
TEST(Unlock, EnablesExactlyTheLockedControlsAndLocksThemAgain) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    auto* unlock = f.find<QAction>("UnlockControls");
    EXPECT_TRUE(unlock->isCheckable());
    EXPECT_FALSE(unlock->isChecked());
    const QStringList names = w.lockedControls().names();
    // Building a set drops order and duplicates, so a duplicated name would show up as a size
    // below 28.
    const QSet<QString> locked(names.begin(), names.end());
    EXPECT_EQ(locked.size(), 28);
    QSet<QString> expected{"EnDis4",       "EnDis5",       "EnDis8",       "EnDis9",       "Meter9DropDown",
                           "Rel1CheckBox", "Rel2CheckBox", "Rel3CheckBox", "Rel4CheckBox", "Triac1Check",
                           "Triac2Check",  "Triac1On",     "Triac2On",     "Triac1Off",    "Triac2Off",
                           "Triac1DateON", "Triac2DateOn", "Triac1OfDate", "Triac2OfDate"};
    for (int n = 1; n <= kChannelCount; ++n)
        expected.insert(QString("Meter%1Timing").arg(n));
    EXPECT_EQ(locked, expected) << "the panels lock exactly these controls";
    const QSet<QString> before = disabledControls(w);
    // QSet::contains with a set argument tests for a subset.
    EXPECT_TRUE(before.contains(locked)) << "every listed control starts disabled";

    unlock->trigger();
    // The difference of before and after is exactly what became enabled; equality means no other
    // control was enabled and no listed one stayed disabled.
    EXPECT_EQ(before - disabledControls(w), locked) << "exactly the listed controls are enabled";
    EXPECT_EQ(f.env.stored(kOptions, kUnlock), "true");

    unlock->trigger();
    EXPECT_EQ(disabledControls(w), before);
    EXPECT_EQ(f.env.stored(kOptions, kUnlock), "false");
}

// The first fixture stores "true" before create(), so construction reads it; the second stores
// "True" and shows the match is case-sensitive.
TEST(Unlock, StoredChoiceIsRestoredAtTheNextStart) {
    test::MainWindowFixture f;
    f.seedDefaults();
    f.set(kOptions, kUnlock, "true");
    TForm10& w = f.create();
    EXPECT_TRUE(f.find<QAction>("UnlockControls")->isChecked());
    for (const QString& name : w.lockedControls().names())
        EXPECT_TRUE(f.find<QWidget>(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(f.env.ui.shown.empty());

    test::MainWindowFixture g;
    g.seedDefaults();
    g.set(kOptions, kUnlock, "True"); // only the exact word unlocks
    g.create();
    EXPECT_FALSE(g.find<QAction>("UnlockControls")->isChecked());
    EXPECT_FALSE(g.find<QWidget>("EnDis4")->isEnabled());
}

// Once unlocked, the controls' own handlers store what the user does, with the same texts as
// the controls that were never locked.
TEST(Unlock, EditsOfUnlockedControlsAreStored) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    w.show();
    // Locked, a click and typing change nothing.
    f.find<QCheckBox>("EnDis4")->click();
    EXPECT_FALSE(f.find<QCheckBox>("EnDis4")->isChecked());
    retype(f.find<QLineEdit>("Triac1On"), "07:15:00");
    EXPECT_EQ(f.text("Triac1On"), "00:00:00");

    f.find<QAction>("UnlockControls")->trigger();
    for (const char* box : {"EnDis4", "EnDis5", "EnDis8", "EnDis9"}) {
        f.find<QCheckBox>(box)->click();
        EXPECT_TRUE(f.find<QCheckBox>(box)->isChecked()) << box;
    }
    for (int n : {4, 5, 8, 9}) {
        EXPECT_EQ(f.env.stored(keys::EnableMeasurement, QString("Measure %1").arg(n)), "true") << n;
        // Ticking box n starts the timer numbered one higher: EnDis4 starts CmdTimer5, and EnDis9
        // starts CmdTimer10.
        EXPECT_TRUE(f.timer(QString("CmdTimer%1").arg(n + 1))->isActive()) << n;
    }
    // A second click unticks the box, and the stored text is lowercase "false", matching the
    // "true" above.
    f.find<QCheckBox>("EnDis9")->click();
    EXPECT_EQ(f.env.stored(keys::EnableMeasurement, "Measure 9"), "false");

    auto* unit9 = f.find<QComboBox>("Meter9DropDown");
    // The unit is stored as the selected index in text, so index 10 becomes "10".
    unit9->setCurrentIndex(10);
    EXPECT_EQ(f.env.stored(keys::Units, "Meter9 unit"), "10");

    retype(f.find<QLineEdit>("Meter1Timing"), "20");
    f.find<QPushButton>("SaveRates")->click();
    // All nine stored rates are checked after SaveRates, not only Meter1's, even though only
    // Meter1Timing was retyped.
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(f.env.stored(keys::TimeRates, QString("Meter%1 rate").arg(n)), "20") << n;

    for (const char* box : {"Rel1CheckBox", "Rel4CheckBox", "Triac1Check", "Triac2Check"})
        f.find<QCheckBox>(box)->click();
    // Ticking a relay or triac stores capitalised "True", while unticking Triac2 below stores
    // lowercase "false"; the test pins both spellings.
    EXPECT_EQ(f.env.stored(keys::RelaysAndTriacs, "Relay 1"), "True");
    EXPECT_EQ(f.env.stored(keys::RelaysAndTriacs, "Relay 4"), "True");
    EXPECT_EQ(f.env.stored(keys::RelaysAndTriacs, "Triac 1"), "True");
    EXPECT_EQ(f.env.stored(keys::RelaysAndTriacs, "Triac 2"), "True");
    f.find<QCheckBox>("Triac2Check")->click();
    EXPECT_EQ(f.env.stored(keys::RelaysAndTriacs, "Triac 2"), "false");

    // Each row names an edit, its value name under RelaysAndTriacs and the text typed; the empty
    // text and "x" must also be stored exactly as typed.
    const struct {
        const char* edit;
        const char* value;
        const char* text;
    } triacs[] = {
        {"Triac1On", "Triac1 time on", "07:15:00"},        {"Triac2On", "Triac2 time on", "08:15:00"},
        {"Triac1Off", "Triac1 time off", "19:00:00"},      {"Triac2Off", "Triac2 time off", "20:00:00"},
        {"Triac1DateON", "Triac1 date on", "01.05.2027"},  {"Triac2DateOn", "Triac2 date on", ""},
        {"Triac1OfDate", "Triac1 date off", "30.09.2027"}, {"Triac2OfDate", "Triac2 date off", "x"}};
    for (const auto& t : triacs)
        retype(f.find<QLineEdit>(t.edit), t.text);
    // VrShadowButton1 writes the eight texts together with the Outputs flags, and Triac2's flag
    // reads "no" because it was unticked above.
    f.find<QPushButton>("VrShadowButton1")->click();
    for (const auto& t : triacs)
        EXPECT_EQ(f.env.stored(keys::RelaysAndTriacs, t.value), t.text) << t.edit;
    EXPECT_EQ(f.env.stored(keys::Outputs, "Triac1 checked"), "yes");
    EXPECT_EQ(f.env.stored(keys::Outputs, "Triac2 checked"), "no");
    EXPECT_EQ(f.env.stored(keys::Outputs, "Relay1 checked"), "yes");
    // On failure, every recorded message text is printed, joined by '|'.
    EXPECT_TRUE(f.env.ui.shown.empty()) << f.env.ui.allTexts().join("|").toStdString();
}
