/*
 * Builds the "Network settings" group box and binds it to a LinkController. The connect button
 * calls toggleConnection, and the address button and the two boxes write settings and, except for
 * the service box, pass their values to the link. stateChanged drives the button caption and the
 * lamp. applyStoredAddress fills the panel from the stored settings and applies them to the link.
 */
#include "link/ui/NetworkPanel.h"

#include "link/ClientSocket.h"
#include "platform/ErrorReport.h"
#include "platform/StrictInt.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/Led.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vora {

namespace {
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");
} // namespace

// An attempt under way and a wait between automatic attempts both show the connecting caption;
// Disconnected, and any value outside the enum, fall through to the disconnected caption.
QString linkStateCaption(LinkController::State state) {
    switch (state) {
    case LinkController::State::Connected:
        return linkState::Connected;
    case LinkController::State::Connecting:
    case LinkController::State::WaitingToReconnect:
        return linkState::Connecting;
    case LinkController::State::Disconnected:
        break;
    }
    return linkState::Disconnected;
}

NetworkPanel::NetworkPanel(LinkController& link, QWidget* parent)
    : QGroupBox(QStringLiteral("Network settings"), parent)
    , link_(link) {
    setObjectName(QStringLiteral("IpConnection"));
    auto* grid = new QGridLayout(this);

    ipEdit_ = new QLineEdit(QStringLiteral("0.0.0.0"), this);
    ipEdit_->setObjectName(QStringLiteral("IpEdit"));
    auto* ipLabel = new QLabel(QStringLiteral("IP ADRESS"), this);
    ipLabel->setBuddy(ipEdit_);
    portEdit_ = new QLineEdit(QStringLiteral("0"), this);
    portEdit_->setObjectName(QStringLiteral("PortEdit"));
    auto* portLabel = new QLabel(QStringLiteral("PORT"), this);
    portLabel->setBuddy(portEdit_);

    auto* writeIp = new QPushButton(QStringLiteral("Write ip address and port"), this);
    writeIp->setObjectName(QStringLiteral("WriteIP"));
    // The caption and the lamp start from the link's current state, so a panel built while the
    // link is already running still matches it.
    connect_ = new QPushButton(linkStateCaption(link_.state()), this);
    connect_->setObjectName(QStringLiteral("Connect"));
    led_ = new Led(this, QColor(0, 255, 0), QColor(200, 0, 0));
    led_->setObjectName(QStringLiteral("LedConnect"));
    autoReconnect_ = new QCheckBox(QStringLiteral("Reconnect automatically"), this);
    autoReconnect_->setObjectName(QStringLiteral("AutoReconnect"));
    // The box is set before its toggled connection is made, so this initial value writes no
    // setting.
    autoReconnect_->setChecked(link_.autoReconnect());
    throughService_ = new QCheckBox(QStringLiteral("Through a VORA service"), this);
    throughService_->setObjectName(QStringLiteral("ThroughService"));
    throughService_->setToolTip(
        QStringLiteral("Watch a VORA service instead of the device: enter the service's host above and its "
                       "viewer port (2001 unless changed). The service switches the relays, records the "
                       "history and publishes; this window only shows the frames."));
    showState(link_.state());

    grid->addWidget(ipLabel, 0, 0);
    grid->addWidget(ipEdit_, 0, 1, 1, 2);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(portEdit_, 1, 1, 1, 2);
    grid->addWidget(writeIp, 2, 0, 1, 3);
    grid->addWidget(connect_, 3, 0, 1, 2);
    grid->addWidget(led_, 3, 2, Qt::AlignCenter);
    grid->addWidget(autoReconnect_, 4, 0, 1, 3);
    grid->addWidget(throughService_, 5, 0, 1, 3);

    connect(connect_, &QPushButton::clicked, this, &NetworkPanel::ConnectClick);
    connect(writeIp, &QPushButton::clicked, this, &NetworkPanel::WriteIPClick);
    connect(autoReconnect_, &QCheckBox::toggled, this, &NetworkPanel::AutoReconnectClick);
    // Only the user's click is stored; the restore sets the box without writing.
    connect(throughService_, &QCheckBox::clicked, this, &NetworkPanel::ThroughServiceClick);
    connect(throughService_, &QCheckBox::toggled, this, &NetworkPanel::throughServiceChanged);
    connect(&link_, &LinkController::stateChanged, this, &NetworkPanel::showState);
}

void NetworkPanel::showState(LinkController::State state) {
    connect_->setText(linkStateCaption(state));
    // The lamp is lit while an attempt runs and while connected.
    led_->setLit(state == LinkController::State::Connecting || state == LinkController::State::Connected);
}

void NetworkPanel::applyStoredAddress(ErrorCollector& errors) {
    QPalette palette = ipEdit_->palette();
    palette.setColor(QPalette::Text, Qt::red);
    ipEdit_->setPalette(palette);
    // Each value has its own attempt, and the edit is filled before the link gets the value, so
    // the edit shows the stored text even when applying it fails.
    errors.attempt([&] {
        ipEdit_->setText(ReadSetting(keys::Root, names::InterfaceIp));
        link_.setHost(ipEdit_->text());
    });
    errors.attempt([&] {
        portEdit_->setText(ReadSetting(keys::Root, names::Port));
        link_.setPort(strictToInt(portEdit_->text()));
    });
    // setChecked emits toggled only when the state changes, and that runs AutoReconnectClick,
    // which writes the value back and passes it to the link.
    errors.attempt(
        [&] { autoReconnect_->setChecked(ReadSetting(keys::Root, names::AutoReconnect) == kYes); });
    // Read without creating the key: a store that never had it keeps no trace of the option.
    throughService_->setChecked(PeekSetting(keys::Service, names::DesktopThroughService) == kYes);
}

void NetworkPanel::applyStoredAddress() {
    // Collects failures as the overload does, then throws a VoraError with only the first message;
    // any later messages are dropped.
    ErrorCollector errors;
    applyStoredAddress(errors);
    if (!errors.messages().isEmpty())
        throw VoraError(errors.messages().front());
}

void NetworkPanel::ConnectClick() {
    // The link decides from its own state whether the click connects, disconnects or ends a
    // reconnection.
    guarded([&] { link_.toggleConnection(); });
}

void NetworkPanel::WriteIPClick() {
    // Both settings and the host are applied before the port is converted, so if strictToInt
    // throws, only the port does not reach the link.
    guarded([&] {
        WriteSetting(keys::Root, names::InterfaceIp, ipEdit_->text());
        WriteSetting(keys::Root, names::Port, portEdit_->text());
        link_.setHost(ipEdit_->text());
        link_.setPort(strictToInt(portEdit_->text()));
    });
}

void NetworkPanel::AutoReconnectClick(bool checked) {
    // This runs for the user's clicks and also for setChecked during the restore, because it is
    // connected to toggled.
    guarded([&] {
        WriteSetting(keys::Root, names::AutoReconnect, checked ? kYes : kNo);
        link_.setAutoReconnect(checked);
    });
}

void NetworkPanel::ThroughServiceClick(bool checked) {
    guarded([&] { WriteSetting(keys::Service, names::DesktopThroughService, checked ? kYes : kNo); });
}

QString NetworkPanel::host() const {
    return ipEdit_->text();
}

bool NetworkPanel::throughService() const {
    return throughService_->isChecked();
}

} // namespace vora
