#include "widgets/RepaintLimiter.h"

#include <QTimer>
#include <QWidget>

namespace vora {

RepaintLimiter::RepaintLimiter(QWidget* widget)
    : QObject(widget)
    , widget_(widget)
    , pending_(new QTimer(this)) {
    pending_->setSingleShot(true);
    pending_->setTimerType(Qt::PreciseTimer);
    connect(pending_, &QTimer::timeout, widget_, qOverload<>(&QWidget::update));
}

void RepaintLimiter::request() {
    if (pending_->isActive())
        return;
    const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kFrameMs;
    if (since >= kFrameMs)
        widget_->update();
    else
        pending_->start(static_cast<int>(kFrameMs - since));
}

} // namespace vora
