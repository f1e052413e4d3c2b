#pragma once

#include "widgets/MeterFace.h"

#include <QWidget>

namespace vora {

class RepaintLimiter;

// An analog needle meter: an integer position held within an integer range, and a caption.
// Inverted limits are refused with "Value out of range."; a position outside the range is
// clamped to it.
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

    QSize sizeHint() const override { return {300, 190}; }
    // Where the parts are drawn at the current size; the caption is elided to fit.
    MeterFace face() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int min_;
    int max_;
    int position_;
    QString caption_;
    RepaintLimiter* repaint_; // value changes repaint at most once a screen frame
};

} // namespace vora
