/*
 * Tests SchedulePanel, the widget that edits an OutputController's schedule texts and enable
 * boxes. The tests cover its controls, layout, two-way binding with the controller, save and
 * restore through the store, lamps and clock labels, never-matching marks, next-switch lines and
 * pickers. Each test creates a TestEnv first, which supplies the fake clock set to 12:00:00 on
 * 14.03.2026, the store and the record of shown messages. It then builds the controller and the
 * panel. Timer handlers are called directly: Timer3Timer is followed by new relay states,
 * Timer1Timer by new clock labels, and CmdTimer1Timer by a line sent through the controller's
 * sender.
 */
#include "outputs/ui/SchedulePanel.h"
#include "outputs/OutputController.h"
#include "outputs/ui/ScheduleTextAids.h"
#include "platform/ErrorReport.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include "DevicePeer.h"
#include "widgets/Led.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// Captions of the "on" edits are painted green and captions of the "off" edits maroon; kEdits'
// last field selects which colour applies.
const QColor kGreen(0, 128, 0);
const QColor kMaroon(128, 0, 0);

// One row per schedule edit: the object name, the caption label's text, the tooltip hint, the text
// the panel starts with, whether the edit is enabled (the triac edits are not) and whether it is
// an "on" field.
struct EditRow {
    const char* name;
    const char* caption;
    const char* hint;
    const char* designText;
    bool enabled;
    bool on;
};

// Every schedule edit of the panel as the user sees it.
const EditRow kEdits[] = {
    {"Rel1oN", "Relay 1 Time ON", "Format must be XX:XX:XX", "00:00:00", true, true},
    {"Rel1Off", "Relay 1 Time OFF", "Format must be XX:XX:XX", "00:00:00", true, false},
    {"Rel1OnDate", "Relay 1 Date ON", "Format must be XX/XX/XX", "1.1.2000", true, true},
    {"Rel1OfDate", "Relay 1 Date OFF", "Format must be XX/XX/XX", "1.1.2000", true, false},
    {"Rel2On", "Relay 2 Time ON", "Format must be XX:XX:XX", "00:00:00", true, true},
    {"Rel2Off", "Relay 2 Time OFF", "Format must be XX:XX:XX", "00:00:00", true, false},
    {"Rel2OnDate", "Relay 2 Date ON", "Format must be XX/XX/XX", "1.1.2000", true, true},
    {"Rel2OfDate", "Relay 2 Date OFF", "Format must be XX/XX/XX", "1.1.2000", true, false},
    {"Rel3On", "Relay 3 Time ON", "Format must be XX:XX:XX", "00:00:00", true, true},
    {"Rel3Off", "Relay 3 Time OFF", "Format must be XX:XX:XX", "00:00:00", true, false},
    {"Rel3OnDate", "Relay 3 Date ON", "Format must be XX/XX/XX", "1.1.2000", true, true},
    {"Rel3OfDate", "Relay 3 Date OFF", "Format must be XX/XX/XX", "1.1.2000", true, false},
    {"Rel4On", "Relay 4 Time ON", "Format must be  XX:XX:XX", "00:00:00", true, true},
    {"Rel4Off", "Relay 4 Time OFF", "Format must be  XX:XX:XX", "00:00:00", true, false},
    {"Rel4OnDate", "Relay 4 Date ON", "Format must be XX/XX/XX", "1.1.2000", true, true},
    {"Rel4OfDate", "Relay 4 Date OFF", "Format must be XX/XX/XX", "1.1.2000", true, false},
    {"Triac1On", "Triac 1 Time ON", "Format must be xx:xx:xx", "00:00:00", false, true},
    {"Triac1Off", "Triac 1 Time  OFF", "Format must be xx:xx:xx", "00:00:00", false, false},
    {"Triac1DateON", "Triac 1 Date ON", "Format must be xx:xx:xx", "1.1.2000", false, true},
    {"Triac1OfDate", "Triac 1 Date OFF", "Format must be xx:xx:xx", "1.1.2000", false, false},
    {"Triac2On", "Triac 2 Time  ON", "Format must be xx:xx:xx", "00:00:00", false, true},
    {"Triac2Off", "Triac 2 Time OFF", "Format must be xx:xx:xx", "00:00:00", false, false},
    {"Triac2DateOn", "Triac 2 Date ON", "Format must be xx:xx:xx", "1.1.2000", false, true},
    {"Triac2OfDate", "Triac 2 Date OFF", "Format must be xx:xx:xx", "1.1.2000", false, false},
};

// valueName is the name under which the box's handler stores its state in the RelaysAndTriacs key.
struct BoxRow {
    const char* name;
    const char* caption;
    const char* hint;
    const char* valueName;
};

const BoxRow kBoxes[] = {
    {"Rel1CheckBox", "Relay 1", "Relay 1 ON/OFF", "Relay 1"},
    {"Rel2CheckBox", "Relay 2", "Relay 2 ON/OFF", "Relay 2"},
    {"Rel3CheckBox", "Relay 3", "Relay 3 ON/OFF", "Relay 3"},
    {"Rel4CheckBox", "Relay 4", "Relay 4 ON/OFF", "Relay 4"},
    {"Triac1Check", "Triac 1", "", "Triac 1"},
    {"Triac2Check", "Triac 2", "", "Triac 2"},
};

