#pragma once

#include "publishing/MqttSettings.h"

#include <QObject>

#include <chrono>

class QTimer;

namespace vora {

class MqttClient;

// One connection attempt with the given settings, for the dialog's "Test connection": reports
// success or the broker's refusal, then disconnects. Uses its own client id, so a running
// publisher is not pushed off the broker.
class ConnectionCheck : public QObject {
    Q_OBJECT
public:
    explicit ConnectionCheck(QObject* parent = nullptr);
    ~ConnectionCheck() override;

    void run(const MqttSettings& settings, const QString& password, const QString& deviceAddress,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    bool running() const;

signals:
    void finished(bool ok, const QString& message);

private:
    void finish(bool ok, const QString& message);
    MqttClient* client_;
    QTimer* timeout_;
    QString target_;
};

} // namespace vora
