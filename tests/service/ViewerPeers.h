#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>

namespace vora::test {

// Frame number n: 18 bytes that say which frame they are (each word is n).
inline QByteArray numberedFrame(int n) {
    QByteArray f(18, '\0');
    for (int i = 0; i < 18; i += 2) {
        f[i] = static_cast<char>((n >> 8) & 0xff);
        f[i + 1] = static_cast<char>(n & 0xff);
    }
    return f;
}

// Frames first to first + count - 1, back to back.
inline QByteArray numberedFrames(int first, int count) {
    QByteArray out;
    for (int n = first; n < first + count; ++n)
        out += numberedFrame(n);
    return out;
}

// A viewer on 127.0.0.1 that keeps everything it is sent.
struct ViewerPeer {
    explicit ViewerPeer(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    QTcpSocket socket;
    QByteArray got;
};

} // namespace vora::test
