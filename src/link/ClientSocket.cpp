#include "link/ClientSocket.h"

#include "platform/ErrorReport.h"
#include "platform/VoraError.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace vora {

int winsockErrorCode(QAbstractSocket::SocketError error) {
    using E = QAbstractSocket::SocketError;
    switch (error) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
        return wsa::ConnectionRefused;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
    case E::SslHandshakeFailedError:
    case E::SslInternalError:
    case E::SslInvalidUserDataError:
        return wsa::ConnectionReset;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return wsa::HostNotFound;
    case E::SocketAccessError:
    case E::ProxyAuthenticationRequiredError:
        return wsa::AccessDenied;
    case E::SocketResourceError:
        return wsa::NoBuffers;
    case E::SocketTimeoutError:
    case E::ProxyConnectionTimeoutError:
        return wsa::TimedOut;
    case E::DatagramTooLargeError:
        return wsa::MessageSize;
    case E::NetworkError:
        return wsa::NetworkUnreachable;
    case E::AddressInUseError:
        return wsa::AddressInUse;
    case E::SocketAddressNotAvailableError:
        return wsa::AddressNotAvailable;
    case E::UnsupportedSocketOperationError:
    case E::ProxyProtocolError:
        return wsa::NotSupported;
    case E::UnfinishedSocketOperationError:
        return wsa::InProgress;
    case E::TemporaryError:
        return wsa::WouldBlock;
    case E::OperationError:
    case E::UnknownSocketError:
        break;
    }
    return wsa::InvalidArgument;
}

QString socketErrorReport(int errorCode, const QString& errorText) {
    return QStringLiteral("Socket error %1: %2").arg(errorCode).arg(errorText);
}

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent)
    , socket_(new QTcpSocket(this))
    , connectTimer_(new QTimer(this)) {
    // The device is always reached directly, never through a proxy from the environment.
    socket_->setProxy(QNetworkProxy::NoProxy);
    // The socket takes at most one chunk from the connection until the chunk is read, so a peer
    // sending faster than the program decodes waits in TCP's flow control.
    socket_->setReadBufferSize(kReadChunk);
    connectTimer_->setSingleShot(true);
    connect(connectTimer_, &QTimer::timeout, this, &ClientSocket::onConnectTimeout);
    connect(socket_, &QTcpSocket::connected, this, &ClientSocket::onConnected);
    connect(socket_, &QTcpSocket::disconnected, this, &ClientSocket::onDisconnected);
    connect(socket_, &QTcpSocket::readyRead, this, &ClientSocket::onReadyRead);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ClientSocket::onSocketError);
    connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            resetWatch_.release(); // the connection is over: let it go
    });
}

ClientSocket::~ClientSocket() {
    // Going away quietly: no events to handlers that may be half destroyed.
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
    resetWatch_.release();
}

void ClientSocket::setHost(const QString& host) {
    if (host.compare(host_, Qt::CaseInsensitive) == 0)
        return;
    if (connected_)
        throw VoraError(QStringLiteral("Can't change value while socket is active"));
    host_ = host;
}

void ClientSocket::setPort(int port) {
    if (port == port_)
        return;
    if (connected_)
        throw VoraError(QStringLiteral("Can't change value while socket is active"));
    port_ = port;
}

bool ClientSocket::isActive() const {
    return connected_ || socket_->state() != QAbstractSocket::UnconnectedState;
}

void ClientSocket::activate() {
    if (isActive())
        return;
    ++generation_;
    errorText_.clear();
    resetWatch_.release();
    // Refuse what the device can never be, without asking the network.
    if (host_.trimmed().isEmpty()) {
        postError(wsa::HostNotFound, QStringLiteral("Host not found"));
        return;
    }
    const QHostAddress literal(host_);
    if (port_ < 1 || port_ > 65535 || (!literal.isNull() && literal.isEqual(QHostAddress::AnyIPv4)) ||
        (!literal.isNull() && literal.isEqual(QHostAddress::AnyIPv6))) {
        postError(wsa::AddressNotAvailable, QStringLiteral("Cannot assign requested address"));
        return;
    }
    activating_ = true;
    connectTimer_->start(connectTimeout_);
    socket_->connectToHost(host_, static_cast<quint16>(port_));
    activating_ = false;
}

