#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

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
// leaves the socket closed. The peer closing the connection is a disconnect, not an error.
class ClientSocket : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};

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
    // Sends the bytes while connected; sends nothing otherwise.
    void sendText(const QByteArray& text);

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
    bool connected_ = false;
    bool activating_ = false;
    quint64 generation_ = 0; // counts activations and deactivations
};

} // namespace vora
