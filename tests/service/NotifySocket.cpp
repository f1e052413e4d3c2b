/*
 * Implements the test helpers: a notification socket bound in a temporary folder that collects
 * datagrams without blocking, and a scoped environment variable. A process under test sends its
 * notifications to path(). received() drains all pending datagrams into a list kept for the whole
 * lifetime of the socket. waitFor() polls that list while processing Qt events. If the socket
 * cannot be created or bound, fd_ stays -1 and isOpen() reports false.
 */
#include "NotifySocket.h"

#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vora::test {

NotifySocket::NotifySocket() {
    path_ = dir_.filePath(QStringLiteral("notify"));
    // A non-blocking socket lets received() drain the queue and stop when it is empty, instead of
    // waiting.
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = path_.toLocal8Bit();
    // The path must be strictly shorter than sun_path so the zeroed address keeps a terminating
    // NUL byte.
    if (fd_ < 0 || p.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) {
        fd_ = -1;
        return;
    }
    std::memcpy(addr.sun_path, p.constData(), static_cast<std::size_t>(p.size()));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

NotifySocket::~NotifySocket() {
    if (fd_ >= 0)
        ::close(fd_);
}

const std::vector<QByteArray>& NotifySocket::received() {
    char buf[4096];
    for (;;) {
        // recv returns -1 when no datagram is waiting, or when fd_ is -1, which ends the loop.
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0)
            break;
        // Messages build up across calls, so indexes returned by waitFor stay valid.
        messages_.emplace_back(buf, static_cast<qsizetype>(n));
    }
    return messages_;
}

bool NotifySocket::hasLine(const QByteArray& message, const QByteArray& line) {
    const auto lines = message.split('\n');
    // Matches on a line prefix, so "STATUS=" matches any status line.
    return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& l) { return l.startsWith(line); });
}

int NotifySocket::waitFor(const QByteArray& line, int timeoutMs) {
    // Searches every message received so far, including ones seen by earlier calls, and returns
    // the first match.
    int found = -1;
    (void)QTest::qWaitFor(
        [&] {
            const auto& all = received();
            for (std::size_t i = 0; i < all.size(); ++i)
                if (hasLine(all[i], line)) {
                    found = static_cast<int>(i);
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name_(name)
    , old_(qgetenv(name))
    , had_(qEnvironmentVariableIsSet(name)) {
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
}

} // namespace vora::test
