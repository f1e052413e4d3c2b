#pragma once

#include "widgets/MeterFace.h"

#include <QLineF>
#include <QPixmap>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPainter;

namespace vora {

class RepaintLimiter;

// An analog needle meter: an integer position held within an integer range, and a caption.
// Inverted limits are refused with "Value out of range."; a position outside the range is
// clamped to it. A meter set to fill its background (before it is first shown) paints the
// background itself, in a solid colour of its palette.
class AnalogMeter : public QWidget {
    Q_OBJECT
public:
    explicit AnalogMeter(QWidget* parent = nullptr, int minimum = 0, int maximum = 100);

    int minimum() const { return min_; }
    int maximum() const { return max_; }
    int position() const { return position_; }
    QString caption() const { return caption_; }

    void setMinimum(int value);
    void setMaximum(int value);
    // Sets both limits at once; refuses minimum > maximum and then changes nothing.
    void setRange(int minimum, int maximum);
    void setPosition(int value);
    void setCaption(const QString& caption);

    // An active alarm of the channel shown: a red frame around the dial.
    void setAlarmMark(bool marked);
    bool alarmMark() const { return alarmMark_; }

    QSize sizeHint() const override { return {300, 190}; }
    // Where the parts are drawn at the current size; the caption is elided to fit.
    MeterFace face() const;

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const MeterFace& cachedFace() const;
    // The face, scale and caption change rarely: they are drawn once into a picture that every
    // paint copies; only the needle is drawn each time.
    void drawDial(qreal pixelRatio);
    void paintDialAndNeedle(QPainter& p, const QLineF& line) const;
    // The needle at `position`, from the rim of the pivot's disc to its tip.
    QLineF needle(int position) const;
    QRect needleBounds(int position) const;
    void faceChanged();
    void paintAlarmMark(QPainter& p, const QRectF& face) const;

    int min_;
    int max_;
    int position_;
    QString caption_;
    mutable std::optional<MeterFace> face_;
    QPixmap dial_;
    RepaintLimiter* repaint_; // value changes repaint at most once a screen frame
    bool alarmMark_ = false;
};

} // namespace vora
