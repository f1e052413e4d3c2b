/*
 * Tests the serial "WIFI setup" window TForm1 by finding its child widgets by object name and
 * driving them with QTest clicks. Each test builds a test::TestEnv first, and its store and ui
 * record what the window loads, stores, reports and shows. Stored settings must be in place before
 * the TForm1 is constructed, because the tests show the window reads them at creation and writes
 * them back only on close. Writes are checked on a PtyPair whose slave path is stored as the port,
 * and the bytes are read from the other side. Setup dialogs are answered by callbacks queued in
 * env.ui.dialogAnswers, each of which returns the dialog's result.
 */
#include "provisioning/ui/TForm1.h"
#include "PtyPair.h"
#include "platform/HiveStore.h"
#include "provisioning/WifiConfigLine.h"
#include "provisioning/ui/PortSetupDialog.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// Store key that holds the port settings; every load and store assertion below reads or seeds this
// key.
const QString kKey = QStringLiteral("Software\\Tavrel\\ComPort1");

// Looks a line edit up by object name; the result is null when no child has that name, so callers
// that dereference it rely on the name existing.
QLineEdit* edit(QWidget& w, const char* name) {
    return w.findChild<QLineEdit*>(name);
}

QComboBox* combo(QDialog& d, const char* name) {
    return d.findChild<QComboBox*>(name);
}

// The ASSERT ends only this helper on a missing button, so the calling test keeps running; the
// button name is streamed into the failure message.
void click(QWidget& w, const char* name) {
    auto* button = w.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Fills the three fields directly with setText, with no keystrokes, so the texts can hold
// characters such as '|' or non-Latin letters exactly as given.
void type(TForm1& form, const QString& ssid, const QString& deviceId, const QString& pass) {
    edit(form, "Ssid")->setText(ssid);
    edit(form, "DeviceId")->setText(deviceId);
    edit(form, "Pass")->setText(pass);
}

// Stores settings that point at the pseudo-terminal, as an earlier session would have.
void storePort(test::TestEnv& env, const QString& port) {
    // The baud rate goes in as text, the form the loader reads; a stored integer under "Port"
    // makes loading fail (see LoadFailureIsReportedAndStartUpGoesOn).
    env.store().setText(kKey, "Port", port);
    env.store().setText(kKey, "BaudRate", "115200");
}

// Collects the combo's entries in index order, so list comparisons below also check their order.
QStringList comboItems(QComboBox* c) {
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

} // namespace

// Checks the window is never shown during construction, so size and centring are those fixed at
// creation.
TEST(TForm1, WindowAndControlsAtStart) {
    test::TestEnv env;
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), "WIFI setup");
    EXPECT_TRUE(form.isWindow());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.size(), QSize(232, 387));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Centred on the primary screen's available area, which excludes panels and task bars.
    EXPECT_EQ(form.geometry().center(), screen->availableGeometry().center());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    QStringList labels;
    for (auto* label : form.findChildren<QLabel*>())
        labels << label->text();
    // The order is that of findChildren, so this also pins the order in which the labels are
    // created.
    EXPECT_EQ(labels, QStringList({"SSID", "Device ID", "Pass Phrase"}));
    for (const char* name : {"Ssid", "DeviceId", "Pass"}) {
        ASSERT_NE(edit(form, name), nullptr) << name;
        EXPECT_EQ(edit(form, name)->text(), "") << name;
        EXPECT_EQ(edit(form, name)->toolTip(), "Format must be xx:xx:xx") << name;
    }
    EXPECT_EQ(form.findChild<QPushButton*>("Write")->text(), "Write wifi configurations");
    EXPECT_EQ(form.findChild<QPushButton*>("VrShadowButton1")->text(), "Setup virtual ComPort");
    // No error report or dialog may appear while an empty store is read.
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST(TForm1, PassPhraseIsHiddenUnlessShown) {
    test::TestEnv env;
    TForm1 form;
    form.show();
    QLineEdit* pass = edit(form, "Pass");
    // The echo mode starts hidden; each click on ShowPass flips it, and two clicks restore it.
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    auto* show = form.findChild<QToolButton*>("ShowPass");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->text(), "show");
    click(form, "ShowPass");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Normal);
    click(form, "ShowPass");
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
}

TEST(TForm1, Timer1StopsItselfAtItsFirstTick) {
    test::TestEnv env;
    TForm1 form;
    auto* timer = form.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_TRUE(timer->isActive());
    QSignalSpy ticks(timer, &QTimer::timeout);
    // Waits up to 5 s for the timer to go inactive; exactly one timeout by then proves it stops on
    // its first tick rather than being single-shot after several.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
    EXPECT_EQ(ticks.count(), 1);
    EXPECT_TRUE(env.ui.shown.empty());
}

