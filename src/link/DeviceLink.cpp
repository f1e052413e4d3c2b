/*
 * Drives the device connection behind a network settings panel, whose Connect button caption is
 * the link state that ClientSocket events move between disconnected, trying and connected.
 * Received bytes go through the frame assembler, and each whole frame updates the channel widgets
 * and the hidden diagnostic readouts. With automatic reconnection checked, a connection that
 * drops, errors or stays silent past the idle timeout starts retries on a single-shot timer whose
 * delay doubles per attempt up to a cap. A click or unchecking the box stops them, and closeSocket
 * marks closes made here so that their disconnect event does not count as a loss.
 */
#include "link/DeviceLink.h"

#include "link/ClientSocket.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"
#include "platform/StrictInt.h"
#include "platform/UserInteraction.h"
#include "platform/VoraError.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "widgets/AnalogMeter.h"
#include "widgets/Led.h"
#include "widgets/Readout.h"
#include "widgets/UnitSelector.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace vora {

namespace {
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");
// Words shown by Edit4..Edit8.
constexpr std::array<int, 5> kDiagnosticWords = {0, 5, 6, 7, 8};
} // namespace

// Doubles first once per attempt, stopping as soon as max is reached, then caps. With first 500 ms
// and max 8 s, attempt 0 gives 500 ms, attempt 3 gives 4 s, and attempt 5 or any later one gives 8
// s. Stopping at max keeps large attempt counts from overflowing the duration, and a first above
// max returns max.
std::chrono::milliseconds reconnectDelay(int attempt, std::chrono::milliseconds first,
                                         std::chrono::milliseconds max) {
    std::chrono::milliseconds delay = first;
    for (int i = 0; i < attempt && delay < max; ++i)
        delay *= 2;
    return std::min(delay, max);
}

DeviceLink::DeviceLink(Channels& channels, QWidget* parentForWidgets, QObject* parent)
    : QObject(parent ? parent : parentForWidgets)
    , channels_(channels)
    , wifi_(new ClientSocket(this))
    , retryTimer_(new QTimer(this))
    , idleTimer_(new QTimer(this)) {
    QWidget* owner = parentForWidgets;
    if (!owner) {
        ownedHost_ = std::make_unique<QWidget>();
        owner = ownedHost_.get();
    }
    wifi_->setObjectName(QStringLiteral("wifi"));
    wifi_->setConnectTimeout(timings_.connectTimeout);
    connect(wifi_, &ClientSocket::connected, this, &DeviceLink::wifiConnect);
    connect(wifi_, &ClientSocket::disconnected, this, &DeviceLink::wifiDisconnect);
    connect(wifi_, &ClientSocket::bytesReceived, this, &DeviceLink::wifiRead);
    connect(wifi_, &ClientSocket::errorOccurred, this, &DeviceLink::wifiError);

    retryTimer_->setObjectName(QStringLiteral("ReconnectTimer"));
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, &DeviceLink::reconnectNow);
    idleTimer_->setObjectName(QStringLiteral("IdleTimer"));
    idleTimer_->setSingleShot(true);
    // Fires only when a whole idle timeout passes with no bytes, since wifiRead restarts it.
    // Silence then counts as a lost connection, but only while reconnection is on and the socket
    // is still connected.
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        guarded([&] {
            if (!autoReconnect() || !wifi_->isConnected())
                return;
            closeSocket();
            connectionLost();
        });
    });

    buildPanel(owner);
    buildDiagnostics(owner);
}

// wifi_ is a child that is deleted only after this body runs; cutting its signals first keeps
// events it raises while going away from reaching this half-destroyed link.
DeviceLink::~DeviceLink() {
    QObject::disconnect(wifi_, nullptr, this, nullptr);
}

