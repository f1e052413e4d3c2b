/*
 * Tests the option to resume the schedule at start. Relay 1 is scheduled from 08:00 to 20:00 and
 * the program starts at 10:00. The relays start off unless the stored option is exactly "true"; in
 * that case relay 1 starts on, and the command line and the LED agree with it. Toggling the menu
 * action stores the option at once but leaves the relay states as they are.
 */
#include "MainWindowFixture.h"
#include "outputs/OutputController.h"
#include "settings/SettingNames.h"
#include "widgets/Led.h"

#include <QAction>
#include <gtest/gtest.h>

using namespace vora;

namespace {

// Store group and key of the option, read and written directly by these tests.
const QString kOptions = "Tavrel\\Options";
const QString kResume = "Resume schedule at start";

// Relay 1 scheduled on at 08:00:00 and off at 20:00:00, its box ticked; the program starts at 10:00.
void seedScheduleAndStartAtTen(test::MainWindowFixture& f) {
    f.seedDefaults();
    const OutputNames& relay1 = outputNames()[0];
    f.set(keys::RelaysAndTriacs, relay1.enable, "True");
    f.set(keys::RelaysAndTriacs, relay1.timeOn, "08:00:00");
    f.set(keys::RelaysAndTriacs, relay1.timeOff, "20:00:00");
    // Empty dates, so only the times decide the schedule.
    f.set(keys::RelaysAndTriacs, relay1.dateOn, "");
    f.set(keys::RelaysAndTriacs, relay1.dateOff, "");
    // 10:00 lies between the on and off times, so a resumed schedule has relay 1 on.
    f.env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(10, 0, 0)));
}

} // namespace

TEST(ResumeSchedule, OffByDefaultTheRelaysStartOff) {
    test::MainWindowFixture f;
    seedScheduleAndStartAtTen(f);
    TForm10& w = f.create();
    auto* resume = f.find<QAction>("ResumeSchedule");
    EXPECT_TRUE(resume->isCheckable());
    EXPECT_FALSE(resume->isChecked());
    EXPECT_EQ(w.outputs().relayStates(), "0000");
    EXPECT_FALSE(f.find<Led>("RelayState1")->isLit());
    // Before any toggle the option has not been written to the store.
    EXPECT_EQ(f.env.stored(kOptions, kResume), "");

    // Stored at once; acts at the next start, not now.
    resume->trigger();
    EXPECT_EQ(f.env.stored(kOptions, kResume), "true");
    EXPECT_EQ(w.outputs().relayStates(), "0000");
    resume->trigger();
    EXPECT_EQ(f.env.stored(kOptions, kResume), "false");
}

TEST(ResumeSchedule, WhenChosenTheRelaysResumeAtStart) {
    test::MainWindowFixture f;
    seedScheduleAndStartAtTen(f);
    f.set(kOptions, kResume, "true");
    TForm10& w = f.create();
    EXPECT_TRUE(f.find<QAction>("ResumeSchedule")->isChecked());
    EXPECT_EQ(w.outputs().relayStates(), "1000");
    // The first of the four state digits is relay 1, so "1000" means only relay 1 is on.
    EXPECT_EQ(w.outputs().commandLine(), QByteArray("CMD1000\r"));
    EXPECT_TRUE(f.find<Led>("RelayState1")->isLit());
    // Starting with the schedule resumed shows nothing to the user.
    EXPECT_TRUE(f.env.ui.shown.empty());

    test::MainWindowFixture g;
    seedScheduleAndStartAtTen(g);
    g.set(kOptions, kResume, "True"); // only the exact word turns it on
    EXPECT_EQ(g.create().outputs().relayStates(), "0000");
    EXPECT_FALSE(g.find<QAction>("ResumeSchedule")->isChecked());
}
