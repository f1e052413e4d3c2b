/*
 * Builds the MQTT settings form from a stored MqttSettings and password, and hands the edited
 * values back through settings() and password(); it never stores or applies them itself. The
 * constructor fills every field from the given settings and wires the TLS box, the file browse
 * buttons and the Test button to their handlers. A test runs the current form values, saved or
 * not, through the dialog's own ConnectionCheck and shows the finished result in the result label.
 * OK checks the values with mqttSettingsProblem only when publishing is ticked, and keeps the
 * dialog open when a problem is found.
 */
#include "publishing/ui/MqttSettingsDialog.h"

#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/ui/UserInteraction.h"
#include "publishing/ConnectionCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vora {

namespace {

// Sets the object name and returns the same pointer, so one expression can create, name and store
// a widget; findChild and style sheets match widgets by these names.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// The device address is kept for three uses: the device id placeholder, the connection test and
// the check in accept(). check_ is parented to the dialog, so Qt deletes it with the dialog.
MqttSettingsDialog::MqttSettingsDialog(const MqttSettings& s, const QString& password,
                                       const QString& deviceAddress, QWidget* parent)
    : QDialog(parent)
    , address_(deviceAddress)
    , check_(new ConnectionCheck(this)) {
    setObjectName(QStringLiteral("MqttSettingsDialog"));
    setWindowTitle(QStringLiteral("MQTT publishing"));
    auto* outer = new QVBoxLayout(this);
    enabled_ = named(new QCheckBox(QStringLiteral("Publish to an MQTT broker"), this), "MqttEnabled");
    enabled_->setChecked(s.enabled);
    outer->addWidget(enabled_);

    auto* form = new QFormLayout;
    outer->addLayout(form);
    host_ = named(new QLineEdit(s.host, this), "MqttHost");
    host_->setPlaceholderText(QStringLiteral("broker host name or address"));
    form->addRow(QStringLiteral("Broker host"), host_);
    port_ = named(new QSpinBox(this), "MqttPort");
    // 1 to 65535 is the TCP port range; QSpinBox clamps a stored value outside it when setValue()
    // is called.
    port_->setRange(1, 65535);
    port_->setValue(s.port);
    form->addRow(QStringLiteral("Port"), port_);
    protocol_ = named(new QComboBox(this), "MqttProtocol");
    protocol_->addItems({QStringLiteral("3.1.1"), QStringLiteral("5")});
    // Index 0 is "3.1.1" and index 1 is "5"; settings() maps back with currentIndex() == 1, so the
    // order of addItems must stay as it is.
    protocol_->setCurrentIndex(s.mqtt5 ? 1 : 0);
    form->addRow(QStringLiteral("MQTT version"), protocol_);
    tls_ = named(new QCheckBox(QStringLiteral("Use TLS"), this), "MqttTls");
    tls_->setChecked(s.tls);
    // Connected after setChecked(), so setting the initial state does not fire tlsToggled and
    // rewrite the stored port.
    connect(tls_, &QCheckBox::toggled, this, &MqttSettingsDialog::tlsToggled);
    form->addRow(QString(), tls_);
    caFile_ = addFileField(form, "MqttCaFile", QStringLiteral("CA file"), s.caFile);
    certificate_ = addFileField(form, "MqttClientCertificate", QStringLiteral("Client certificate"),
                                s.clientCertificate);
    key_ = addFileField(form, "MqttClientKey", QStringLiteral("Client key"), s.clientKey);
    user_ = named(new QLineEdit(s.user, this), "MqttUser");
    form->addRow(QStringLiteral("User name"), user_);
    // Text given here or through setText() leaves isModified() false, so passwordEdited() reports
    // only what the user typed.
    password_ = named(new QLineEdit(password, this), "MqttPassword");
    password_->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), password_);
    keyringNote_ = named(new QLabel(this), "MqttKeyringNote");
    keyringNote_->setWordWrap(true);
    // Hidden until setSessionOnlyNote() gives it a non-empty text.
    keyringNote_->setVisible(false);
    form->addRow(QString(), keyringNote_);
    deviceId_ = named(new QLineEdit(s.deviceId, this), "MqttDeviceId");
    // Only a placeholder: settings() returns the field trimmed as typed, so an empty id stays
    // empty in the returned settings.
    deviceId_->setPlaceholderText(defaultDeviceId(deviceAddress));
    form->addRow(QStringLiteral("Device id"), deviceId_);
    baseTopic_ = named(new QLineEdit(s.baseTopic, this), "MqttBaseTopic");
    baseTopic_->setPlaceholderText(QStringLiteral("vora/<device id>"));
    form->addRow(QStringLiteral("Base topic"), baseTopic_);
    discovery_ = named(new QCheckBox(QStringLiteral("Home Assistant discovery"), this), "MqttDiscovery");
    discovery_->setChecked(s.discovery);
    form->addRow(QString(), discovery_);
    acceptCommands_ = named(new QCheckBox(QStringLiteral("Accept relay commands from Home Assistant"), this),
                            "AcceptCommands");
    acceptCommands_->setChecked(s.acceptCommands);
    acceptCommands_->setToolTip(QStringLiteral("Each relay becomes a switch: \"ON\" or \"OFF\" on "
                                               "<base topic>/relay/<n>/set sets a manual override."));
    form->addRow(QString(), acceptCommands_);

    auto* testRow = new QHBoxLayout;
    test_ = named(new QPushButton(QStringLiteral("Test connection"), this), "MqttTestConnection");
    result_ = named(new QLabel(this), "MqttTestResult");
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(test_);
    testRow->addWidget(result_, 1);
    outer->addLayout(testRow);
    connect(test_, &QPushButton::clicked, this, [this] { guarded([this] { testConnection(); }); });
    // A failure is prefixed with "Failed: ". The test button, disabled by testConnection(), is
    // enabled again only here.
    connect(check_, &ConnectionCheck::finished, this, [this](bool ok, const QString& message) {
        result_->setText(ok ? message : QStringLiteral("Failed: ") + message);
        test_->setEnabled(true);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Routes OK through the overridden accept(), which can refuse to close.
    connect(buttons, &QDialogButtonBox::accepted, this, &MqttSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MqttSettingsDialog::reject);
    outer->addWidget(buttons);
}

// Each file field is a line edit and a "…" button named after the field plus "Browse" (for example
// "MqttCaFileBrowse"). The button is as wide as the ellipsis plus 20 pixels. The handler captures
// only the edit, so a chosen path replaces its text and a cancelled choice leaves it unchanged.
QLineEdit* MqttSettingsDialog::addFileField(QFormLayout* form, const char* name, const QString& label,
                                            const QString& value) {
    auto* edit = named(new QLineEdit(value, this), name);
    auto* browse =
        named(new QPushButton(QStringLiteral("…"), this), (QByteArray(name) + "Browse").constData());
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("…")) + 20);
    connect(browse, &QPushButton::clicked, this, [edit] {
        guarded([edit] {
            FileDialogOptions o;
            o.filter = QStringLiteral("PEM files (*.pem *.crt *.key)");
            // Adds an "All files" filter beside the PEM one.
            o.moreTypes = {{QStringLiteral("All files (*)"), QString()}};
            o.fileMustExist = true;
            if (const auto chosen = userInteraction()->chooseOpenFile(o))
                edit->setText(*chosen);
        });
    });
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    form->addRow(label, row);
    return edit;
}

