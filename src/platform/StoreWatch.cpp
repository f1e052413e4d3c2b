/*
 * Polls the store's change check on a timer and re-emits it as a signal.
 */
#include "platform/StoreWatch.h"

#include "platform/HiveStore.h"

#include <QTimer>

namespace vora {

StoreWatch::StoreWatch(HiveStore& store, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , store_(store)
    , timer_(new QTimer(this)) {
    // The first call records the current version and its result is ignored, so changes made before
    // construction are not reported.
    store_.changedElsewhere(); // takes note of the version now
    timer_->setInterval(static_cast<int>(interval.count()));
    connect(timer_, &QTimer::timeout, this, [this] {
        if (store_.changedElsewhere())
            emit changedElsewhere();
    });
    timer_->start();
}

} // namespace vora
