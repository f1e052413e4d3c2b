#include "widgets/RepaintLimiter.h"

#include "platform/Clock.h"
#include "platform/Services.h"

#include <QTimer>
#include <QWidget>

namespace vora {

RepaintLimiter::RepaintLimiter(QWidget* widget)
    : QObject(widget)
    , widget_(widget)
    , pending_(new QTimer(this)) {
    pending_->setSingleShot(true);
    pending_->setTimerType(Qt::PreciseTimer);
    connect(pending_, &QTimer::timeout, this, &RepaintLimiter::flush);
}

void RepaintLimiter::request() {
    request(widget_->rect());
}

void RepaintLimiter::request(const QRect& dirty) {
    dirty_ |= dirty;
    if (pending_->isActive())
        return;
    const qint64 since = lastPaintMs_ ? services().clock->steadyMs() - *lastPaintMs_ : kFrameMs;
    // A clock set back (a test's, a simulation's) paints at once rather than waiting on it.
    if (since >= kFrameMs || since < 0)
        flush();
    else
        pending_->start(static_cast<int>(kFrameMs - since));
}

void RepaintLimiter::flush() {
    // Everything asked for since the last paint, as one rectangle: a second update of its own
    // before the paint would leave the paint a region of two rectangles, which the raster
    // engine fills line by line on its helper threads instead of blending the picture at once.
    widget_->update(dirty_);
}

void RepaintLimiter::painted() {
    lastPaintMs_ = services().clock->steadyMs();
    dirty_ = QRect();
}

} // namespace vora
