/*
 * Opens a pseudo-terminal master in raw mode and offers polled reads, a hang-up check and writes
 * on it, while the program under test opens the slave side by its path. If any setup step fails,
 * master_ stays -1, which isValid reports.
 */
#include "PtyPair.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace vora::test {

PtyPair::PtyPair() {
    // O_NOCTTY keeps the master from becoming the test process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return;
    termios tio{};
    const char* name = nullptr;
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || (name = ::ptsname(master_)) == nullptr ||
        ::tcgetattr(master_, &tio) != 0) {
        ::close(master_);
        master_ = -1;
        return;
    }
    // The slave path is stored only after every setup step has succeeded.
    slavePath_ = QString::fromLocal8Bit(name);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
}

PtyPair::~PtyPair() {
    if (master_ >= 0)
        ::close(master_);
}

QByteArray PtyPair::read(qsizetype count, int limitMs) {
    QByteArray got;
    const QDeadlineTimer deadline(limitMs);
    while (got.size() < count) {
        pollfd p{master_, POLLIN, 0};
        // Each poll waits only for the time still left, so the whole read keeps to limitMs even
        // across several chunks.
        const int ready = ::poll(&p, 1, static_cast<int>(deadline.remainingTime()));
        if (ready <= 0 || !(p.revents & POLLIN))
            break;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) // EIO once the slave side is closed and everything has been read
            break;
        got.append(buffer, n);
    }
    return got;
}

QByteArray PtyPair::readAvailable(int waitMs) {
    // The count is far above what a test sends, so in practice only the wait ends the read.
    return read(1 << 20, waitMs);
}

bool PtyPair::slaveClosed() {
    pollfd p{master_, 0, 0};
    // No events are requested, so only conditions that poll always reports can come back; POLLHUP
    // shows once no descriptor holds the slave side open.
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP);
}

bool PtyPair::send(const QByteArray& bytes) {
    // A partial write counts as a failure.
    return ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
}

} // namespace vora::test