void DeviceLink::buildPanel(QWidget* owner) {
    panel_ = new QGroupBox(QStringLiteral("Network settings"), owner);
    panel_->setObjectName(QStringLiteral("IpConnection"));
    auto* grid = new QGridLayout(panel_);

    ipEdit_ = new QLineEdit(QStringLiteral("0.0.0.0"), panel_);
    ipEdit_->setObjectName(QStringLiteral("IpEdit"));
    auto* ipLabel = new QLabel(QStringLiteral("IP ADRESS"), panel_);
    ipLabel->setBuddy(ipEdit_);
    portEdit_ = new QLineEdit(QStringLiteral("0"), panel_);
    portEdit_->setObjectName(QStringLiteral("PortEdit"));
    auto* portLabel = new QLabel(QStringLiteral("PORT"), panel_);
    portLabel->setBuddy(portEdit_);

    writeIp_ = new QPushButton(QStringLiteral("Write ip address and port"), panel_);
    writeIp_->setObjectName(QStringLiteral("WriteIP"));
    // The caption doubles as the link state: state() returns it, and ConnectClick chooses its step
    // by comparing it with the linkState captions.
    connect_ = new QPushButton(linkState::Disconnected, panel_);
    connect_->setObjectName(QStringLiteral("Connect"));
    led_ = new Led(panel_, QColor(0, 255, 0), QColor(200, 0, 0));
    led_->setObjectName(QStringLiteral("LedConnect"));
    led_->setLit(false);
    autoReconnect_ = new QCheckBox(QStringLiteral("Reconnect automatically"), panel_);
    autoReconnect_->setObjectName(QStringLiteral("AutoReconnect"));

    grid->addWidget(ipLabel, 0, 0);
    grid->addWidget(ipEdit_, 0, 1, 1, 2);
    grid->addWidget(portLabel, 1, 0);
    grid->addWidget(portEdit_, 1, 1, 1, 2);
    grid->addWidget(writeIp_, 2, 0, 1, 3);
    grid->addWidget(connect_, 3, 0, 1, 2);
    grid->addWidget(led_, 3, 2, Qt::AlignCenter);
    grid->addWidget(autoReconnect_, 4, 0, 1, 3);

    connect(connect_, &QPushButton::clicked, this, &DeviceLink::ConnectClick);
    connect(writeIp_, &QPushButton::clicked, this, &DeviceLink::WriteIPClick);
    connect(autoReconnect_, &QCheckBox::toggled, this, &DeviceLink::AutoReconnectClick);
}

void DeviceLink::buildDiagnostics(QWidget* owner) {
    diagnostics_ = new QWidget(owner);
    diagnostics_->setObjectName(QStringLiteral("Diagnostics"));
    auto* row = new QHBoxLayout(diagnostics_);
    for (std::size_t i = 0; i < edits_.size(); ++i) {
        edits_[i] = new Readout(QString(), diagnostics_);
        edits_[i]->setObjectName(QStringLiteral("Edit%1").arg(4 + i));
        edits_[i]->setVisible(false);
        row->addWidget(edits_[i]);
    }
    button123_ = new QPushButton(QStringLiteral("Button123"), diagnostics_);
    button123_->setObjectName(QStringLiteral("Button123"));
    button123_->setVisible(false);
    row->addWidget(button123_);
    connect(button123_, &QPushButton::clicked, this, &DeviceLink::Button123Click);
    diagnostics_->setVisible(false);
}

QWidget* DeviceLink::networkPanel() const {
    return panel_;
}

QWidget* DeviceLink::diagnostics() const {
    return diagnostics_;
}

void DeviceLink::setTimings(const LinkTimings& timings) {
    timings_ = timings;
    wifi_->setConnectTimeout(timings_.connectTimeout);
}

// Each attempt stands alone, so a missing or bad IP still lets the port and the checkbox load; the
// setters can refuse while connected to a different address.
void DeviceLink::applyStoredAddress(ErrorCollector& errors) {
    QPalette palette = ipEdit_->palette();
    palette.setColor(QPalette::Text, Qt::red);
    ipEdit_->setPalette(palette);
    errors.attempt([&] {
        ipEdit_->setText(ReadSetting(keys::Root, names::InterfaceIp));
        wifi_->setHost(ipEdit_->text());
    });
    errors.attempt([&] {
        portEdit_->setText(ReadSetting(keys::Root, names::Port));
        wifi_->setPort(strictToInt(portEdit_->text()));
    });
    // setChecked emits toggled when the state changes, so AutoReconnectClick then writes the value
    // back as yes or no; any stored text other than yes unchecks the box.
    errors.attempt(
        [&] { autoReconnect_->setChecked(ReadSetting(keys::Root, names::AutoReconnect) == kYes); });
}