// A missing widget fails the test with its object name but still returns null. Callers that
// dereference the result assert on it first.
template <typename W> W* child(const QWidget& panel, const QString& name) {
    W* w = panel.findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

QLineEdit* edit(const QWidget& panel, const QString& name) {
    return child<QLineEdit>(panel, name);
}

QCheckBox* box(const QWidget& panel, const QString& name) {
    return child<QCheckBox>(panel, name);
}

// The names come back in the store's order, which lets the tests check the order in which values
// were written.
QStringList valueNames(HiveStore& store, const QString& key) {
    QStringList names;
    for (const auto& v : store.values(key))
        names << v.name;
    return names;
}

// Puts a clock time on the fake clock of the test date.
void setTime(test::TestEnv& env, int h, int m, int s, int ms = 0) {
    // Only the time of day varies; the date stays on the test date, the same day the forecast
    // tests use.
    env.clock.set(QDateTime(QDate(2026, 3, 14), QTime(h, m, s, ms)));
}

// Relay 1 scheduled on at 08:00:00 and off at 18:00:00, every day, enabled.
void scheduleRelay1(SchedulePanel& panel) {
    edit(panel, "Rel1oN")->setText("08:00:00");
    edit(panel, "Rel1Off")->setText("18:00:00");
    edit(panel, "Rel1OnDate")->setText("");
    edit(panel, "Rel1OfDate")->setText("");
    box(panel, "Rel1CheckBox")->setChecked(true);
}

// The relay date edits start at "1.1.2000", which the date label would show as "01.01.2000", so
// their tooltip gets a second never-matches line. The triac edits are disabled and get no such
// line. All boxes start disabled and unticked.
TEST(SchedulePanel, BuildsEveryControlWithItsTextsHintsAndStates) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    EXPECT_EQ(panel.objectName(), "TimingsAndStates");
    EXPECT_EQ(panel.title(), "Outputs enable and timing in seconds");

    for (const EditRow& r : kEdits) {
        SCOPED_TRACE(r.name);
        QLineEdit* e = edit(panel, r.name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text(), r.designText);
        // The relays' design dates are not what the date label shows: the hint says so.
        const bool designDate = r.enabled && QString(r.designText).contains('.');
        EXPECT_EQ(e->toolTip(),
                  designDate
                      ? QString(r.hint) + "\nNever matches: the date label shows this date as \"01.01.2000\"."
                      : QString(r.hint));
        EXPECT_EQ(e->isEnabled(), r.enabled);
        EXPECT_EQ(e->inputMask(), "");
        QLabel* caption = child<QLabel>(panel, QString(r.name) + "Label");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), r.caption);
        EXPECT_EQ(caption->palette().color(QPalette::WindowText), r.on ? kGreen : kMaroon);
    }
    for (const BoxRow& r : kBoxes) {
        SCOPED_TRACE(r.name);
        QCheckBox* b = box(panel, r.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), r.caption);
        EXPECT_EQ(b->toolTip(), r.hint);
        EXPECT_FALSE(b->isEnabled());
        EXPECT_FALSE(b->isChecked());
    }
    // The date and clock labels both start with the text "00:00:00" before the first clock tick.
    for (const char* name : {"Dt", "clock"}) {
        QLabel* l = child<QLabel>(panel, name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), "00:00:00");
        EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        EXPECT_GT(l->font().pointSizeF(), panel.font().pointSizeF());
    }
    auto* save = child<QPushButton>(panel, "VrShadowButton1");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save  timings and output states");
    for (int r = 1; r <= 4; ++r) {
        auto* lamp = child<Led>(panel, QString("RelayState%1").arg(r));
        ASSERT_NE(lamp, nullptr);
        EXPECT_FALSE(lamp->isLit());
        EXPECT_EQ(child<QLabel>(panel, QString("RelayState%1Label").arg(r))->text(),
                  QString("Relay %1").arg(r));
    }
    // Nothing is stored by building the panel.
    EXPECT_TRUE(env.store().values(keys::RelaysAndTriacs).empty());
    // relayStates holds one character per relay, relays 1 to 4 from left to right; "0000" means
    // all four are off.
    EXPECT_EQ(outputs.relayStates(), "0000");
}