// The line read at the far end of the port equals the texts' line byte for byte.
TEST(TForm1, WriteSendsTheConfigurationLine) {
    // Each case pairs the three texts with the exact bytes expected on the port, including the
    // leading '#', the '|' after every field and the closing '\r'.
    struct Case {
        QString ssid;
        QString deviceId;
        QString pass;
        QByteArray bytes;
    };
    // The literal is split after \xDF and \xAC because a hex escape would otherwise swallow the
    // following 'e' or '1' as further hex digits.
    const std::vector<Case> cases{
        {"HomeNet", "12:34:56", "secret", "#HomeNet|12:34:56|secret|\r"},
        {"HomeNet", "", "secret", "#HomeNet||secret|\r"},
        {"", "", "", "#|||\r"},
        {"Net", "01", "a|b", "#Net|01|a|b|\r"},
        {QString::fromUtf8("Café"), "ÿ", QString::fromUtf8("Größe"),
         "#Caf\xE9|\xFF|Gr\xF6\xDF"
         "e|\r"},
        {QString::fromUtf8("Ωmega"), QString::fromUtf8("€1"), "x",
         "#\xA9mega|\xAC"
         "1|x|\r"},
    };
    for (const Case& c : cases) {
        // A fresh environment, pty and window per case, so one case's stored port or unread bytes
        // cannot reach the next.
        test::TestEnv env;
        test::PtyPair pty;
        ASSERT_TRUE(pty.isValid());
        storePort(env, pty.slavePath());
        TForm1 form;
        form.show();
        type(form, c.ssid, c.deviceId, c.pass);
        click(form, "Write");
        // Asks for one byte more than expected, waiting up to 1000 ms, so a trailing extra byte
        // fails the check; hex dumps make any byte difference readable in the failure message.
        EXPECT_EQ(pty.read(c.bytes.size() + 1, 1000).toHex(' '), c.bytes.toHex(' '));
        // The port is closed again after each write, not held open between clicks.
        EXPECT_TRUE(pty.slaveClosed());
        // On failure this prints every recorded UI text, which shows an unexpected error report.
        EXPECT_TRUE(env.ui.shown.empty()) << env.ui.allTexts().join('\n').toStdString();
    }
}