void DeviceLink::applyStoredAddress() {
    ErrorCollector errors;
    applyStoredAddress(errors);
    if (!errors.messages().isEmpty())
        throw VoraError(errors.messages().front());
}

void DeviceLink::sendText(const QByteArray& text) {
    wifi_->sendText(text);
}

QString DeviceLink::state() const {
    return connect_->text();
}

void DeviceLink::setState(const QString& caption) {
    connect_->setText(caption);
}

bool DeviceLink::autoReconnect() const {
    return autoReconnect_->isChecked();
}

void DeviceLink::ConnectClick() {
    guarded([&] {
        if (reconnecting_) {
            // A click ends an automatic reconnection, whether waiting or trying.
            stopReconnecting();
            closeSocket();
            setState(linkState::Disconnected);
            led_->setLit(false);
            return;
        }
        // When connected, this closes the socket, blanks the readings and shows disconnected; the
        // socket's own disconnect event is ignored because closeSocket marks the close as local.
        const QString caption = state();
        if (caption == linkState::Connected) {
            closeSocket();
            setState(linkState::Disconnected);
            resetReadings();
            led_->setLit(false);
        } else if (caption == linkState::Disconnected) {
            setState(linkState::Connecting);
            assembler_.clear();
            // The LED is lit during the attempt as well; a failure turns it off in wifiError.
            wifi_->activate();
            led_->setLit(true);
        }
        // "Trying to connect..": a click during an attempt changes nothing.
    });
}

// The settings are written before the socket takes them: while connected to a different address
// setHost throws, but the store already holds the new values for the next load. A port text that
// strictToInt refuses is likewise already stored.
void DeviceLink::WriteIPClick() {
    guarded([&] {
        WriteSetting(keys::Root, names::InterfaceIp, ipEdit_->text());
        WriteSetting(keys::Root, names::Port, portEdit_->text());
        wifi_->setHost(ipEdit_->text());
        wifi_->setPort(strictToInt(portEdit_->text()));
    });
}

void DeviceLink::wifiConnect() {
    guarded([&] {
        stopReconnecting();
        assembler_.clear();
        setState(linkState::Connected);
        led_->setLit(true);
        if (autoReconnect())
            idleTimer_->start(timings_.idleTimeout);
    });
}

void DeviceLink::wifiDisconnect() {
    guarded([&] {
        assembler_.clear();
        idleTimer_->stop();
        if (closingLocally_)
            return; // the closing handler shows what follows
        connectionLost();
    });
}

// Clearing errorCode to 0 keeps ClientSocket from reporting the error again through its default
// report. Each branch runs closeSocket first, so the disconnect event raised by deactivating a
// connected socket is ignored and the branch alone decides what the panel shows.
void DeviceLink::wifiError(int& errorCode) {
    guarded([&] {
        if (reconnecting_) {
            // An automatic attempt failed: quietly wait for the next one.
            errorCode = 0;
            closeSocket();
            led_->setLit(false);
            scheduleReconnect();
            return;
        }
        // A connected link with reconnection on treats the error as a lost connection and starts
        // retrying from the first delay.
        if (state() == linkState::Connected && autoReconnect()) {
            errorCode = 0;
            closeSocket();
            connectionLost();
            return;
        }
        if (errorCode == wsa::TimedOut || errorCode == wsa::ConnectionRefused)
            errorCode = 0;
        closeSocket();
        led_->setLit(false);
        services().ui->showInformation(QStringLiteral("Failed to join network !"));
        setState(linkState::Disconnected);
    });
}

