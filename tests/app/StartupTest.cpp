/*
 * Checks the main window as it comes up: the defaults on a first start with an empty store,
 * controls disabled or hidden as built, settings read back from the store, the single report that
 * gathers every unusable stored value, the menus and the windows they open, saving the log table,
 * and the chart zoom. Each test builds the window through the fixture's create(). Values meant to
 * be restored are put into the store with seedDefaults and set before that call, and their effect
 * is checked afterwards.
 */
#include "MainWindowFixture.h"

#include "recording/ui/LogGrid.h"
#include "settings/SettingNames.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/RadioGroup.h"

#include <QFile>
#include <QMenuBar>
#include <QScrollBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

TEST(Startup, FirstStartShowsEveryDefault) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    // Nothing may have gone through the scripted interaction; on failure, every text that did is
    // printed.
    EXPECT_TRUE(f.env.ui.shown.empty()) << f.env.ui.allTexts().join("|").toStdString();
    EXPECT_EQ(w.windowTitle(), "VORA solar controller v1");
    auto* pages = f.find<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 4);
    EXPECT_EQ(pages->tabText(0), "Measures");
    EXPECT_EQ(pages->tabText(1), "Settings");
    EXPECT_EQ(pages->tabText(2), "Graphs");
    EXPECT_EQ(pages->tabText(3), "Logs");
    EXPECT_EQ(pages->currentIndex(), 0);

    auto* names = f.find<RadioGroup>("RadioGroup1");
    auto* ranges = f.find<RadioGroup>("RadioGroupRange");
    auto* grid = f.find<LogGrid>("LogGrid");
    // All nine channels are checked alike. A channel's log grid entry sits at n + 1 because 0 and
    // 1 hold Date and Time. Its recording timer is CmdTimer n + 1, since CmdTimer1 is a separate
    // timer that is active from the start. The timing text is a number of seconds that becomes the
    // timer's interval in milliseconds, so 5 gives 5000.
    for (int n = 1; n <= 9; ++n) {
        const QString name = QString("Meter%1").arg(n);
        auto* meter = f.find<AnalogMeter>(name);
        auto* chart = f.find<ChannelChart>(QString("Chart%1").arg(n));
        EXPECT_EQ(meter->caption(), name);
        EXPECT_EQ(meter->minimum(), 0);
        EXPECT_EQ(meter->maximum(), 100) << "Meter1 is built to 150 but restored to the stored 100";
        EXPECT_EQ(chart->title(), name);
        EXPECT_EQ(chart->leftMinimum(), 0);
        EXPECT_EQ(chart->leftMaximum(), 100);
        EXPECT_EQ(chart->leftAxisTitle(), "Ampere");
        EXPECT_EQ(names->item(n - 1), name);
        EXPECT_EQ(ranges->item(n - 1), name);
        EXPECT_EQ(grid->cell(n + 1, 0), name);
        EXPECT_EQ(f.text(QString("Meter%1Value").arg(n)), name + " = 0");
        EXPECT_EQ(f.text(QString("Meter%1Timing").arg(n)), "5");
        // The reading is shown with a decimal comma.
        EXPECT_EQ(f.text(QString("Meter%1dig").arg(n)), "0,0");
        EXPECT_FALSE(f.find<QCheckBox>(QString("EnDis%1").arg(n))->isChecked());
        QTimer* rec = f.timer(QString("CmdTimer%1").arg(n + 1));
        EXPECT_EQ(rec->interval(), 5000);
        EXPECT_FALSE(rec->isActive());
    }
    // The name list has a tenth entry beyond the nine channels.
    EXPECT_EQ(names->item(9), "Reserved");
    EXPECT_EQ(grid->cell(0, 0), "Date");
    EXPECT_EQ(grid->cell(1, 0), "Time");
    EXPECT_EQ(f.text("IpEdit"), "192.168.1.1"); // first-run default text, never connected to
    EXPECT_EQ(f.text("PortEdit"), "2000");
    EXPECT_EQ(f.text("Connect"), "DisConnected");
    for (const char* t : {"Timer1", "Timer3", "CmdTimer1", "ClearTimer"})
        EXPECT_TRUE(f.timer(t)->isActive()) << t;
    EXPECT_EQ(f.timer("Timer3")->interval(), 500);
    // A first start writes nothing under the outputs key.
    EXPECT_FALSE(f.env.store().keyExists(keys::Outputs));
    // The restore wrote the units back only where the selection changed: nowhere.
    EXPECT_EQ(f.env.store().values(keys::Units).size(), 9u);
}

