/*
 * Draws a coloured lamp and the caption "MQTT" for a PublishStatus, and gives the status word and
 * detail as tooltip and accessible name. setStatus() stores the status and schedules a repaint,
 * and paintEvent() takes the lamp's colour from the stored status. follow() copies a publisher's
 * current state and then connects its statusChanged signal, so later changes reach setStatus().
 */
#include "publishing/ui/MqttStatusIndicator.h"

#include <QPainter>

namespace vora {

namespace {

// Off, and any value without a case, falls through to grey.
QColor lampColour(PublishStatus s) {
    switch (s) {
    case PublishStatus::Connected:
        return QColor(0x2e, 0xa0, 0x43);
    case PublishStatus::Connecting:
        return QColor(0xe0, 0xa0, 0x00);
    case PublishStatus::Error:
        return QColor(0xd0, 0x30, 0x30);
    case PublishStatus::Off:
        break;
    }
    return QColor(0x90, 0x90, 0x90);
}

} // namespace

MqttStatusIndicator::MqttStatusIndicator(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MqttStatus"));
    setStatus(PublishStatus::Off, QStringLiteral("MQTT publishing is off."));
}

QString MqttStatusIndicator::statusWord(PublishStatus s) {
    switch (s) {
    case PublishStatus::Connected:
        return QStringLiteral("connected");
    case PublishStatus::Connecting:
        return QStringLiteral("connecting");
    case PublishStatus::Error:
        return QStringLiteral("error");
    case PublishStatus::Off:
        break;
    }
    return QStringLiteral("off");
}

void MqttStatusIndicator::setStatus(PublishStatus status, const QString& detail) {
    status_ = status;
    setToolTip(QStringLiteral("MQTT %1: %2").arg(statusWord(status), detail));
    setAccessibleName(QStringLiteral("MQTT ") + statusWord(status));
    update();
}

void MqttStatusIndicator::follow(const Publisher& publisher) {
    setStatus(publisher.status(), publisher.statusDetail());
    // The current state is read first because the connection delivers only changes made after it.
    connect(&publisher, &Publisher::statusChanged, this, &MqttStatusIndicator::setStatus);
}

QSize MqttStatusIndicator::sizeHint() const {
    const int h = fontMetrics().height();
    // Width is the lamp's room (text height + 6) plus the caption width plus 4; height is the text
    // height plus 4.
    return {h + 6 + fontMetrics().horizontalAdvance(QStringLiteral("MQTT")) + 4, h + 4};
}

void MqttStatusIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The lamp is 4 px smaller than the font height, 2 px from the left and centred vertically.
    // With a font height of 16, d is 12, the lamp spans x 2 to 14 and the caption starts at x 20.
    const int d = fontMetrics().height() - 4;
    const QRectF lamp(2, (height() - d) / 2.0, d, d);
    p.setPen(lampColour(status_).darker(150));
    p.setBrush(lampColour(status_));
    p.drawEllipse(lamp);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(d + 8, 0, width() - d - 8, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("MQTT"));
}

} // namespace vora