void ClientSocket::deactivate() {
    ++generation_;
    connectTimer_->stop();
    if (socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort(); // raises the disconnect event when it was connected
    resetWatch_.release();
    if (connected_) {
        connected_ = false;
        emit disconnected();
    }
}

bool ClientSocket::sendText(const QByteArray& text) {
    if (!connected_ || text.isEmpty())
        return false;
    // Part of an earlier text still waits for the peer: this one is dropped, as a non-blocking
    // send that the connection cannot take at once is.
    if (socket_->bytesToWrite() > 0)
        return false;
    socket_->write(text);
    socket_->flush(); // hands the bytes to the connection now; only what it refuses waits
    return true;
}

qint64 ClientSocket::bytesToWrite() const {
    return socket_->bytesToWrite();
}

void ClientSocket::onConnected() {
    connectTimer_->stop();
    connected_ = true;
    // A small send buffer: relay lines for a peer that stopped reading are dropped within
    // seconds, instead of days of them waiting in the system to reach the device late.
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBuffer);
    resetWatch_.attach(socket_->socketDescriptor());
    emit connected();
}

void ClientSocket::onDisconnected() {
    connectTimer_->stop();
    resetWatch_.release();
    if (!connected_)
        return;
    QPointer<ClientSocket> alive(this);
    deliverBuffered();
    if (!alive || !connected_)
        return;
    connected_ = false;
    emit disconnected();
}

void ClientSocket::onReadyRead() {
    queueRead();
}

void ClientSocket::queueRead() {
    // A posted event rather than a read inside the socket's notification: between chunks the
    // event loop runs its timers and repaints, which a socket that is always readable would
    // otherwise starve.
    if (readQueued_)
        return;
    readQueued_ = true;
    QMetaObject::invokeMethod(this, &ClientSocket::readChunk, Qt::QueuedConnection);
}

void ClientSocket::readChunk() {
    readQueued_ = false;
    if (!connected_ || socket_->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = socket_->read(kReadChunk);
    QPointer<ClientSocket> alive(this);
    if (!bytes.isEmpty())
        emit bytesReceived(bytes);
    if (alive && connected_ && socket_->bytesAvailable() > 0)
        queueRead();
}

void ClientSocket::deliverBuffered() {
    // Bytes that arrived before the connection ended are the peer's last words: hand them on
    // before the end is announced. The socket holds at most one chunk.
    if (!connected_ || !socket_->isOpen() || socket_->bytesAvailable() <= 0)
        return;
    const QByteArray bytes = socket_->readAll();
    if (!bytes.isEmpty())
        emit bytesReceived(bytes);
}

void ClientSocket::onSocketError(QAbstractSocket::SocketError error) {
    if (error == QAbstractSocket::RemoteHostClosedError && connected_) {
        // The peer closing an established connection is reported as the disconnect that
        // follows; the peer resetting it is a failed receive, reported like any other.
        if (!resetWatch_.wasReset())
            return;
        resetWatch_.release();
        connectTimer_->stop();
        QPointer<ClientSocket> alive(this);
        deliverBuffered();
        if (!alive || !connected_)
            return;
        raiseError(wsa::ConnectionReset, QStringLiteral("Connection reset by peer"));
        return;
    }
    connectTimer_->stop();
    const int code = winsockErrorCode(error);
    const QString text = socket_->errorString();
    if (activating_)
        postError(code, text); // never inside activate(): the caller finishes its step first
    else
        raiseError(code, text);
}

void ClientSocket::onConnectTimeout() {
    if (connected_ || socket_->state() == QAbstractSocket::UnconnectedState)
        return;
    socket_->abort();
    raiseError(wsa::TimedOut, QStringLiteral("Connection timed out"));
}

void ClientSocket::postError(int errorCode, const QString& text) {
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, errorCode, text] {
            if (generation == generation_)
                raiseError(errorCode, text);
        },
        Qt::QueuedConnection);
}

void ClientSocket::raiseError(int errorCode, const QString& text) {
    errorText_ = text;
    int code = errorCode;
    QPointer<ClientSocket> alive(this);
    emit errorOccurred(code);
    if (!alive)
        return;
    // A failed step leaves the socket closed.
    if (isActive())
        deactivate();
    if (code != 0)
        reportError(socketErrorReport(code, text));
}

} // namespace vora
