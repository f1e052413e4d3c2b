/*
 * Decides which running copy of the program owns a lock file by holding an exclusive flock on it.
 * The constructor tries once; if another process holds the lock, a timer retries every poll
 * interval, and the first success stops the timer and emits becameOwner. The open descriptor in
 * fd_ is what keeps the lock, so it stays open until the destructor closes it. If no lock file can
 * be opened at all, the copy counts as owner at once.
 */
#include "platform/OwnerLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vora {

OwnerLock::OwnerLock(const QString& path, std::chrono::milliseconds poll, QObject* parent)
    : QObject(parent)
    , path_(path)
    , timer_(new QTimer(this)) {
    // Each timeout tries the lock again.
    timer_->setInterval(static_cast<int>(poll.count()));
    connect(timer_, &QTimer::timeout, this, [this] {
        if (tryTake()) {
            timer_->stop();
            emit becameOwner();
        }
    });
    // A lock taken here emits no becameOwner, since nobody can have connected yet; callers read
    // owner() after construction instead.
    if (!tryTake())
        timer_->start();
}

OwnerLock::~OwnerLock() {
    if (fd_ >= 0)
        ::close(fd_); // drops the lock
}

QString OwnerLock::pathFor(const QString& storePath) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable()) {
        // One lock per store file, whichever folder it is in.
        const QByteArray id = QCryptographicHash::hash(QFileInfo(storePath).absoluteFilePath().toUtf8(),
                                                       QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(16);
        return runtime + QStringLiteral("/vora-") + QString::fromLatin1(id) + QStringLiteral(".lock");
    }
    return storePath + QStringLiteral(".lock");
}

bool OwnerLock::tryTake() {
    // Once owner, the held descriptor is kept; a repeat call opens nothing new.
    if (owner_)
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // O_CLOEXEC keeps the descriptor, and so the lock, from passing into programs this process
    // starts.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No lock file can be made here: nothing to agree on, so this copy works as the owner.
        owner_ = true;
        return true;
    }
    // LOCK_NB makes a held lock fail at once instead of blocking the event loop.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    owner_ = true;
    return true;
}

} // namespace vora
