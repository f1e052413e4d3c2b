#include "link/ResetWatch.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vora {

ResetWatch::~ResetWatch() {
    release();
}

void ResetWatch::attach(qintptr descriptor) {
    release();
    if (descriptor >= 0)
        fd_ = ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
}

void ResetWatch::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool ResetWatch::wasReset() const {
    if (fd_ < 0)
        return false;
    // After the peer's FIN the connection waits in CLOSE_WAIT for our side to close; after its
    // RST the kernel has closed it at once.
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

} // namespace vora