// Controller output indices 0 to 3 are relays 1 to 4, and 4 and 5 are triacs 1 and 2. Index 4
// fills Triac1OfDate, index 5 ticks Triac2Check and index 2 ticks Rel3CheckBox.
TEST(SchedulePanel, EditsAndBoxesShowTheControllersTextsAndWriteChangesIn) {
    test::TestEnv env;
    OutputController outputs;
    outputs.setScheduleText(4, OutputController::DateOff, "held before");
    outputs.setOutputEnabled(5, true);
    SchedulePanel panel(outputs);
    EXPECT_EQ(edit(panel, "Triac1OfDate")->text(), "held before");
    EXPECT_TRUE(box(panel, "Triac2Check")->isChecked());
    // Changes made elsewhere (the restore, another editor) show at once.
    outputs.setScheduleText(0, OutputController::TimeOff, "19:00:00");
    outputs.setOutputEnabled(2, true);
    EXPECT_EQ(edit(panel, "Rel1Off")->text(), "19:00:00");
    EXPECT_TRUE(box(panel, "Rel3CheckBox")->isChecked());
    // A tick made from the controller still runs the box's toggled handler, which writes "True" to
    // the store.
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Relay 3"), "True") << "the box's handler stores it";
    // Typing writes into the controller, triacs included.
    edit(panel, "Triac2DateOn")->setText("typed");
    box(panel, "Rel3CheckBox")->setChecked(false);
    EXPECT_EQ(outputs.scheduleText(5, OutputController::DateOn), "typed");
    EXPECT_FALSE(outputs.outputEnabled(2));
}

// QLineEdit's default maximum length of 32767 would cut this 40000-character text, so keeping it
// whole shows the panel lifts that limit.
TEST(SchedulePanel, EditsAreFreeTextWithoutLengthLimit) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    const QString longText(40000, u'7');
    edit(panel, "Rel2OnDate")->setText(longText);
    EXPECT_EQ(edit(panel, "Rel2OnDate")->text(), longText);
}

// The panel is shown and exposed first so its layouts give real geometries.
TEST(SchedulePanel, LaysOutTwoBlocksOfThreeColumnsCaptionsAbove) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto geo = [&](const QString& name) { return child<QWidget>(panel, name)->geometry(); };

    // Captions sit above their edits, in the same column.
    for (const EditRow& r : kEdits) {
        SCOPED_TRACE(r.name);
        const QRect e = geo(r.name);
        const QRect c = geo(QString(r.name) + "Label");
        EXPECT_LE(c.bottom(), e.top());
        // A caption counts as being in its edit's column when their left edges are less than 10
        // pixels apart.
        EXPECT_LT(std::abs(c.left() - e.left()), 10);
    }
    // Each column: box, time on, time off, date on, date off, top to bottom.
    const QStringList columns[] = {{"Rel1CheckBox", "Rel1oN", "Rel1Off", "Rel1OnDate", "Rel1OfDate"},
                                   {"Rel2CheckBox", "Rel2On", "Rel2Off", "Rel2OnDate", "Rel2OfDate"},
                                   {"Rel3CheckBox", "Rel3On", "Rel3Off", "Rel3OnDate", "Rel3OfDate"},
                                   {"Rel4CheckBox", "Rel4On", "Rel4Off", "Rel4OnDate", "Rel4OfDate"},
                                   {"Triac1Check", "Triac1On", "Triac1Off", "Triac1DateON", "Triac1OfDate"},
                                   {"Triac2Check", "Triac2On", "Triac2Off", "Triac2DateOn", "Triac2OfDate"}};
    // Within each column every widget's top edge lies strictly below that of the one before it.
    for (const auto& col : columns)
        for (int k = 1; k < col.size(); ++k)
            EXPECT_LT(geo(col[k - 1]).top(), geo(col[k]).top()) << col[k].toStdString();
    // Relays 1 to 3 side by side; relay 4 and the triacs below them in the same three columns.
    for (int c = 0; c < 3; ++c) {
        // Column c and column c + 3 share a left edge, so relay 4 sits under relay 1, triac 1
        // under relay 2 and triac 2 under relay 3. The lower block starts below the bottom of the
        // upper block's last edit.
        EXPECT_EQ(geo(columns[c].front()).top(), geo(columns[0].front()).top());
        EXPECT_EQ(geo(columns[c + 3].front()).left(), geo(columns[c].front()).left());
        EXPECT_GT(geo(columns[c + 3].front()).top(), geo(columns[c].back()).bottom());
        if (c > 0) {
            EXPECT_GT(geo(columns[c].front()).left(), geo(columns[c - 1].back()).right());
        }
    }
    // Date and clock under the blocks, the relay lamps in a row beneath them; the wide button at the bottom.
    const QRect clock = geo("clock");
    EXPECT_GT(geo("Dt").top(), geo("Triac2OfDate").bottom());
    EXPECT_LT(geo("Dt").right(), clock.left());
    for (int r = 1; r <= 4; ++r)
        EXPECT_GT(geo(QString("RelayState%1").arg(r)).top(), clock.bottom());
    const QRect save = geo("VrShadowButton1");
    EXPECT_GT(save.top(), clock.bottom());
    // The save button is wider than three quarters of the panel.
    EXPECT_GT(save.width(), panel.width() * 3 / 4);
}