TEST(TForm1, TwoClicksOpenWriteAndCloseTwice) {
    test::TestEnv env;
    test::PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    storePort(env, pty.slavePath());
    TForm1 form;
    form.show();
    type(form, "Net", "01:02:03", "pw");
    const QByteArray line = "#Net|01:02:03|pw|\r";
    // Each click opens, writes and closes on its own, so both rounds see the full line and a
    // closed slave.
    for (int i = 0; i < 2; ++i) {
        click(form, "Write");
        EXPECT_EQ(pty.read(line.size()), line) << i;
        EXPECT_TRUE(pty.slaveClosed()) << i;
    }
    // Nothing beyond the two lines reached the pty.
    EXPECT_EQ(pty.readAvailable(), QByteArray());
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST(TForm1, PortThatCannotBeOpenedIsReportedAndNothingIsWritten) {
    // An empty port name and a path that does not exist both lead to the same report.
    for (const QString& port : {QString(), QStringLiteral("/nonexistent/ttyVORA")}) {
        test::TestEnv env;
        test::PtyPair pty;
        ASSERT_TRUE(pty.isValid());
        storePort(env, port);
        TForm1 form;
        form.show();
        type(form, "Net", "01", "pw");
        click(form, "Write");
        // The exact text includes the "(Error: 2)" code for both ports.
        EXPECT_EQ(env.ui.texts(Kind::ErrorReport), QStringList({"Unable to open com port (Error: 2)."}));
        EXPECT_EQ(pty.readAvailable(), QByteArray());
        // The window goes on: the next click tries again.
        click(form, "Write");
        // A second click produces a second report, so a failure leaves no state that blocks later
        // writes.
        EXPECT_EQ(env.ui.texts(Kind::ErrorReport).size(), 2);
    }
}

// With nothing stored, the defaults are an empty port at 9600 baud.
TEST(TForm1, FirstStartLeavesAnEmptyPortAt9600) {
    test::TestEnv env;
    TForm1 form;
    PortSettings expected;
    expected.port = "";
    expected.baudRate = 9600;
    EXPECT_EQ(form.portSettings(), expected);
    // Construction creates the key even though it stores no values under it yet.
    EXPECT_TRUE(env.store().keyExists(kKey));
    EXPECT_TRUE(env.store().values(kKey).empty());
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST(TForm1, StoredSettingsAreLoadedAtCreation) {
    test::TestEnv env;
    env.store().setText(kKey, "Port", "ttyUSB3");
    // "custom" in lower case selects the integer under CustomBaudRate, here 250000, as the rate.
    env.store().setText(kKey, "BaudRate", "custom");
    env.store().setInteger(kKey, "CustomBaudRate", 250000);
    env.store().setText(kKey, "StopBits", "2");
    env.store().setText(kKey, "DataBits", "7");
    // The upper-case "EVEN" and lower-case "software" are read as Parity::Even and the "Software"
    // flow control, so these texts are matched without regard to case.
    env.store().setText(kKey, "Parity", "EVEN");
    env.store().setText(kKey, "FlowControl", "software");
    TForm1 form;
    const PortSettings& s = form.portSettings();
    EXPECT_EQ(s.port, "ttyUSB3");
    EXPECT_EQ(s.baudRate, 250000);
    EXPECT_EQ(s.stopBits, StopBits::Two);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.parity, Parity::Even);
    EXPECT_EQ(flowControlText(s.flow), "Software");
}

TEST(TForm1, LoadFailureIsReportedAndStartUpGoesOn) {
    test::TestEnv env;
    // An integer where the text "Port" is expected makes the load fail.
    env.store().setInteger(kKey, "Port", 3);
    TForm1 form;
    EXPECT_EQ(env.ui.texts(Kind::ErrorReport), QStringList({"Failed to load settings."}));
    // After a failed load the window keeps default-constructed settings and still finishes
    // starting.
    EXPECT_EQ(form.portSettings(), PortSettings{});
}

TEST(TForm1, SetupDialogShowsCurrentSettingsAndCancelChangesNothing) {
    test::TestEnv env;
    storePort(env, "/dev/pts/99");
    TForm1 form;
    form.show();
    const PortSettings before = form.portSettings();
    QStringList seen;
    // This callback runs when the dialog would be shown modally; it inspects the widgets, edits
    // three combos and then presses Cancel.
    env.ui.dialogAnswers.push_back([&](QDialog& d) {
        seen << d.windowTitle();
        if (auto* group = d.findChild<QGroupBox*>())
            seen << group->title();
        QStringList labels;
        for (auto* label : d.findChildren<QLabel*>())
            labels << label->text();
        seen << labels.join(',');
        EXPECT_TRUE(combo(d, "PortCombo")->isEditable());
        EXPECT_EQ(combo(d, "PortCombo")->currentText(), "/dev/pts/99");
        QStringList present;
        for (const auto& info : QSerialPortInfo::availablePorts())
            present << info.portName();
        for (const QString& name : present)
            EXPECT_GE(combo(d, "PortCombo")->findText(name), 0) << name.toStdString();
        EXPECT_EQ(combo(d, "BaudRateCombo")->currentText(), "115200");
        // The baud-rate combo lists every entry of baudRateTexts() except the first.
        EXPECT_EQ(comboItems(combo(d, "BaudRateCombo")), baudRateTexts().mid(1));
        EXPECT_EQ(combo(d, "DataBitsCombo")->currentText(), "8");
        EXPECT_EQ(comboItems(combo(d, "DataBitsCombo")), dataBitsTexts());
        EXPECT_EQ(combo(d, "StopBitsCombo")->currentText(), "1");
        EXPECT_EQ(comboItems(combo(d, "StopBitsCombo")), stopBitsTexts());
        EXPECT_EQ(combo(d, "ParityCombo")->currentText(), "None");
        EXPECT_EQ(comboItems(combo(d, "ParityCombo")), parityTexts());
        EXPECT_EQ(combo(d, "FlowControlCombo")->currentText(), "None");
        EXPECT_EQ(comboItems(combo(d, "FlowControlCombo")), flowControlTexts());
        // These edits are made only to prove that Cancel discards them.
        combo(d, "PortCombo")->setCurrentText("ttyS5");
        combo(d, "BaudRateCombo")->setCurrentText("9600");
        combo(d, "ParityCombo")->setCurrentText("Odd");
        d.findChild<QPushButton*>("CancelButton")->click();
        // The returned result is the one Cancel set, which the window takes as a rejection.
        return d.result();
    });
    click(form, "VrShadowButton1");
    EXPECT_EQ(seen,
              QStringList({"Setup", " Settings ", "Port,Baud rate,Data bits,Stop bits,Parity,Flow control"}));
    // Exactly one dialog titled "Setup" was shown.
    EXPECT_EQ(env.ui.texts(Kind::Dialog), QStringList({"Setup"}));
    // Cancel leaves every setting as loaded, despite the edits made in the dialog.
    EXPECT_EQ(form.portSettings(), before);
}

// Settings chosen in the dialog hold for the next write at once, but reach the store only when
// the window is closed (which hides it and leaves the program running).
TEST(TForm1, DialogSettingsHoldAtOnceAndAreStoredWhenTheWindowCloses) {
    // The store starts empty here, so anything found under kKey later was written on close.
    test::TestEnv env;
    test::PtyPair pty;
    ASSERT_TRUE(pty.isValid());
    TForm1 form;
    form.show();
    // OK accepts the dialog; 31250 is not among the standard rates, so it is stored as a custom
    // rate.
    env.ui.dialogAnswers.push_back([&](QDialog& d) {
        combo(d, "PortCombo")->setCurrentText(pty.slavePath());
        combo(d, "BaudRateCombo")->setCurrentText("31250");
        combo(d, "DataBitsCombo")->setCurrentText("7");
        combo(d, "StopBitsCombo")->setCurrentText("2");
        combo(d, "ParityCombo")->setCurrentText("Even");
        combo(d, "FlowControlCombo")->setCurrentText("Software");
        d.findChild<QPushButton*>("OkButton")->click();
        return d.result();
    });
    click(form, "VrShadowButton1");
    const PortSettings& s = form.portSettings();
    EXPECT_EQ(s.port, pty.slavePath());
    EXPECT_EQ(s.baudRate, 31250);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, StopBits::Two);
    EXPECT_EQ(s.parity, Parity::Even);
    EXPECT_EQ(flowControlText(s.flow), "Software");
    // Accepting the dialog changes the window's settings but writes nothing to the store yet.
    EXPECT_TRUE(env.store().values(kKey).empty());

    type(form, "Net", "", "pw");
    click(form, "Write");
    // Reads 11 bytes for the 10-byte line "#Net||pw|\r", so an extra trailing byte would fail the
    // check; the write already uses the rate chosen in the dialog.
    EXPECT_EQ(pty.read(11), "#Net||pw|\r");
    EXPECT_TRUE(env.store().values(kKey).empty());

    // Counts lastWindowClosed emissions, to show closing the window does not end the program.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // close() returns true and the window is only hidden, yet this is the point at which the
    // settings are stored.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(env.stored(kKey, "Port"), pty.slavePath());
    // The rate 31250 is stored as the text "Custom" plus the integer CustomBaudRate, the same pair
    // StoredSettingsAreLoadedAtCreation reads back.
    EXPECT_EQ(env.stored(kKey, "BaudRate"), "Custom");
    EXPECT_EQ(env.store().value(kKey, "CustomBaudRate")->integer, 31250);
    EXPECT_EQ(env.stored(kKey, "StopBits"), "2");
    EXPECT_EQ(env.stored(kKey, "DataBits"), "7");
    EXPECT_EQ(env.stored(kKey, "Parity"), "Even");
    EXPECT_EQ(env.stored(kKey, "FlowControl"), "Software");
    // No lastWindowClosed signal, so the application does not quit on this close.
    EXPECT_EQ(lastClosed.count(), 0);
    // The setup dialog is the only entry; storing the settings raised no error report.
    EXPECT_TRUE(env.ui.shown.size() == 1); // the dialog only

    // A window created afterwards starts with what was stored.
    TForm1 next;
    // A second window loads the stored values and matches the first window's settings.
    EXPECT_EQ(next.portSettings(), form.portSettings());
}

