/*
 * Accepts local TCP clients one at a time and streams frames of the pattern to the current one
 * while echoing the command lines it sends. A new connection reaches takeNextClient, which takes
 * the first still-connected pending socket, resets the frame number and line buffer, sends frame 0
 * at once and starts the timer. Each tick calls sendDueFrames, readyRead feeds readCommands, which
 * prints whole lines through printLine, and a disconnect runs clientLeft, which flushes the last
 * partial line, drops the socket and serves the next waiting connection. frameNumber_,
 * sinceConnect_ and client_ are the state these paths share.
 */
#include "DeviceServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {

DeviceServer::DeviceServer(FramePattern pattern, int intervalMs, QObject* parent)
    : QObject(parent)
    , pattern_(std::move(pattern))
    , server_(new QTcpServer(this))
    , timer_(new QTimer(this))
    , intervalMs_(intervalMs) {
    // A precise timer keeps ticks close to the interval, because at speed 1 with no hole each tick
    // sends exactly one frame and nothing corrects lateness.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(intervalMs);
    connect(timer_, &QTimer::timeout, this, &DeviceServer::sendDueFrames);
    // A connection arriving while a client is served stays in the server's pending queue until
    // clientLeft calls takeNextClient.
    connect(server_, &QTcpServer::newConnection, this, [this] {
        if (!client_)
            takeNextClient();
    });
}

bool DeviceServer::listen(quint16 port, QString& error) {
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        error = server_->errorString();
        return false;
    }
    return true;
}

quint16 DeviceServer::port() const {
    return server_->serverPort();
}

// Example: interval 500 at factor 100 gives 5 ms, raised to 10 ms, and sendDueFrames then sends
// about two frames per tick; factor 0.5 gives 1000 ms; factor 1 leaves 500.
void DeviceServer::setSpeed(double factor) {
    speed_ = factor;
    // Ticks no shorter than 10 ms: a faster clock sends more frames per tick instead.
    timer_->setInterval(std::max(factor == 1 ? 1 : 10, static_cast<int>(std::lround(intervalMs_ / factor))));
}

void DeviceServer::setHole(qint64 startMs, qint64 lengthMs) {
    holeStartMs_ = startMs;
    holeLengthMs_ = lengthMs;
}

bool DeviceServer::inHole(quint64 n) const {
    if (holeLengthMs_ <= 0)
        return false;
    // The hole is tested in simulated time of day: at interval 500, a hole from 3,600,000 ms
    // lasting 60,000 ms skips frames 7200 to 7319 of each day.
    const qint64 t = SolarDay::timeOfDayMs(n, intervalMs_);
    return t >= holeStartMs_ && t < holeStartMs_ + holeLengthMs_;
}

void DeviceServer::takeNextClient() {
    while (server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        // A pending socket may already have closed; it is discarded and the next one tried.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        client_ = socket;
        // Numbering restarts for every client, so each sees frame 0 first and a solar day starting
        // at midnight.
        frameNumber_ = 0;
        pendingLine_.clear();
        connect(socket, &QTcpSocket::readyRead, this, &DeviceServer::readCommands);
        connect(socket, &QTcpSocket::disconnected, this, &DeviceServer::clientLeft);
        std::fprintf(stderr, "client %s:%u connected\n", qPrintable(socket->peerAddress().toString()),
                     socket->peerPort());
        sinceConnect_.start();
        sendFrame();
        timer_->start();
        return;
    }
}

void DeviceServer::sendFrame() {
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState)
        return;
    // Frame numbers in the hole are used up, so the first frame after it carries the number it
    // would have had anyway.
    while (inHole(frameNumber_))
        ++frameNumber_;
    client_->write(pattern_.frame(frameNumber_++));
}

void DeviceServer::sendDueFrames() {
    // At real speed with no hole one frame per tick is enough; otherwise the count of due frames
    // comes from elapsed time.
    if (speed_ == 1 && holeLengthMs_ <= 0) {
        sendFrame();
        return;
    }
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState)
        return;
    // Example: interval 500, speed 60, 1000 ms since connect gives 1000 x 60 / 500 = 120, plus 1
    // for frame 0 sent at connect, so frames below 121 are due.
    const auto due =
        static_cast<quint64>(static_cast<double>(sinceConnect_.elapsed()) * speed_ / intervalMs_) + 1;
    QByteArray bytes;
    for (; frameNumber_ < due; ++frameNumber_)
        if (!inHole(frameNumber_))
            bytes += pattern_.frame(frameNumber_);
    if (!bytes.isEmpty())
        client_->write(bytes);
}

void DeviceServer::readCommands() {
    if (!client_)
        return;
    pendingLine_.append(client_->readAll());
    for (;;) {
        qsizetype cut = -1;
        // Cuts at the first CR or LF; a CRLF pair leaves an empty line that the isEmpty check
        // drops.
        for (qsizetype i = 0; i < pendingLine_.size() && cut < 0; ++i) {
            if (pendingLine_[i] == '\r' || pendingLine_[i] == '\n')
                cut = i;
        }
        if (cut < 0)
            break;
        const QByteArray line = pendingLine_.left(cut);
        pendingLine_.remove(0, cut + 1);
        if (!line.isEmpty())
            printLine(line);
    }
}

void DeviceServer::clientLeft() {
    timer_->stop();
    if (client_) {
        // Bytes that arrived before the disconnect are still read, and an unterminated tail is
        // printed as a final line.
        readCommands();
        if (!pendingLine_.isEmpty())
            printLine(pendingLine_);
        pendingLine_.clear();
        client_->deleteLater();
        client_.clear();
    }
    std::fprintf(stderr, "client disconnected\n");
    takeNextClient();
}

void DeviceServer::printLine(const QByteArray& line) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QByteArray shown = line;
    for (char& c : shown) {
        // Control bytes and DEL become '.'; bytes of 0x80 and above pass unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '.';
    }
    std::printf("%s %s\n", qPrintable(stamp), shown.constData());
    std::fflush(stdout);
}

} // namespace sim