// The save writes 24 schedule texts to RelaysAndTriacs and 6 checked values to Outputs, which
// makes thirty values. The texts are stored exactly as typed, including an empty text and a
// malformed time. The two enable values written by the box handlers come before them. No message
// is shown.
TEST(SchedulePanel, SaveWritesThirtyValuesInOrderAsTyped) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    // Every edit gets its own text; one is emptied and one carries a malformed time.
    for (const EditRow& r : kEdits)
        edit(panel, r.name)->setText(QString("text of ") + r.name);
    edit(panel, "Rel3OnDate")->setText("");
    edit(panel, "Rel2On")->setText(" 7:5 ");
    box(panel, "Rel2CheckBox")->setChecked(true);
    box(panel, "Triac1Check")->setChecked(true);

    child<QPushButton>(panel, "VrShadowButton1")->click();

    const QStringList expected = {// The two enables ticked above stored themselves first.
                                  "Relay 2", "Triac 1",
                                  // Then the save, in its order.
                                  "Rel1 time on", "Rel2 time on", "Rel3 time on", "Rel4 time on",
                                  "Rel1 time off", "Rel2 time off", "Rel3 time off", "Rel4 time off",
                                  "Triac1 time on", "Triac1 time off", "Triac2 time on", "Triac2 time off",
                                  "Rel1 date on", "Rel2 date on", "Rel3 date on", "Rel4 date on",
                                  "Rel1 date off", "Rel2 date off", "Rel3 date off", "Rel4 date off",
                                  "Triac1 date on", "Triac1 date off", "Triac2 date on", "Triac2 date off"};
    // The save groups values by field rather than by output: the relay on times, the relay off
    // times, the triac time pairs, then the same pattern for the dates.
    EXPECT_EQ(valueNames(env.store(), keys::RelaysAndTriacs), expected);
    const std::pair<const char*, const char*> source[] = {
        {"Rel1 time on", "Rel1oN"},         {"Rel4 time off", "Rel4Off"},
        {"Triac1 time on", "Triac1On"},     {"Triac2 time off", "Triac2Off"},
        {"Rel1 date on", "Rel1OnDate"},     {"Rel4 date off", "Rel4OfDate"},
        {"Triac1 date on", "Triac1DateON"}, {"Triac2 date on", "Triac2DateOn"},
        {"Triac2 date off", "Triac2OfDate"}};
    for (const auto& [value, control] : source)
        EXPECT_EQ(env.stored(keys::RelaysAndTriacs, value), QString("text of ") + control) << value;
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Rel2 time on"), " 7:5 ");
    // has() and stored() are checked together, so an empty text counts as stored and is not
    // treated as absent.
    EXPECT_TRUE(env.has(keys::RelaysAndTriacs, "Rel3 date on"));
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Rel3 date on"), "");
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Relay 2"), "True");
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Triac 1"), "True");

    QStringList checked;
    for (const auto& v : env.store().values(keys::Outputs))
        checked << v.name + "=" + v.text;
    // The Outputs key uses "yes"/"no" in box order, while the box handlers write "True"/"false" to
    // RelaysAndTriacs.
    EXPECT_EQ(checked, QStringList({"Relay1 checked=no", "Relay2 checked=yes", "Relay3 checked=no",
                                    "Relay4 checked=no", "Triac1 checked=yes", "Triac2 checked=no"}));
    EXPECT_TRUE(env.ui.shown.empty());
    // Saving neither evaluates nor sends.
    EXPECT_EQ(outputs.relayStates(), "0000");
}

// Each save overwrites the same six Outputs values with the boxes' current state, so the count
// stays at 6 after two saves.
TEST(SchedulePanel, EachSaveMirrorsTheBoxesAtThatMoment) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    QCheckBox* relay4 = box(panel, "Rel4CheckBox");
    relay4->setChecked(true);
    panel.VrShadowButton1Click();
    EXPECT_EQ(env.stored(keys::Outputs, "Relay4 checked"), "yes");
    relay4->setChecked(false);
    // Unticking stores "false" at once through the handler, without a save.
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Relay 4"), "false");
    panel.VrShadowButton1Click();
    EXPECT_EQ(env.stored(keys::Outputs, "Relay4 checked"), "no");
    EXPECT_EQ(env.store().values(keys::Outputs).size(), 6u);
}

// The handler writes "True" with a capital letter but "false" in lower case.
TEST(SchedulePanel, EnableHandlerStoresTrueAndLowerCaseFalse) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    for (const BoxRow& r : kBoxes) {
        SCOPED_TRACE(r.name);
        QCheckBox* b = box(panel, r.name);
        b->setChecked(true);
        EXPECT_EQ(env.stored(keys::RelaysAndTriacs, r.valueName), "True");
        b->setChecked(false);
        EXPECT_EQ(env.stored(keys::RelaysAndTriacs, r.valueName), "false");
    }
    EXPECT_TRUE(env.ui.shown.empty());
}

