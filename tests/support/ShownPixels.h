#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace vora::test {

// What the screen shows of a widget: its part of its window's backing store, at the window's
// pixel ratio.
inline QImage shownPixels(QWidget& w) {
    QWidget* window = w.window();
    const QImage all = window->screen()->grabWindow(window->winId()).toImage();
    const qreal ratio = window->devicePixelRatio();
    return all.copy(QRect(w.mapTo(window, QPoint(0, 0)) * ratio, w.size() * ratio));
}

} // namespace vora::test