TEST(Startup, DisabledControlsAsBuilt) {
    test::MainWindowFixture f;
    f.create();
    for (int n : {4, 5, 8, 9})
        EXPECT_FALSE(f.find<QWidget>(QString("EnDis%1").arg(n))->isEnabled());
    for (int n : {1, 2, 3, 6, 7})
        EXPECT_TRUE(f.find<QWidget>(QString("EnDis%1").arg(n))->isEnabled());
    EXPECT_FALSE(f.find<QWidget>("Meter9DropDown")->isEnabled());
    EXPECT_EQ(f.find<QComboBox>("Meter9DropDown")->count(), 12);
    EXPECT_EQ(f.find<QComboBox>("Meter1DropDown")->count(), 3);
    for (int n = 1; n <= 9; ++n)
        EXPECT_FALSE(f.find<QWidget>(QString("Meter%1Timing").arg(n))->isEnabled());
    for (const char* name :
         {"Rel1CheckBox", "Rel4CheckBox", "Triac1Check", "Triac2Check", "Triac1On", "Triac2OfDate"})
        EXPECT_FALSE(f.find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(f.find<QWidget>("Rel1oN")->isEnabled());
    EXPECT_FALSE(f.find<QWidget>("Regulation")->isEnabled());
    // isVisibleTo asks whether the control would show once the window is shown, so hidden controls
    // can be checked without showing the window.
    for (const char* name : {"Edit4", "Edit5", "Edit6", "Edit7", "Edit8", "Button123", "Meter1Value"})
        EXPECT_FALSE(f.find<QWidget>(name)->isVisibleTo(f.window.get())) << name;
}

TEST(Startup, StoredValuesAreRestored) {
    test::MainWindowFixture f;
    f.seedDefaults();
    // The key is written as 'Meter4 Unit' with a capital letter, yet index 2 is selected and the
    // store afterwards answers '2' for 'Meter4 unit'.
    f.set(keys::Units, "Meter4 Unit", "2");
    f.set(keys::Units, "Meter9 unit", "10");
    f.set(keys::Units, "Meter3 unit", "7"); // beyond the list: ignored
    // Only the exact text true enables a channel: 'True' and ' true' leave EnDis2 and EnDis1
    // unchecked, and neither raises a report.
    f.set(keys::EnableMeasurement, "Measure 4", "true");
    f.set(keys::EnableMeasurement, "Measure 2", "True");
    f.set(keys::EnableMeasurement, "Measure 1", " true");
    // An empty minimum leaves the built 0 without a report, while the maximum 80 reaches both the
    // meter and the chart axis.
    f.set(keys::MinMax, "Meter5 min", "");
    f.set(keys::MinMax, "Meter5 max", "80");
    // A rate of 0 gives CmdTimer7 an interval of 0, and the timer stays stopped although channel 6
    // is enabled. The rate '05' keeps its text but is read as 5, giving 5000 ms.
    f.set(keys::TimeRates, "Meter6 rate", "0");
    f.set(keys::EnableMeasurement, "Measure 6", "true");
    f.set(keys::TimeRates, "Meter7 rate", "05");
    // A stored name reaches both the meter and the log grid. A removed name leaves an empty
    // caption and the value text ' = 0'.
    f.set(keys::Names, "Meter2 name", "Pump");
    f.env.store().removeValue(keys::Names, "Meter8 name");
    f.create();
    EXPECT_TRUE(f.env.ui.shown.empty()) << f.env.ui.allTexts().join("|").toStdString();

    EXPECT_EQ(f.find<QComboBox>("Meter4DropDown")->currentIndex(), 2);
    EXPECT_EQ(f.find<ChannelChart>("Chart4")->leftAxisTitle(), "Temperature");
    EXPECT_EQ(f.env.stored(keys::Units, "Meter4 unit"), "2");
    EXPECT_EQ(f.find<ChannelChart>("Chart9")->leftAxisTitle(), "CO2");
    EXPECT_EQ(f.find<QComboBox>("Meter3DropDown")->currentIndex(), 0);

    EXPECT_TRUE(f.find<QCheckBox>("EnDis4")->isChecked());
    EXPECT_TRUE(f.timer("CmdTimer5")->isActive());
    EXPECT_FALSE(f.find<QCheckBox>("EnDis2")->isChecked());
    EXPECT_FALSE(f.find<QCheckBox>("EnDis1")->isChecked());

    EXPECT_EQ(f.find<AnalogMeter>("Meter5")->minimum(), 0);
    EXPECT_EQ(f.find<AnalogMeter>("Meter5")->maximum(), 80);
    EXPECT_EQ(f.find<ChannelChart>("Chart5")->leftMaximum(), 80);

    EXPECT_EQ(f.text("Meter6Timing"), "0");
    EXPECT_EQ(f.timer("CmdTimer7")->interval(), 0);
    EXPECT_TRUE(f.find<QCheckBox>("EnDis6")->isChecked());
    EXPECT_FALSE(f.timer("CmdTimer7")->isActive()) << "an interval of 0 never fires";
    EXPECT_EQ(f.text("Meter7Timing"), "05");
    EXPECT_EQ(f.timer("CmdTimer8")->interval(), 5000);

    EXPECT_EQ(f.find<AnalogMeter>("Meter2")->caption(), "Pump");
    EXPECT_EQ(f.find<LogGrid>("LogGrid")->cell(3, 0), "Pump");
    EXPECT_EQ(f.find<AnalogMeter>("Meter8")->caption(), "");
    EXPECT_EQ(f.text("Meter8Value"), " = 0");
}

TEST(Startup, EachUnusableValueIsReportedAndTheRestStillRestored) {
    test::MainWindowFixture f;
    f.seedDefaults();
    f.set(keys::Root, "Port", "abc");
    f.set(keys::Root, "Auto reconnect", "yes");
    f.set(keys::MinMax, "Meter2 min", "200");
    f.set(keys::MinMax, "Meter2 max", "300");
    f.set(keys::MinMax, "Meter3 min", "50");
    f.set(keys::MinMax, "Meter3 max", "10");
    f.set(keys::MinMax, "Meter4 max", "x");
    f.env.store().setInteger(keys::Names, "Meter1 name", 7);
    f.env.store().setInteger(keys::RelaysAndTriacs, "Rel1 time on", 8);
    f.set(keys::RelaysAndTriacs, "Rel2 time on", "06:30:00");
    f.set(keys::TimeRates, "Meter5 rate", "");
    f.set(keys::Names, "Meter9 name", "Sun");
    f.set(keys::EnableMeasurement, "Measure 7", "true");
    f.create();

    // All problems found while restoring arrive in one error report, one line each, in the order
    // checked here. The values around them are still applied: Port keeps the text abc, 'yes'
    // checks AutoReconnect without a line of its own, the 200..300 range is set, the inverted
    // Meter3 pair leaves the meter as built, and the Rel2 time and the Meter9 name are taken.
    const QStringList reports = f.env.ui.texts(Kind::ErrorReport);
    ASSERT_EQ(reports.size(), 1) << reports.join("|").toStdString();
    EXPECT_EQ(reports[0].split('\n'),
              QStringList({"'abc' is not a valid integer value.", "Value out of range.",
                           "'x' is not a valid integer value.", "Invalid data type for 'Rel1 time on'.",
                           "Invalid data type for 'Meter1 name'.", "'' is not a valid integer value."}));
    EXPECT_EQ(f.text("IpEdit"), "192.168.1.1"); // first-run default text, never connected to
    EXPECT_EQ(f.text("PortEdit"), "abc");
    EXPECT_TRUE(f.find<QCheckBox>("AutoReconnect")->isChecked());
    // A valid range above the built one is reached in one step.
    EXPECT_EQ(f.find<AnalogMeter>("Meter2")->minimum(), 200);
    EXPECT_EQ(f.find<AnalogMeter>("Meter2")->maximum(), 300);
    EXPECT_EQ(f.find<ChannelChart>("Chart2")->leftMinimum(), 200);
    // An inverted pair leaves meter and axis as built.
    EXPECT_EQ(f.find<AnalogMeter>("Meter3")->minimum(), 0);
    EXPECT_EQ(f.find<AnalogMeter>("Meter3")->maximum(), 100);
    EXPECT_EQ(f.find<ChannelChart>("Chart3")->leftMaximum(), 100);
    EXPECT_EQ(f.find<AnalogMeter>("Meter1")->maximum(), 100);
    EXPECT_EQ(f.find<AnalogMeter>("Meter9")->caption(), "Sun");
    EXPECT_EQ(f.text("Rel2On"), "06:30:00");
    EXPECT_EQ(f.text("Meter5Timing"), "");
    EXPECT_TRUE(f.find<QCheckBox>("EnDis7")->isChecked());
    EXPECT_TRUE(f.timer("CmdTimer8")->isActive());
}

TEST(Startup, MenusAndSecondaryWindows) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    QStringList captions;
    for (QAction* menu : w.menuBar()->actions()) {
        captions << QString(menu->text()).remove('&'); // the mnemonic marker aside
        for (QAction* item : menu->menu()->actions())
            captions << (item->isSeparator() ? QString("-") : QString(item->text()).remove('&'));
    }
    // Captions keep their trailing spaces, as in 'New ', and separators show as '-'.
    EXPECT_EQ(captions, QStringList({"File",
                                     "New ",
                                     "Open ",
                                     "Save ",
                                     "Save As",
                                     "Export to Excel",
                                     "Print",
                                     "Print preview",
                                     "-",
                                     "Exit",
                                     "Setup",
                                     "WIFI Module settings",
                                     "Unlock all controls",
                                     "Resume schedule at start",
                                     "MQTT publishing…",
                                     "Energy…",
                                     "Alarms…",
                                     "View",
                                     "History",
                                     "Help",
                                     "About"}));

    QWidget about;
    QWidget setup;
    // The window opens whichever widgets it is given for About and WIFI Module settings; here it
    // gets two plain ones.
    w.setAboutWindow(&about);
    w.setWifiSetupWindow(&setup);
    w.findChild<QAction*>("About")->trigger();
    EXPECT_TRUE(about.isVisible());
    about.move(123, 77);
    const QPoint placed = about.pos();
    // A second trigger must not place the window again, so the position it was moved to stays.
    w.findChild<QAction*>("About")->trigger();
    EXPECT_EQ(about.pos(), placed);
    w.findChild<QAction*>("Modulesettings1")->trigger();
    EXPECT_TRUE(setup.isVisible());
    // The window is shown first so that Exit can be seen to hide it.
    w.show();
    w.findChild<QAction*>("exit")->trigger();
    EXPECT_FALSE(w.isVisible());
}