void DeviceLink::wifiRead(const QByteArray& bytes) {
    guarded([&] {
        // The timer is active only with reconnection on and a connection up; any bytes restart the
        // full idle timeout.
        if (idleTimer_->isActive())
            idleTimer_->start(timings_.idleTimeout);
        assembler_.append(bytes);
    });
    // Each frame is its own step: a failure shows once and the next frame is still decoded.
    while (const auto frame = assembler_.next())
        guarded([&] { showFrame(*frame); });
}

void DeviceLink::Button123Click() {
    guarded([&] { edits_[0]->clear(); });
}

void DeviceLink::AutoReconnectClick(bool checked) {
    guarded([&] {
        WriteSetting(keys::Root, names::AutoReconnect, checked ? kYes : kNo);
        if (checked) {
            if (wifi_->isConnected())
                idleTimer_->start(timings_.idleTimeout);
            return;
        }
        idleTimer_->stop();
        if (reconnecting_) {
            stopReconnecting();
            closeSocket();
            setState(linkState::Disconnected);
            led_->setLit(false);
        }
    });
}

void DeviceLink::showFrame(const FrameWords& words) {
    for (std::size_t i = 0; i < edits_.size(); ++i)
        edits_[i]->setText(QString::number(words[kDiagnosticWords[i]]));

    const QChar separator = services().regional.decimalSeparator;
    // The names are read afresh for every frame; one snapshot serves all nine.
    const SettingsReadBatch names;
    // A channel without an enable box, or with it unchecked, keeps its old display. The base value
    // is set before the name is read, so if reading the name throws, that channel keeps its new
    // base with old texts and the later channels are skipped for this frame.
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        Channel& channel = channels_[i];
        if (!channel.enable || !channel.enable->isChecked())
            continue;
        const int number = static_cast<int>(i) + 1;
        // Only channels that usesUnit accepts and that have a unit selector decode with its index;
        // the rest use unit 0.
        const int unitIndex = usesUnit(number) && channel.unit ? channel.unit->currentIndex() : 0;
        const ChannelReading reading = decodeChannel(number, words, unitIndex, separator);
        channel.base = reading.base;
        const QString name = ReadSetting(keys::Names, meterNameName(number));
        channel.valueLabel->setText(name + QStringLiteral(" = ") + reading.text);
        channel.digital->setText(reading.text);
        channel.meter->setPosition(reading.position);
    }
}

// Only meters and digital readouts are blanked; the name = value labels keep their last text.
void DeviceLink::resetReadings() {
    for (Channel& channel : channels_)
        channel.meter->setPosition(0);
    for (Channel& channel : channels_)
        channel.digital->setText(kBlankReadout);
}

// Restores the previous flag instead of clearing it, so a close nested inside another close's
// handlers leaves the outer one still marked local.
void DeviceLink::closeSocket() {
    const bool wasClosing = closingLocally_;
    closingLocally_ = true;
    wifi_->deactivate();
    closingLocally_ = wasClosing;
}

void DeviceLink::connectionLost() {
    resetReadings();
    led_->setLit(false);
    if (autoReconnect()) {
        reconnecting_ = true;
        retryAttempt_ = 0;
        setState(linkState::Connecting);
        scheduleReconnect();
    } else {
        setState(linkState::Disconnected);
    }
}

void DeviceLink::scheduleReconnect() {
    // Post-increment: attempt 0 takes the first delay, and each later failure doubles it.
    retryTimer_->start(reconnectDelay(retryAttempt_++, timings_.firstRetry, timings_.maxRetry));
}

void DeviceLink::reconnectNow() {
    guarded([&] {
        // A timeout that fires after reconnection stopped, or while an attempt or connection is
        // live, does nothing.
        if (!reconnecting_ || wifi_->isActive())
            return;
        assembler_.clear();
        wifi_->activate();
        led_->setLit(true);
    });
}

void DeviceLink::stopReconnecting() {
    reconnecting_ = false;
    retryAttempt_ = 0;
    retryTimer_->stop();
}

} // namespace vora
