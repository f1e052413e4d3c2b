#pragma once

#include <QObject>
#include <QRect>

#include <optional>

class QTimer;
class QWidget;

namespace vora {

// Repaints a widget no more often than a screen shows frames: a change within one frame time of
// the last repaint is painted once, when that time is up; later changes meanwhile join it. Time is
// the program's clock, so that a simulated day paces repaints as a day at a desk does.
class RepaintLimiter : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 16; // about 60 frames a second

    explicit RepaintLimiter(QWidget* widget);

    // The widget's content changed: repaint now or at the end of the current frame time.
    void request();
    // Only this part of the widget changed; parts asked for within one frame time are joined
    // into the rectangle around them all (a region of every part would cost more to keep than
    // the pixels it saves).
    void request(const QRect& dirty);
    // Call from the widget's paint event.
    void painted();

private:
    void flush();

    QWidget* widget_;
    QRect dirty_;
    QTimer* pending_;
    std::optional<qint64> lastPaintMs_; // on the clock's steady milliseconds
};

} // namespace vora