TEST(Startup, FileMenuSavesTheLogTable) {
    test::MainWindowFixture f;
    TForm10& w = f.create();
    const QString file = f.env.dir() + "/day.log";
    // The scripted interaction answers the save dialog with this path.
    f.env.ui.saveFileAnswers.push_back(file);
    w.findChild<QAction*>("SaveAs")->trigger();
    EXPECT_TRUE(f.env.ui.texts(Kind::ErrorReport).isEmpty()) << f.env.ui.allTexts().join("|").toStdString();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The file begins with the bytes FF FE, the UTF-16 little-endian byte-order mark, followed by
    // UTF-16 text. Its first line of 9 code units fills the 18 bytes compared next.
    EXPECT_TRUE(bytes.startsWith("\xff\xfe"));
    const char16_t firstLine[] = u"11,5000\r\n";
    EXPECT_EQ(bytes.mid(2, 18), QByteArray(reinterpret_cast<const char*>(firstLine), 18));
}

TEST(Startup, EachZoomScrollbarReachesOnlyItsOwnChart) {
    test::MainWindowFixture f;
    f.create();
    auto* zoom = f.find<QScrollBar>("ZoomChart3");
    // The range runs from 60 to 1440 minutes, one hour to a whole day, and starts at one hour.
    EXPECT_EQ(zoom->minimum(), 60);
    EXPECT_EQ(zoom->maximum(), 1440);
    EXPECT_EQ(zoom->value(), 60);
    // The scrollbar sets how many minutes its chart spans; a whole day is the day itself.
    const auto shown = [&](int n) {
        const auto* chart = f.find<ChannelChart>(QString("Chart%1").arg(n));
        return std::pair(chart->bottomMinimum(), chart->bottomMaximum());
    };
    // Chart1's bottom range is taken as the reference. The untouched charts must keep it, and
    // Chart3 must return to it when its zoom goes back to 60.
    const auto before = shown(1);
    zoom->setValue(1440);
    EXPECT_EQ(f.find<ChannelChart>("Chart3")->span(), 1440);
    EXPECT_EQ(shown(3), std::pair(0.0, 1440.0));
    for (int n : {1, 2, 4, 9}) {
        EXPECT_EQ(f.find<ChannelChart>(QString("Chart%1").arg(n))->span(), 60) << n;
        EXPECT_EQ(shown(n), before) << n;
    }
    zoom->setValue(60);
    EXPECT_EQ(shown(3), before);
}