TEST(TForm1, DialogSettingsAreLostWhenTheWindowIsNeverClosed) {
    test::TestEnv env;
    {
        TForm1 form;
        form.show();
        // The callback captures nothing, so it can outlive the block's locals.
        env.ui.dialogAnswers.push_back([](QDialog& d) {
            combo(d, "PortCombo")->setCurrentText("ttyS7");
            d.findChild<QPushButton*>("OkButton")->click();
            return d.result();
        });
        click(form, "VrShadowButton1");
        EXPECT_EQ(form.portSettings().port, "ttyS7");
    } // the program ends with the window open
    // The window was destroyed without close(), so the port chosen in the dialog never reached the
    // store.
    EXPECT_FALSE(env.has(kKey, "Port"));
    TForm1 next;
    EXPECT_EQ(next.portSettings().port, "");
}

TEST(TForm1, StoreFailureOnCloseIsReportedAndTheWindowHides) {
    test::TestEnv env;
    TForm1 form;
    form.show();
    // Copies the current services with the store removed; ScopedServices keeps them in force until
    // the end of the test.
    Services none = services();
    none.store = nullptr;
    ScopedServices noStore(none);
    // With no store, close() still succeeds and hides the window.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    // The failure to store is reported exactly once.
    EXPECT_EQ(env.ui.texts(Kind::ErrorReport), QStringList({"Failed to store settings."}));
}
