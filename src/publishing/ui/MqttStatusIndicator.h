#pragma once

#include "publishing/Publisher.h"

#include <QWidget>

namespace vora {

// A small lamp with the caption "MQTT": grey off, amber connecting, green connected, red error;
// the tooltip tells the detail (the broker's address, or why it failed).
class MqttStatusIndicator : public QWidget {
    Q_OBJECT
public:
    explicit MqttStatusIndicator(QWidget* parent = nullptr);

    void setStatus(PublishStatus status, const QString& detail);
    PublishStatus status() const { return status_; }
    // Follows a publisher's status from now on.
    void follow(const Publisher& publisher);

    QSize sizeHint() const override;

    static QString statusWord(PublishStatus status); // "off", "connecting", "connected", "error"

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PublishStatus status_ = PublishStatus::Off;
};

} // namespace vora
