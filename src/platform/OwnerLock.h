#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QTimer;

namespace vora {

// Decides which running copy of the program owns a settings folder: the one holding an
// exclusive lock (flock) on a lock file named after the settings store. Only the owner records
// the history and publishes; another copy is a viewer, looks again every `poll` and becomes the
// owner once the first copy ends (the system drops the lock of a process however it ends).
class OwnerLock : public QObject {
    Q_OBJECT
public:
    OwnerLock(const QString& path, std::chrono::milliseconds poll, QObject* parent = nullptr);
    ~OwnerLock() override;

    // The lock file for a settings store: in the runtime folder ($XDG_RUNTIME_DIR) when there is
    // one, else beside the store.
    static QString pathFor(const QString& storePath);

    bool owner() const { return owner_; }
    QString path() const { return path_; }

signals:
    // The copy that owned the folder ended and this one took over.
    void becameOwner();

private:
    bool tryTake();

    QString path_;
    int fd_ = -1;
    bool owner_ = false;
    QTimer* timer_;
};

} // namespace vora
