/*
 * Tests the MQTT settings dialog, its status lamp and the publishing entry point against a local
 * test broker. Dialogs opened by the code under test are answered by lambdas queued in
 * env.ui.dialogAnswers; each lambda gets the open dialog, drives its widgets by object name
 * through child, and returns the dialog's result code. Each test creates its TestEnv before it
 * reads settings or builds widgets.
 */
#include "publishing/NoKeyring.h"
#include "publishing/PasswordStore.h"
#include "publishing/PublisherFixture.h"
#include "publishing/ui/MqttPublishing.h"
#include "publishing/ui/MqttSettingsDialog.h"
#include "publishing/ui/MqttStatusIndicator.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace vora;
using namespace vora::test;

namespace {

// Looks a widget up by object name. It uses EXPECT_NE because gtest's ASSERT macros cannot be used
// in a function that returns a value, so a missing name is recorded as a failure with that name
// and null is returned.
template <typename W> W* child(QDialog& d, const char* name) {
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Fills the dialog for the broker, presses "Test connection" and waits for its verdict.
QString fillAndTest(QDialog& d, int port, const QString& user, const QString& password) {
    child<QCheckBox>(d, "MqttEnabled")->setChecked(true);
    child<QLineEdit>(d, "MqttHost")->setText("127.0.0.1");
    child<QSpinBox>(d, "MqttPort")->setValue(port);
    child<QLineEdit>(d, "MqttUser")->setText(user);
    QLineEdit* field = child<QLineEdit>(d, "MqttPassword");
    // The field is cleared first because the second call works on the same dialog, with the
    // previous password still in the field, and keyClicks appends to what is there.
    field->clear();
    QTest::keyClicks(field, password); // typed, as the user does
    QTest::mouseClick(child<QPushButton>(d, "MqttTestConnection"), Qt::LeftButton);
    QLabel* result = child<QLabel>(d, "MqttTestResult");
    // Waits up to 10000 ms for the label to leave "Testing…". After a timeout the label still
    // reads "Testing…", so the caller's comparison fails as well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->text() != "Testing…"; }, 10000));
    return result->text();
}

} // namespace

// One open dialog gets the wrong password and then the right one, reports its keyring note and is
// accepted. MqttPublishingClick opens the dialog, which takes the queued answer. The checks then
// read the stored values and wait for the publisher to connect.
TEST(MqttDialog, TestConnectionReportsSuccessOrTheBrokersRefusalAndAcceptAppliesAtOnce) {
    // Stays in scope for the whole test; the later wait for sessionOnly depends on no keyring
    // being available.
    NoKeyring noKeyring;
    Broker broker({QStringLiteral("meter"), QStringLiteral("pw"), false});
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    TestEnv env;
    WriteSetting(keys::Root, names::InterfaceIp, "127.0.0.1");
    MqttPublishing publishing(nullptr, quickTimings());
    QString refused, accepted, note;
    env.ui.dialogAnswers.push_back([&](QDialog& d) {
        refused = fillAndTest(d, broker.port(), "meter", "wrong");
        accepted = fillAndTest(d, broker.port(), "meter", "pw");
        QLabel* keyring = child<QLabel>(d, "MqttKeyringNote");
        // isVisibleTo tells whether the label would show within the dialog, so the answer does not
        // depend on the dialog being on screen.
        note = keyring->isVisibleTo(&d) ? keyring->text() : QString();
        return int(QDialog::Accepted);
    });
    publishing.MqttPublishingClick();
    EXPECT_EQ(refused, "Failed: The broker refused the connection: Connection Refused: not authorised.");
    EXPECT_EQ(accepted, QStringLiteral("Connected to 127.0.0.1:%1.").arg(broker.port()));
    EXPECT_EQ(env.stored(keys::Mqtt, "Enabled"), "yes");
    EXPECT_EQ(env.stored(keys::Mqtt, "User"), "meter");
    EXPECT_EQ(env.stored(keys::Mqtt, "Port"), QString::number(broker.port()));
    EXPECT_TRUE(waitForStatus(publishing.publisher(), PublishStatus::Connected));

    // Without a keyring the next opening of the dialog says the password lasts for this session.
    EXPECT_TRUE(QTest::qWaitFor([] { return PasswordStore::sessionOnly(); }, 5000));
    // This second answer rejects the dialog so nothing changes, and it checks that the password
    // field reopens with "pw" already in it.
    env.ui.dialogAnswers.push_back([&](QDialog& d) {
        QLabel* keyring = child<QLabel>(d, "MqttKeyringNote");
        note = keyring->isVisibleTo(&d) ? keyring->text() : QString();
        EXPECT_EQ(child<QLineEdit>(d, "MqttPassword")->text(), "pw");
        return int(QDialog::Rejected);
    });
    publishing.MqttPublishingClick();
    // note holds what the second answer saw, because that answer overwrote the first one's value.
    EXPECT_EQ(note, PasswordStore::sessionOnlyNote());
}

TEST(MqttDialog, TlsMovesThePortAndBadSettingsAreNotAccepted) {
    TestEnv env;
    MqttSettings s;
    MqttSettingsDialog d(s, {}, "127.1.2.3");
    QCheckBox* tls = child<QCheckBox>(d, "MqttTls");
    QSpinBox* port = child<QSpinBox>(d, "MqttPort");
    tls->setChecked(true);
    EXPECT_EQ(port->value(), 8883);
    tls->setChecked(false);
    EXPECT_EQ(port->value(), 1883);
    EXPECT_EQ(child<QLineEdit>(d, "MqttDeviceId")->placeholderText(), "127-1-2-3");
    child<QCheckBox>(d, "MqttEnabled")->setChecked(true);
    d.accept(); // no host
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(child<QLabel>(d, "MqttTestResult")->text(), "No broker host is set.");
    child<QLineEdit>(d, "MqttHost")->setText("127.0.0.1");
    // "id/x" contains '/', one of the characters a device id must not hold.
    child<QLineEdit>(d, "MqttDeviceId")->setText("id/x");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(child<QLabel>(d, "MqttTestResult")->text().contains("must not hold '+', '#', '/'"));
    // Clearing the id brings the placeholder back, so only the '$' base topic remains to be
    // refused.
    child<QLineEdit>(d, "MqttDeviceId")->clear();
    child<QLineEdit>(d, "MqttBaseTopic")->setText("$SYS/vora");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(child<QLabel>(d, "MqttTestResult")->text().contains("must not start with '$'"));
}

// For each stored value, the box starts in that state and settings() returns it. After a click,
// settings() reflects the changed box at once.
TEST(MqttDialog, AcceptCommandsShowsAndReturnsTheSetting) {
    TestEnv env;
    for (const bool stored : {false, true}) {
        MqttSettings s;
        s.acceptCommands = stored;
        MqttSettingsDialog d(s, {}, "127.0.0.1");
        QCheckBox* box = child<QCheckBox>(d, "AcceptCommands");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), stored);
        EXPECT_EQ(d.settings().acceptCommands, stored);
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(d.settings().acceptCommands, !stored);
    }
}