// Restore ticks a box only for the exact text "True": "true" and "false" leave it unticked, and an
// absent value does too. A text value missing from the store leaves its edit empty rather than at
// its initial text, as Rel4Off shows.
TEST(SchedulePanel, RestoreTicksOnlyExactTrueAndFillsTheTexts) {
    test::TestEnv env;
    const QString key = keys::RelaysAndTriacs;
    env.store().setText(key, "Relay 1", "True");
    env.store().setText(key, "Relay 2", "true");
    env.store().setText(key, "Relay 3", "false");
    // "Relay 4" absent; triacs ticked like relays.
    env.store().setText(key, "Triac 2", "True");
    for (const auto& n : outputNames()) {
        env.store().setText(key, n.timeOn, "on " + n.timeOn);
        env.store().setText(key, n.timeOff, "off " + n.timeOff);
        env.store().setText(key, n.dateOn, "");
        env.store().setText(key, n.dateOff, "d " + n.dateOff);
    }
    env.store().removeValue(key, "Rel4 time off");

    OutputController outputs;
    SchedulePanel panel(outputs);
    // One spy per box, in kBoxes order, counts how often its toggled handler runs.
    std::vector<std::unique_ptr<QSignalSpy>> toggles;
    for (const BoxRow& r : kBoxes)
        toggles.push_back(std::make_unique<QSignalSpy>(box(panel, r.name), &QCheckBox::toggled));
    ErrorCollector errors;
    panel.restoreFromStore(errors);
    EXPECT_TRUE(errors.messages().isEmpty());

    // Only Relay 1 and Triac 2 hold exactly "True".
    const bool ticked[] = {true, false, false, false, false, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(box(panel, kBoxes[i].name)->isChecked(), ticked[i]) << kBoxes[i].name;
        // A ticked box ran its handler once; an unticked one did not run it.
        EXPECT_EQ(toggles[i]->count(), ticked[i] ? 1 : 0) << kBoxes[i].name;
    }
    // The ticked boxes' handlers rewrote "True" unchanged. The unticked boxes never toggled, so
    // "true" stays as stored and Relay 4 and Triac 1 are still absent.
    EXPECT_EQ(env.stored(key, "Relay 1"), "True");
    EXPECT_EQ(env.stored(key, "Relay 2"), "true");
    EXPECT_EQ(env.stored(key, "Relay 3"), "false");
    EXPECT_FALSE(env.has(key, "Relay 4"));
    EXPECT_FALSE(env.has(key, "Triac 1"));

    EXPECT_EQ(edit(panel, "Rel1oN")->text(), "on Rel1 time on");
    EXPECT_EQ(edit(panel, "Rel3Off")->text(), "off Rel3 time off");
    EXPECT_EQ(edit(panel, "Rel4Off")->text(), "");
    EXPECT_EQ(edit(panel, "Rel2OnDate")->text(), "");
    EXPECT_EQ(edit(panel, "Rel2OfDate")->text(), "d Rel2 date off");
    EXPECT_EQ(edit(panel, "Triac1DateON")->text(), "");
    EXPECT_EQ(edit(panel, "Triac2On")->text(), "on Triac2 time on");
    EXPECT_EQ(edit(panel, "Triac1OfDate")->text(), "d Triac1 date off");
    EXPECT_TRUE(env.ui.shown.empty());

    // A second restore with the same values changes no box and runs no handler.
    ErrorCollector again;
    panel.restoreFromStore(again);
    EXPECT_TRUE(again.messages().isEmpty());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(toggles[i]->count(), ticked[i] ? 1 : 0);
}

// An integer stored where a text is expected produces one message naming that value. Its edit
// keeps the initial "1.1.2000", and restore carries on with every later value.
TEST(SchedulePanel, RestoreReportsAValueOfAnotherTypeAndGoesOn) {
    test::TestEnv env;
    const QString key = keys::RelaysAndTriacs;
    for (const auto& n : outputNames())
        for (const QString& name : {n.timeOn, n.timeOff, n.dateOn, n.dateOff})
            env.store().setText(key, name, "stored " + name);
    env.store().setInteger(key, "Rel2 date on", 5);

    OutputController outputs;
    SchedulePanel panel(outputs);
    ErrorCollector errors;
    panel.restoreFromStore(errors);
    EXPECT_EQ(errors.messages(), QStringList({"Invalid data type for 'Rel2 date on'"}));
    // Only that edit keeps its design text; everything before and after it is restored.
    EXPECT_EQ(edit(panel, "Rel4Off")->text(), "stored Rel4 time off");
    EXPECT_EQ(edit(panel, "Rel1OnDate")->text(), "stored Rel1 date on");
    EXPECT_EQ(edit(panel, "Rel2OnDate")->text(), "1.1.2000");
    EXPECT_EQ(edit(panel, "Rel1OfDate")->text(), "stored Rel1 date off");
    EXPECT_EQ(edit(panel, "Triac1On")->text(), "stored Triac1 time on");
}

