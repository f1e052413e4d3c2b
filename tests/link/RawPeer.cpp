/*
 * A loopback peer on plain POSIX sockets. The constructor binds a listener with a backlog of one
 * on a kernel-chosen port. accept takes a single connection, sendInBackground writes on a thread
 * of its own, and readAvailable drains without blocking. reset and close end the connection. Both
 * call stopWriter before closing the descriptor, so the writer thread is always joined before its
 * socket goes away.
 */
#include "RawPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vora::test {

// Any failing step leaves listener_ at -1, so ok() returns false. Binding to port 0 lets the
// kernel pick a port, which getsockname then reads back.
RawPeer::RawPeer(int receiveBuffer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        return;
    }
    listener_ = fd;
    port_ = ntohs(a.sin_port);
}

RawPeer::~RawPeer() {
    close();
    if (listener_ >= 0)
        ::close(listener_);
}

// poll waits up to timeoutMs for a pending connection. On a timeout or with no listener, accept
// returns false and connection_ is left unchanged.
bool RawPeer::accept(int timeoutMs) {
    pollfd p{listener_, POLLIN, 0};
    if (listener_ < 0 || ::poll(&p, 1, timeoutMs) != 1)
        return false;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0;
}

// Any earlier writer is stopped first. The thread holds its own copy of the descriptor and the
// moved bytes. It sets sent_ only after every byte is written and retries a send interrupted by a
// signal. MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE.
void RawPeer::sendInBackground(QByteArray bytes) {
    stopWriter();
    sent_ = false;
    const int fd = connection_;
    writer_ = std::thread([this, fd, bytes = std::move(bytes)] {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the connection was shut down under the writer
            done += n;
        }
        sent_ = true;
    });
}

QByteArray RawPeer::readAvailable() {
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        // The loop ends when recv returns 0 (the other side closed) or -1 (nothing more right now,
        // or an error), and returns what was gathered up to then.
        const ssize_t n = ::recv(connection_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

void RawPeer::reset() {
    if (connection_ < 0)
        return;
    // Lingering switched on with a zero timeout makes close drop any unsent data and send RST.
    const linger abortive{1, 0};
    ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    stopWriter();
    ::close(connection_);
    connection_ = -1;
}

void RawPeer::close() {
    stopWriter();
    if (connection_ >= 0)
        ::close(connection_);
    connection_ = -1;
}

void RawPeer::stopWriter() {
    if (!writer_.joinable())
        return;
    // A writer still blocked in send is made to fail by shutting the socket down. A writer that
    // already finished is simply joined.
    if (!sent_)
        ::shutdown(connection_, SHUT_RDWR); // unblocks a writer still waiting for the program
    writer_.join();
}

} // namespace vora::test