// The lamp reads Connecting right after apply returns, with no wait. Once the broker stops, the
// lamp must reach Error within 5 s. When shown, the lamp's size hint is wider than it is tall.
TEST(MqttStatusIndicator, ShowsTheStateWithTheDetailAsTooltip) {
    Broker broker;
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    TestEnv env;
    Publisher publisher(quickTimings(), nullptr);
    MqttStatusIndicator lamp;
    lamp.follow(publisher);
    EXPECT_EQ(lamp.status(), PublishStatus::Off);
    MqttSettings s = brokerSettings(broker.port());
    publisher.apply(s, {}, "127.0.0.1");
    EXPECT_EQ(lamp.status(), PublishStatus::Connecting);
    ASSERT_TRUE(waitForStatus(publisher, PublishStatus::Connected));
    EXPECT_EQ(lamp.status(), PublishStatus::Connected);
    EXPECT_EQ(lamp.toolTip(), QStringLiteral("MQTT connected: Connected to 127.0.0.1:%1").arg(broker.port()));
    broker.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lamp.status() == PublishStatus::Error; }, 5000));
    EXPECT_TRUE(lamp.toolTip().startsWith("MQTT error: ")) << lamp.toolTip().toStdString();
    lamp.show();
    EXPECT_GT(lamp.sizeHint().width(), lamp.sizeHint().height());
}