// Relay 1 switches exactly at its on and off seconds: 500 ms before 08:00:00 it is still off, from
// 08:00:00 through 17:59:59 it is on, and from 18:00:00 it is off. The first lamp follows the
// first state character at every step.
TEST(SchedulePanel, RelayTurnsOnAndOffAtItsSecondsFromTheLiveControls) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    scheduleRelay1(panel);
    auto* lamp1 = child<Led>(panel, "RelayState1");

    struct Step {
        int h, m, s, ms;
        const char* states;
    };
    const Step steps[] = {{7, 59, 59, 500, "0000"}, {8, 0, 0, 0, "1000"},    {8, 0, 0, 500, "1000"},
                          {8, 0, 1, 0, "1000"},     {17, 59, 59, 0, "1000"}, {18, 0, 0, 0, "0000"},
                          {18, 0, 0, 500, "0000"}};
    for (const Step& st : steps) {
        setTime(env, st.h, st.m, st.s, st.ms);
        outputs.Timer3Timer();
        EXPECT_EQ(outputs.relayStates(), st.states) << st.h << ":" << st.m << ":" << st.s;
        EXPECT_EQ(lamp1->isLit(), st.states[0] == '1');
    }

    // An unsaved edit counts at once: relay 3 today at 18:00:05.
    edit(panel, "Rel3On")->setText("18:00:05");
    edit(panel, "Rel3OnDate")->setText("14.03.2026");
    box(panel, "Rel3CheckBox")->setChecked(true);
    setTime(env, 18, 0, 5);
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0010");
    EXPECT_TRUE(child<Led>(panel, "RelayState3")->isLit());
    // Unticking keeps the state, also through its off second.
    box(panel, "Rel3CheckBox")->setChecked(false);
    edit(panel, "Rel3Off")->setText("18:00:06");
    edit(panel, "Rel3OfDate")->setText("");
    setTime(env, 18, 0, 6);
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0010");
    // Still on the next day until its off rule.
    box(panel, "Rel3CheckBox")->setChecked(true);
    env.clock.set(QDateTime(QDate(2026, 3, 15), QTime(12, 0, 0)));
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0010");
    env.clock.set(QDateTime(QDate(2026, 3, 15), QTime(18, 0, 6)));
    outputs.Timer3Timer();
    EXPECT_EQ(outputs.relayStates(), "0000");
    EXPECT_TRUE(env.ui.shown.empty());
}

// The labels use the test profile, HH:mm:ss for the clock and dd.MM.yyyy for the date.
TEST(SchedulePanel, ClockLabelsShowTimeAndDateTexts) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    setTime(env, 7, 5, 3);
    outputs.Timer1Timer();
    EXPECT_EQ(child<QLabel>(panel, "clock")->text(), "07:05:03");
    EXPECT_EQ(child<QLabel>(panel, "Dt")->text(), "14.03.2026");
}

