/*
 * Accepts viewer TCP connections up to maxViewers, keeps each in viewers_ with counters of what it
 * sent, and fans device bytes out cut at 18-byte frame boundaries, carrying an incomplete tail in
 * partial_ to the next call. Each write goes to the kernel when possible and spills into Qt's
 * buffer otherwise; after each batch, viewers whose buffered bytes pass maxUnsent are dropped.
 * drop() removes a viewer, cutting its signals from this object before aborting it, and reports an
 * event and the new count; close() stops listening and drops each viewer in turn.
 */
#include "service/ViewerServer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#include <sys/socket.h>

namespace vora {

namespace {

// The frame length; each batch sent to viewers is a multiple of it.
constexpr qsizetype kFrameBytes = 18;

QString peerOf(const QTcpSocket* s) {
    return s->peerAddress().toString() + ':' + QString::number(s->peerPort());
}

} // namespace

ViewerServer::ViewerServer(QObject* parent)
    : QObject(parent)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &ViewerServer::accept);
}

ViewerServer::~ViewerServer() {
    close();
}

bool ViewerServer::listen(const ViewerOptions& options, QString& error) {
    close();
    options_ = options;
    if (!server_->listen(options.address, options.port)) {
        error = QStringLiteral("Cannot listen for viewers on %1 port %2: %3")
                    .arg(options.address.toString())
                    .arg(options.port)
                    .arg(server_->errorString());
        return false;
    }
    return true;
}

void ViewerServer::close() {
    server_->close();
    // Each drop erases the last entry, so the loop ends, emitting one event and one count per
    // viewer.
    while (!viewers_.empty())
        drop(viewers_.back().socket, QStringLiteral("the service stops"));
}

bool ViewerServer::isListening() const {
    return server_->isListening();
}

quint16 ViewerServer::port() const {
    return server_->serverPort();
}

ViewerServer::Viewer* ViewerServer::find(QTcpSocket* socket) {
    auto it = std::find_if(viewers_.begin(), viewers_.end(),
                           [socket](const Viewer& v) { return v.socket == socket; });
    return it == viewers_.end() ? nullptr : &*it;
}

void ViewerServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const QString peer = peerOf(socket);
        if (viewerCount() >= options_.maxViewers) {
            emit event(QStringLiteral("Viewer %1 refused: already %2 viewers").arg(peer).arg(viewerCount()));
            // abort closes at once without flushing anything queued; deleteLater lets the socket
            // be freed after the current event.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A small kernel buffer makes a stalled viewer show in bytesToWrite() soon, instead of
        // hiding megabytes in the socket.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 16 * 1024);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        viewers_.push_back(Viewer{socket, peer});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { drop(socket, QStringLiteral("it disconnected")); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError e) {
            // A remote close is left to the disconnected signal, which drops with "it
            // disconnected" rather than the error text.
            if (e != QAbstractSocket::RemoteHostClosedError)
                drop(socket, socket->errorString());
        });
        emit event(QStringLiteral("Viewer %1 connected (%2 of %3)")
                       .arg(peer)
                       .arg(viewerCount())
                       .arg(options_.maxViewers));
        emit viewerCountChanged(viewerCount());
    }
}

void ViewerServer::readFrom(QTcpSocket* socket) {
    Viewer* v = find(socket);
    if (!v)
        return;
    const QByteArray bytes = socket->readAll();
    v->received += static_cast<quint64>(bytes.size());
    // CR and LF are counted separately, so "ON\r\n" adds two line ends.
    v->lines += static_cast<quint64>(bytes.count('\r') + bytes.count('\n'));
    bytesDiscarded_ += static_cast<quint64>(bytes.size());
}

void ViewerServer::drop(QTcpSocket* socket, const QString& why) {
    auto it = std::find_if(viewers_.begin(), viewers_.end(),
                           [socket](const Viewer& v) { return v.socket == socket; });
    if (it == viewers_.end())
        return;
    // Copied because the element is gone once erased and its peer and counters are still needed
    // for the message.
    const Viewer v = *it;
    viewers_.erase(it);
    // Cutting the signals first keeps abort's own disconnected or error signal from calling drop
    // or readFrom again.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    QString text = QStringLiteral("Viewer %1 left: %2").arg(v.peer, why);
    if (v.received > 0)
        text += QStringLiteral("; it sent %1 bytes (%2 line ends), discarded: the service owns the outputs")
                    .arg(v.received)
                    .arg(v.lines);
    emit event(text);
    emit viewerCountChanged(viewerCount());
}

void ViewerServer::deviceBytes(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    // Whole frames only: the waiting start of a frame goes first, the new tail waits.
    QByteArray whole;
    const qsizetype total = partial_.size() + bytes.size();
    // Example: 5 waiting bytes plus 40 new make 45, so cut is 36: two frames of the 5 waiting and
    // the first 31 new bytes are sent, and the last 9 new bytes wait.
    const qsizetype cut = total - total % kFrameBytes;
    // Fewer than 18 bytes in all: nothing is sent and everything waits.
    if (cut == 0) {
        partial_.append(bytes);
        return;
    }
    whole.reserve(cut);
    whole.append(partial_);
    // partial_ is always shorter than one frame and cut is at least 18, so this count is never
    // negative.
    whole.append(bytes.first(cut - partial_.size()));
    partial_ = bytes.sliced(cut - partial_.size()).toByteArray();
    // Frames are counted even when no viewer is connected.
    framesSent_ += static_cast<quint64>(cut / kFrameBytes);
    if (viewers_.empty())
        return;
    // Dropping changes the list: collect the stalled first.
    std::vector<QTcpSocket*> stalled;
    for (const Viewer& v : viewers_) {
        sendTo(v.socket, whole);
        if (v.socket->bytesToWrite() > options_.maxUnsent)
            stalled.push_back(v.socket);
    }
    // Dropping inside the first loop would erase from viewers_ while it is being walked.
    for (QTcpSocket* s : stalled)
        drop(s, QStringLiteral("it stopped reading (%1 bytes unsent)").arg(s->bytesToWrite()));
}

void ViewerServer::sendTo(QTcpSocket* socket, const QByteArray& bytes) {
    // While nothing waits in Qt's buffer the bytes go straight to the kernel: one system call,
    // instead of a buffered write and a write notification on and off per frame and viewer.
    // What the kernel does not take goes to the buffer, which keeps the order.
    qsizetype sent = 0;
    if (socket->bytesToWrite() == 0) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and MSG_DONTWAIT keeps the call
        // from blocking; on failure n is negative and all bytes go to Qt's buffer.
        const ssize_t n = ::send(static_cast<int>(socket->socketDescriptor()), bytes.constData(),
                                 static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent = n;
    }
    // After a partial kernel write only the remainder is queued, so no byte is sent twice and the
    // order stays.
    if (sent < bytes.size())
        socket->write(bytes.constData() + sent, bytes.size() - sent);
}

void ViewerServer::deviceReset() {
    // Without this a stale frame start would be joined to the new stream's first bytes and shift
    // every frame boundary after it.
    partial_.clear();
}

} // namespace vora
