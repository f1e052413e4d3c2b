#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <thread>

namespace vora::test {

// A device on 127.0.0.1 built on plain POSIX sockets, for what a Qt peer cannot do: flood bytes
// from a thread of its own (blocking in TCP's flow control when the program reads slowly), never
// read (with a small receive buffer), or reset the connection (RST).
class RawPeer {
public:
    // receiveBuffer > 0 shrinks the accepted connection's receive buffer (set before listening).
    explicit RawPeer(int receiveBuffer = 0);
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool ok() const { return listener_ >= 0; }
    quint16 port() const { return port_; }
    // Takes the program's connection (which the kernel completed already).
    bool accept(int timeoutMs = 5000);
    // Writes the bytes from a thread of its own, blocking whenever the program does not read.
    void sendInBackground(QByteArray bytes);
    // All bytes given to sendInBackground are written.
    bool sent() const { return sent_; }
    // Reads whatever has arrived, without waiting.
    QByteArray readAvailable();
    // Closes the connection with a reset (SO_LINGER of 0): the program sees RST, not FIN.
    void reset();
    // Closes the connection normally (FIN).
    void close();

private:
    void stopWriter();

    int listener_ = -1;
    int connection_ = -1;
    quint16 port_ = 0;
    std::thread writer_;
    std::atomic<bool> sent_{false};
};

} // namespace vora::test