namespace {

// Counts the layout requests a widget receives.
struct LayoutRequests : QObject {
    // Counts LayoutRequest events and returns false, so the widget still receives every event.
    explicit LayoutRequests(QWidget* w) { w->installEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

} // namespace

// The clock ticks every second on a page that holds the whole schedule: each tick repaints the
// clock and the date, and lays out nothing, also across a day and a time of wider digits.
TEST(SchedulePanel, TheTickingClockLaysOutNothingAroundIt) {
    test::TestEnv env;
    OutputController outputs;
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* panel = new SchedulePanel(outputs, &page);
    layout->addWidget(panel);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Starting at 23:59:50, twenty ticks of 1000 ms end at 00:00:10 on 15.03.2026, which the final
    // date check expects.
    setTime(env, 23, 59, 50);
    outputs.Timer1Timer();               // the first tick settles the labels' room
    for (int pass = 0; pass < 3; ++pass) // the panel's layout, then the page's
        QCoreApplication::processEvents();
    // The filters are installed only after the settling passes, so they count only the requests
    // caused by the twenty ticks.
    LayoutRequests onPanel(panel), onPage(&page);
    for (int s = 0; s < 20; ++s) {
        env.clock.advanceMs(1000);
        outputs.Timer1Timer();
        QCoreApplication::processEvents();
        const QString shown = env.clock.now().toString(QStringLiteral("HH:mm:ss"));
        ASSERT_EQ(child<QLabel>(*panel, "clock")->text(), shown);
        for (const char* name : {"clock", "Dt"}) {
            const QLabel* label = child<QLabel>(*panel, name);
            // Each label stays at least as wide as its size hint, so the new text fits without a
            // new layout.
            EXPECT_GE(label->width(), label->sizeHint().width()) << name << ": the text is never cut";
        }
    }
    EXPECT_EQ(child<QLabel>(*panel, "Dt")->text(), "15.03.2026");
    EXPECT_EQ(onPanel.count, 0);
    EXPECT_EQ(onPage.count, 0);
}

// The controller's own timers run here, and the sender writes to a real local TCP connection to
// DevicePeer. The peer's first data must start with two "CMD0000\r" lines of 8 bytes each, sent
// while all relays are off. By then the clock timer has already set both labels to the test time.
TEST(SchedulePanel, RunningTimersSendEverySecondAndKeepTheClock) {
    test::TestEnv env;
    test::DevicePeer peer;
    OutputController outputs;
    SchedulePanel panel(outputs);
    QTcpSocket link;
    // Bytes produced before the socket is connected are dropped, not queued.
    outputs.setSender([&](const QByteArray& b) {
        if (link.state() == QAbstractSocket::ConnectedState)
            link.write(b);
    });
    link.connectToHost(QHostAddress::LocalHost, peer.server.serverPort());
    ASSERT_TRUE(link.waitForConnected(5000));
    ASSERT_TRUE(test::waitUntil([&] { return peer.received.size() == 1 && peer.received[0].size() >= 16; }));
    EXPECT_EQ(peer.received[0].left(16), QByteArray("CMD0000\rCMD0000\r"));
    EXPECT_EQ(child<QLabel>(panel, "clock")->text(), "12:00:00");
    EXPECT_EQ(child<QLabel>(panel, "Dt")->text(), "14.03.2026");
}

// All three timers are stopped so that only the direct calls below change anything. The panel must
// hold no timers of its own, and the controller's states outlive the panel.
TEST(SchedulePanel, EditsAControllerItDoesNotOwnAndPaintsFromItsSignals) {
    test::TestEnv env;
    OutputController outputs;
    for (QTimer* t : {outputs.evaluationTimer(), outputs.commandTimer(), outputs.clockTimer()})
        t->stop();
    std::vector<QByteArray> lines;
    outputs.setSender([&](const QByteArray& b) { lines.push_back(b); });
    {
        SchedulePanel panel(outputs);
        // The controller's timers stay with the controller.
        EXPECT_TRUE(panel.findChildren<QTimer*>().isEmpty());
        scheduleRelay1(panel);
        edit(panel, "Rel4On")->setText("08:00:00");
        edit(panel, "Rel4OnDate")->setText("");
        // Triacs are not the controller's business.
        box(panel, "Triac1Check")->setChecked(true);
        // schedules() holds the four relays in order. Relay 4 has an on time but its box is
        // unticked, so it stays disabled and does not switch at 08:00:00.
        const RelaySchedule relay1 = outputs.schedules()[0];
        EXPECT_EQ(relay1.timeOn, "08:00:00");
        EXPECT_EQ(relay1.timeOff, "18:00:00");
        EXPECT_EQ(relay1.dateOn, "");
        EXPECT_TRUE(relay1.enabled);
        EXPECT_EQ(outputs.schedules()[3].timeOn, "08:00:00");
        EXPECT_FALSE(outputs.schedules()[3].enabled);

        setTime(env, 8, 0, 0);
        outputs.Timer3Timer();
        outputs.Timer1Timer();
        outputs.CmdTimer1Timer();
        EXPECT_EQ(outputs.relayStates(), "1000");
        EXPECT_TRUE(child<Led>(panel, "RelayState1")->isLit());
        EXPECT_FALSE(child<Led>(panel, "RelayState4")->isLit());
        EXPECT_EQ(child<QLabel>(panel, "clock")->text(), "08:00:00");
        EXPECT_EQ(child<QLabel>(panel, "Dt")->text(), "14.03.2026");
    }
    // A new editor of the same controller shows the states it already has.
    SchedulePanel again(outputs);
    EXPECT_TRUE(child<Led>(again, "RelayState1")->isLit());
    // With the timers stopped, the single CmdTimer1Timer call is the only send, carrying relay 1
    // on.
    EXPECT_EQ(lines, std::vector<QByteArray>{"CMD1000\r"});
}

} // namespace

namespace {

// Each relay's next-switch line is a label named "Rel<n>NextSwitch".
QString nextSwitch(const SchedulePanel& panel, int relay) {
    return child<QLabel>(panel, QString("Rel%1NextSwitch").arg(relay))->text();
}

// Types into an edit as the user would: emptied, then key by key.
void typeInto(QLineEdit* e, const QString& text) {
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

// A text that can never match keeps its typed text but gets a pink base colour, (255, 214, 214).
// Its tooltip gains the problem as a second line, and correcting the text removes both the colour
// and that line.
TEST(ScheduleInput, TextsThatCanNeverMatchAreMarkedAsTyped) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    struct Case {
        const char* edit;
        const char* typed;
        const char* problem; // empty: not marked
    } cases[] = {
        {"Rel1oN", "7:30", "Never matches: the clock shows this time as \"07:30:00\"."},
        {"Rel1oN", "07:30:00", ""},
        {"Rel4Off", "7:30", "Never matches: the clock shows this time as \"07:30:00\"."},
        {"Rel2OnDate", "14/03/2026", "Never matches: the date label shows this date as \"14.03.2026\"."},
        {"Rel2OnDate", "14.03.2026", ""},
        {"Rel3OfDate", "", ""},
        {"Rel3OfDate", "2026-03-20",
         "Never matches: the date label shows dates like \"14.03.2026\"; leave it empty for every day."},
    };
    for (const Case& c : cases) {
        QLineEdit* e = edit(panel, c.edit);
        // Only the tooltip's first line is kept, so Rel2OnDate's initial design-date warning is
        // not taken to be part of its hint.
        const QString hint = e->toolTip().section('\n', 0, 0);
        typeInto(e, c.typed);
        EXPECT_EQ(e->text(), c.typed);
        EXPECT_EQ(isMarkedNeverMatching(e), *c.problem != 0) << c.edit << " " << c.typed;
        EXPECT_EQ(e->toolTip(), *c.problem ? hint + '\n' + QString::fromUtf8(c.problem) : hint) << c.typed;
        EXPECT_EQ(e->palette().color(QPalette::Base) == QColor(255, 214, 214), *c.problem != 0) << c.typed;
    }
    // The texts stay as typed: the evaluation and the store see them unchanged.
    EXPECT_EQ(panel.outputs().schedules()[1].dateOn, "14.03.2026");
}

// At noon, relay 1's 08:00:00 on time has passed, so the next switch is tomorrow. Relay 2 is not
// enabled and never switches. The label adds "Next switch: " in front of the forecast text.
TEST(ScheduleInput, EachRelayShowsItsNextSwitch) {
    test::TestEnv env; // 12:00:00 on 14.03.2026
    OutputController outputs;
    SchedulePanel panel(outputs);
    scheduleRelay1(panel);
    EXPECT_EQ(nextSwitch(panel, 1), "Next switch: on at 08:00:00 tomorrow");
    EXPECT_EQ(nextSwitch(panel, 2), "Next switch: never: the output is not enabled");
    typeInto(edit(panel, "Rel1OnDate"), "16/03/2026");
    EXPECT_EQ(nextSwitch(panel, 1),
              "Next switch: never: the date format is not the one the date label shows");
    typeInto(edit(panel, "Rel1OnDate"), "16.03.2026");
    EXPECT_EQ(nextSwitch(panel, 1), "Next switch: on at 08:00:00 on 16.03.2026");

    // Switched on by the evaluation: the line turns to the off time.
    typeInto(edit(panel, "Rel1OnDate"), "");
    setTime(env, 8, 0, 0);
    outputs.Timer3Timer();
    ASSERT_EQ(outputs.relayStates(), "1000");
    EXPECT_EQ(nextSwitch(panel, 1), "Next switch: off at 18:00:00 today");
    // The clock moving on past the off time is seen at its next tick.
    setTime(env, 18, 0, 1);
    outputs.Timer1Timer();
    // Only the clock tick runs, so relay 1 is still on. Its 18:00:00 off time has passed today, so
    // the line moves it to tomorrow.
    EXPECT_EQ(nextSwitch(panel, 1), "Next switch: off at 18:00:00 tomorrow");
}

// Pickers exist only for the enabled relay edits, not for the triac edits. A time picker starts
// from the edit's own time. A date picker starts at today when the edit holds no date and at the
// picked date after that. "EveryDay" empties the date, and "Use" writes the label's format and
// closes the popup.
TEST(ScheduleInput, PickersWriteTheTextsTheLabelsShow) {
    test::TestEnv env;
    OutputController outputs;
    SchedulePanel panel(outputs);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (const char* name : {"Triac1OnPick", "Triac2OfDatePick"})
        EXPECT_EQ(panel.findChild<ScheduleTextPicker*>(name), nullptr) << name;

    auto* timePick = child<ScheduleTextPicker>(panel, "Rel1oNPick");
    QTest::mouseClick(timePick, Qt::LeftButton);
    ASSERT_NE(timePick->popup(), nullptr);
    EXPECT_TRUE(timePick->popup()->isVisible());
    auto* time = timePick->popup()->findChild<QTimeEdit*>("PickedTime");
    EXPECT_EQ(time->time(), QTime(0, 0)) << "starts from the edit's own time";
    time->setTime(QTime(7, 30, 0));
    QTest::mouseClick(timePick->popup()->findChild<QPushButton*>("Use"), Qt::LeftButton);
    EXPECT_EQ(edit(panel, "Rel1oN")->text(), "07:30:00");
    EXPECT_FALSE(timePick->popup()->isVisible());
    EXPECT_FALSE(isMarkedNeverMatching(edit(panel, "Rel1oN")));

    auto* datePick = child<ScheduleTextPicker>(panel, "Rel3OfDatePick");
    QTest::mouseClick(datePick, Qt::LeftButton);
    auto* calendar = datePick->popup()->findChild<QCalendarWidget*>("PickedDate");
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 3, 14)) << "the design text is no date: today";
    calendar->setSelectedDate(QDate(2026, 4, 2));
    QTest::mouseClick(datePick->popup()->findChild<QPushButton*>("Use"), Qt::LeftButton);
    EXPECT_EQ(edit(panel, "Rel3OfDate")->text(), "02.04.2026");
    EXPECT_FALSE(isMarkedNeverMatching(edit(panel, "Rel3OfDate")));
    QTest::mouseClick(datePick, Qt::LeftButton);
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 4, 2));
    QTest::mouseClick(datePick->popup()->findChild<QPushButton*>("EveryDay"), Qt::LeftButton);
    EXPECT_EQ(edit(panel, "Rel3OfDate")->text(), "");

    // Another regional profile: the pickers write what its labels show.
    services().regional.longTimeFormat = "h:mm:ss AP";
    QTest::mouseClick(child<ScheduleTextPicker>(panel, "Rel2OffPick"), Qt::LeftButton);
    auto* pick2 = child<ScheduleTextPicker>(panel, "Rel2OffPick");
    pick2->popup()->findChild<QTimeEdit*>("PickedTime")->setTime(QTime(19, 5, 0));
    // usePicked is called directly, the same step the "Use" button triggers, so 19:05 is written
    // as "7:05:00 PM".
    pick2->usePicked();
    EXPECT_EQ(edit(panel, "Rel2Off")->text(), "7:05:00 PM");
}

} // namespace
