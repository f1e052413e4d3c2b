/*
 * Builds the WiFi setup window and ties its controls to one piece of state, the port settings in
 * settings_. The constructor lays out three text fields, a toggle that reveals the pass phrase,
 * and two buttons, then calls FormCreate to load settings_ from the store. The "Setup virtual
 * ComPort" button replaces settings_ only when PortSetupDialog is accepted, and the write button
 * sends a line built from the three current texts using settings_. Closing runs FormClose, which
 * stores settings_, and each action runs inside guarded.
 */
#include "provisioning/ui/TForm1.h"

#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/ui/UserInteraction.h"
#include "provisioning/SerialWriter.h"
#include "provisioning/WifiConfigLine.h"
#include "provisioning/ui/PortSetupDialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vora {

namespace {

// Used as the tooltip of all three fields; nothing in this form checks the texts against it.
const QString kFieldHint = QStringLiteral("Format must be xx:xx:xx");

// The edit is parented to the window, so Qt deletes it with the window; the object name lets it be
// found by name.
QLineEdit* makeField(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setToolTip(kFieldHint);
    return edit;
}

// The buddy ties the label to its field, so focus through the label goes to that field.
QLabel* makeLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

// CustomizeWindowHint drops the default decorations, so only the listed hints apply: title, system
// menu, minimize and close, with no maximize button.
TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("WIFI setup"));
    // Closing only hides this window; it must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    ssid_ = makeField(this, QStringLiteral("Ssid"));
    deviceId_ = makeField(this, QStringLiteral("DeviceId"));
    pass_ = makeField(this, QStringLiteral("Pass"));
    // Starts hidden; the checkable show button maps checked to Normal and unchecked back to
    // Password.
    pass_->setEchoMode(QLineEdit::Password);
    showPass_ = new QToolButton(this);
    showPass_->setObjectName(QStringLiteral("ShowPass"));
    showPass_->setText(QStringLiteral("show"));
    showPass_->setCheckable(true);
    showPass_->setToolTip(QStringLiteral("Show the pass phrase"));
    connect(showPass_, &QToolButton::toggled, this,
            [this](bool shown) { pass_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password); });

    write_ = new QPushButton(QStringLiteral("Write wifi configurations"), this);
    write_->setObjectName(QStringLiteral("Write"));
    connect(write_, &QPushButton::clicked, this, &TForm1::WriteClick);
    setupPort_ = new QPushButton(QStringLiteral("Setup virtual ComPort"), this);
    setupPort_->setObjectName(QStringLiteral("VrShadowButton1"));
    connect(setupPort_, &QPushButton::clicked, this, &TForm1::VrShadowButton1Click);

    auto* passRow = new QHBoxLayout;
    passRow->addWidget(pass_);
    passRow->addWidget(showPass_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeLabel(this, QStringLiteral("SSID"), ssid_));
    layout->addWidget(ssid_);
    layout->addWidget(makeLabel(this, QStringLiteral("Device ID"), deviceId_));
    layout->addWidget(deviceId_);
    layout->addWidget(makeLabel(this, QStringLiteral("Pass Phrase"), pass_));
    layout->addLayout(passRow);
    layout->addStretch();
    layout->addWidget(write_);
    layout->addWidget(setupPort_);

    // The size is fixed before centering because rect() must already be the final size. The
    // top-left becomes the screen centre minus half the window; without a primary screen the
    // window keeps its default position.
    setFixedSize(232, 387);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Ticks every 100 ms, but Timer1Timer stops it on its first tick, so it fires once.
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(100);
    connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
    timer1_->start();

    // Runs last, after every widget exists; loadPortSettings receives the default-constructed
    // settings_ as the values to start from.
    FormCreate();
}

void TForm1::FormCreate() {
    guarded([&] { settings_ = loadPortSettings(services().store, settings_); });
}

void TForm1::FormClose() {
    guarded([&] { storePortSettings(services().store, settings_); });
}

void TForm1::VrShadowButton1Click() {
    guarded([&] {
        // The dialog starts from the current settings; when userInteraction() returns null or the
        // dialog is not accepted, settings_ is left as it was.
        PortSetupDialog dialog(settings_, this);
        UserInteraction* ui = userInteraction();
        if (ui && ui->runDialog(dialog) == QDialog::Accepted)
            settings_ = dialog.settings();
    });
}

void TForm1::WriteClick() {
    // The texts are read at click time and passed straight through, so nothing of them is kept in
    // the form.
    guarded([&] { writeToPort(settings_, wifiConfigLine(ssid_->text(), deviceId_->text(), pass_->text())); });
}

void TForm1::Timer1Timer() {
    guarded([&] { timer1_->stop(); });
}

// FormClose runs before the close is accepted, so the settings are stored on every close; with
// WA_QuitOnClose off, accepting only hides the window.
void TForm1::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

} // namespace vora