// Ticking TLS with port 1883 gives 8883, and unticking with 8883 gives 1883. Any other port, such
// as 1884, is left alone.
void MqttSettingsDialog::tlsToggled(bool on) {
    // The port follows the TLS choice while it is the other choice's usual port.
    if (on && port_->value() == 1883)
        port_->setValue(8883);
    else if (!on && port_->value() == 8883)
        port_->setValue(1883);
}

// Every text field is trimmed except the user name, which is returned as typed, spaces included.
MqttSettings MqttSettingsDialog::settings() const {
    MqttSettings s;
    s.enabled = enabled_->isChecked();
    s.host = host_->text().trimmed();
    s.port = port_->value();
    s.tls = tls_->isChecked();
    s.caFile = caFile_->text().trimmed();
    s.clientCertificate = certificate_->text().trimmed();
    s.clientKey = key_->text().trimmed();
    s.user = user_->text();
    s.baseTopic = baseTopic_->text().trimmed();
    s.deviceId = deviceId_->text().trimmed();
    s.discovery = discovery_->isChecked();
    s.mqtt5 = protocol_->currentIndex() == 1;
    s.acceptCommands = acceptCommands_->isChecked();
    return s;
}

QString MqttSettingsDialog::password() const {
    return password_->text();
}

// True only after the user edits the field; a password that was filled in and left alone reads
// false.
bool MqttSettingsDialog::passwordEdited() const {
    return password_->isModified();
}

// An empty note hides the label again.
void MqttSettingsDialog::setSessionOnlyNote(const QString& note) {
    keyringNote_->setText(note);
    keyringNote_->setVisible(!note.isEmpty());
}

QString MqttSettingsDialog::testResult() const {
    return result_->text();
}

// enabled is forced true so the check treats the form as a live publisher even when the box is
// unticked. The button stays disabled until ConnectionCheck emits finished.
void MqttSettingsDialog::testConnection() {
    test_->setEnabled(false);
    result_->setText(QStringLiteral("Testing…"));
    MqttSettings s = settings();
    s.enabled = true;
    check_->run(s, password(), address_);
}

// Only enabled settings are validated, so publishing can be switched off and saved with incomplete
// fields. A problem is shown in the result label and the dialog stays open.
void MqttSettingsDialog::accept() {
    const MqttSettings s = settings();
    if (s.enabled) {
        const QString problem = mqttSettingsProblem(s, address_);
        if (!problem.isEmpty()) {
            result_->setText(problem);
            return;
        }
    }
    QDialog::accept();
}

} // namespace vora
