#pragma once

#include <QtGlobal>

namespace vora {

// Tells a connection reset by the peer (RST) from an orderly close (FIN) after the socket layer
// has already closed its own descriptor: it keeps a duplicate of the descriptor, so the TCP
// state of the connection can still be asked for. While attached, the connection stays open
// until release(), so release it as soon as the connection is over.
class ResetWatch {
public:
    ResetWatch() = default;
    ~ResetWatch();
    ResetWatch(const ResetWatch&) = delete;
    ResetWatch& operator=(const ResetWatch&) = delete;

    // Watches the connection of the descriptor (a duplicate is kept); replaces any earlier one.
    void attach(qintptr descriptor);
    // Lets the connection go.
    void release();
    // The watched connection was reset by the peer: TCP has dropped it without a close handshake.
    bool wasReset() const;

private:
    int fd_ = -1;
};

} // namespace vora
