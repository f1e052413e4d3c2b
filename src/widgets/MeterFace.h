#pragma once

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace vora {

// Where an analog meter draws its parts, for a widget size, a range and a caption: a 120 degree
// scale around a pivot low in the face, five numbered marks, and the caption inside the arc,
// elided so that it never runs into the scale's numbers.
struct MeterFace {
    struct Label {
        QRectF box; // the text's own extent
        QString text;
    };
    QRectF face;
    QPointF pivot;
    double radius = 0;
    double startDegrees = 150; // angle of the minimum; the maximum is 120 degrees clockwise
    double spanDegrees = 120;
    QFont labelFont;
    QFont captionFont;
    QList<Label> labels;
    QRectF captionBox; // the room the caption may take
    QString caption;   // the caption as drawn (elided when it does not fit)
    bool captionElided = false;

    QPointF pointAt(double fraction, double distance) const;
};

MeterFace meterFace(QSizeF size, const QFont& font, int minimum, int maximum, const QString& caption);

} // namespace vora
