/*
 * Runs one MQTT connection attempt and reports it once through finished. run resets the client,
 * checks the settings, starts the client with retries off and arms a single-shot timer; the first
 * of connected, attemptFailed or the timeout calls finish, which stops both the timer and the
 * client before emitting. running() is true exactly while the timer is armed.
 */
#include "publishing/ConnectionCheck.h"

#include "publishing/MqttClient.h"

#include <QTimer>

namespace vora {

ConnectionCheck::ConnectionCheck(QObject* parent)
    : QObject(parent)
    , client_(new MqttClient(this))
    , timeout_(new QTimer(this)) {
    timeout_->setSingleShot(true);
    // The interval is shown in whole seconds: 10000 ms reads "10 s", 2500 ms reads "2 s".
    connect(timeout_, &QTimer::timeout, this, [this] {
        finish(
            false,
            QStringLiteral("No answer from %1 within %2 s.").arg(target_).arg(timeout_->interval() / 1000));
    });
    connect(client_, &MqttClient::connected, this,
            [this] { finish(true, QStringLiteral("Connected to %1.").arg(target_)); });
    connect(client_, &MqttClient::attemptFailed, this,
            [this](const QString& reason) { finish(false, reason); });
}

ConnectionCheck::~ConnectionCheck() = default;

bool ConnectionCheck::running() const {
    return timeout_->isActive();
}

void ConnectionCheck::run(const MqttSettings& s, const QString& password, const QString& deviceAddress,
                          std::chrono::milliseconds timeout) {
    // Any earlier attempt is stopped first; target_ is set before the checks so every message can
    // name it.
    client_->stop();
    target_ = QStringLiteral("%1:%2").arg(s.host).arg(s.port);
    const QString problem = mqttSettingsProblem(s, deviceAddress);
    if (!problem.isEmpty()) {
        finish(false, problem);
        return;
    }
    MqttConnectOptions o = mqttConnectOptions(
        s, password, QStringLiteral("vora-%1-test").arg(effectiveDeviceId(s, deviceAddress)));
    // With retries off, a refused attempt reports attemptFailed instead of waiting for the
    // timeout.
    o.retry = false;
    const QString startProblem = client_->start(o);
    if (!startProblem.isEmpty()) {
        finish(false, startProblem);
        return;
    }
    timeout_->start(static_cast<int>(timeout.count()));
}

void ConnectionCheck::finish(bool ok, const QString& message) {
    timeout_->stop();
    client_->stop();
    emit finished(ok, message);
}

} // namespace vora
