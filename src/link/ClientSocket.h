#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "link/ResetWatch.h"

#include <chrono>

class QTcpSocket;
class QTimer;

namespace vora {

// Winsock error numbers the link reports; Qt's socket errors map onto them.
namespace wsa {
constexpr int AccessDenied = 10013;
constexpr int InvalidArgument = 10022;
constexpr int WouldBlock = 10035;
constexpr int InProgress = 10036;
constexpr int MessageSize = 10040;
constexpr int NotSupported = 10045;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkUnreachable = 10051;
constexpr int ConnectionReset = 10054;
constexpr int NoBuffers = 10055;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostNotFound = 11001;
} // namespace wsa

// The closest Winsock error number for a Qt socket error.
int winsockErrorCode(QAbstractSocket::SocketError error);

// The text of the report for an error code the handler left standing.
QString socketErrorReport(int errorCode, const QString& errorText);

// A non-blocking TCP client in the manner of the program's device link: it is activated and
// deactivated, announces connect, disconnect, received bytes and errors as events, and refuses
// to change its address while a connection is established.
//
// Error events carry a Winsock error number by reference: a handler may clear it to 0; a code
// left standing is reported once more through the default error report. A failed step always
// leaves the socket closed. The peer closing the connection is a disconnect, not an error; the
// peer resetting it (RST) is a receive error, "connection reset" (10054).
//
// Received bytes come in chunks of at most kReadChunk, one chunk per event-loop turn: a peer that
// sends faster than the program takes its bytes is held back by TCP's own flow control instead of
// being buffered in the program, and the window keeps its turns.
class ClientSocket : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};
    static constexpr qint64 kReadChunk = 8 * 1024;
    // The system's send buffer of a connection (the system may round it up).
    static constexpr int kSendBuffer = 4 * 1024;

    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    QString host() const { return host_; }
    // Refused with "Can't change value while socket is active" while connected and the host
    // differs (compared without regard to case).
    void setHost(const QString& host);
    int port() const { return port_; }
    // Refused with the same error while connected and the port differs.
    void setPort(int port);

    std::chrono::milliseconds connectTimeout() const { return connectTimeout_; }
    // A connection attempt without an answer fails after this time as "timed out" (10060).
    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }

    // An attempt or a connection is live.
    bool isActive() const;
    // Established: from the connect event to the disconnect event.
    bool isConnected() const { return connected_; }

    // Starts connecting to host and port; the connect event or an error event follows, always
    // later from the event loop. Nothing happens while already active.
    void activate();
    // Closes a connection (raising the disconnect event) or abandons an attempt; otherwise nothing.
    void deactivate();
    // Sends the bytes while connected; sends nothing otherwise. Bytes the connection cannot take
    // at once wait in the socket's send buffer; while any wait there, a further text is dropped,
    // not queued, so a peer that stops reading never makes texts pile up. Returns whether the
    // text was taken.
    bool sendText(const QByteArray& text);
    // Bytes taken by sendText that the connection has not accepted yet.
    qint64 bytesToWrite() const;

    // The socket's own text for the last error.
    QString errorText() const { return errorText_; }

signals:
    void connected();
    void disconnected();
    void bytesReceived(const QByteArray& bytes);
    // Connect directly: the handler may change errorCode.
    void errorOccurred(int& errorCode);

private:
    void onConnected();
    void onDisconnected();
    void onReadyRead();
    // Reads on the next event-loop turn.
    void queueRead();
    // Reads one chunk and, when more waits, asks for another turn.
    void readChunk();
    // Hands on what the socket still holds from a connection that is ending.
    void deliverBuffered();
    void onSocketError(QAbstractSocket::SocketError error);
    void onConnectTimeout();
    // Raises the error later from the event loop, unless the socket was used again meanwhile.
    void postError(int errorCode, const QString& text);
    void raiseError(int errorCode, const QString& text);

    QTcpSocket* socket_;
    QTimer* connectTimer_;
    QString host_;
    int port_ = 2000;
    std::chrono::milliseconds connectTimeout_ = kDefaultConnectTimeout;
    QString errorText_;
    ResetWatch resetWatch_;
    bool connected_ = false;
    bool activating_ = false;
    bool readQueued_ = false;
    quint64 generation_ = 0; // counts activations and deactivations
};

} // namespace vora
