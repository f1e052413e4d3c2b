#pragma once

#include <QObject>

#include <chrono>

class QTimer;

namespace vora {

class HiveStore;

// Notices changes another program (`vora-settings`, a second copy) commits to the settings
// store, by looking at the store's data version on a short timer, so that what the program
// took from the store at start can be taken again.
class StoreWatch : public QObject {
    Q_OBJECT
public:
    StoreWatch(HiveStore& store, std::chrono::milliseconds interval, QObject* parent = nullptr);

signals:
    void changedElsewhere();

private:
    HiveStore& store_;
    QTimer* timer_;
};

} // namespace vora
