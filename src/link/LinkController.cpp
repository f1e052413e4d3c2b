/*
 * Runs the device connection through ClientSocket with an explicit state that socket events, the
 * user's toggle and two single-shot timers move between Disconnected, Connecting, Connected and
 * WaitingToReconnect. Each real change of state is emitted once. Received bytes go into a
 * FrameAssembler and come out as frames in batches. closingLocally_ tells closes made here apart
 * from losses, and reconnecting_ with retryAttempt_ carries one automatic reconnection cycle from
 * a loss until a connection or a stop.
 */
#include "link/LinkController.h"

#include "link/ClientSocket.h"
#include "link/FrameDecoder.h"
#include "platform/ErrorReport.h"
#include "platform/Services.h"

#include <QTimer>

#include <algorithm>

namespace vora {

// With 1000 and 30000 ms, attempts 0 to 3 wait 1000, 2000, 4000 and 8000 ms, and attempt 5 doubles
// to 32000 ms and is cut to 30000; the loop stops at the cap, so a large attempt number cannot
// overflow.
std::chrono::milliseconds reconnectDelay(int attempt, std::chrono::milliseconds first,
                                         std::chrono::milliseconds max) {
    std::chrono::milliseconds delay = first;
    for (int i = 0; i < attempt && delay < max; ++i)
        delay *= 2;
    return std::min(delay, max);
}

LinkController::LinkController(QObject* parent)
    : QObject(parent)
    , wifi_(new ClientSocket(this))
    , retryTimer_(new QTimer(this))
    , idleTimer_(new QTimer(this)) {
    static_assert(ClientSocket::kReadChunk + kFrameSize <= qint64{kFrameBatch} * kFrameSize,
                  "a socket chunk with a partial frame before it must fit in one batch");
    wifi_->setObjectName(QStringLiteral("wifi"));
    wifi_->setConnectTimeout(timings_.connectTimeout);
    connect(wifi_, &ClientSocket::connected, this, &LinkController::wifiConnect);
    connect(wifi_, &ClientSocket::disconnected, this, &LinkController::wifiDisconnect);
    connect(wifi_, &ClientSocket::bytesReceived, this, &LinkController::wifiRead);
    connect(wifi_, &ClientSocket::errorOccurred, this, &LinkController::wifiError);

    retryTimer_->setObjectName(QStringLiteral("ReconnectTimer"));
    retryTimer_->setSingleShot(true);
    // Precise, so the wait the status bar counts down is the wait there is.
    retryTimer_->setTimerType(Qt::PreciseTimer);
    connect(retryTimer_, &QTimer::timeout, this, &LinkController::reconnectNow);
    idleTimer_->setObjectName(QStringLiteral("IdleTimer"));
    idleTimer_->setSingleShot(true);
    // The watchdog acts only while automatic reconnection is on and the socket is connected. The
    // socket is closed first, so its disconnect event counts as local, and connectionLost then
    // starts the reconnection cycle once.
    connect(idleTimer_, &QTimer::timeout, this, [this] {
        guarded([&] {
            if (!autoReconnect_ || !wifi_->isConnected())
                return;
            closeSocket();
            connectionLost();
        });
    });
}

LinkController::~LinkController() {
    // The socket's signals are cut before QObject destroys the child socket, so nothing the socket
    // emits during its destruction reaches this partly destroyed object.
    QObject::disconnect(wifi_, nullptr, this, nullptr);
}

std::optional<std::chrono::milliseconds> LinkController::reconnectRemaining() const {
    if (!retryTimer_->isActive())
        return std::nullopt;
    // The wait is clamped at 0, so a timer that is just due never reports a negative wait.
    return std::chrono::milliseconds(std::max(0, retryTimer_->remainingTime()));
}

void LinkController::setTimings(const LinkTimings& timings) {
    timings_ = timings;
    wifi_->setConnectTimeout(timings_.connectTimeout);
}

void LinkController::setHost(const QString& host) {
    wifi_->setHost(host);
}

void LinkController::setPort(int port) {
    wifi_->setPort(port);
}

void LinkController::sendText(const QByteArray& text) {
    wifi_->sendText(text);
}

void LinkController::setState(State state) {
    // A repeated state emits nothing, so stateChanged marks only real transitions.
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state_);
}

void LinkController::toggleConnection() {
    if (reconnecting_) {
        // A click ends an automatic reconnection, whether waiting or trying.
        stopReconnecting();
        closeSocket();
        setState(State::Disconnected);
        return;
    }
    // readingsLost is emitted only in this branch; in the reconnect branch above, connectionLost
    // has already emitted it.
    if (state_ == State::Connected) {
        closeSocket();
        setState(State::Disconnected);
        emit readingsLost();
    } else if (state_ == State::Disconnected) {
        setState(State::Connecting);
        clearFrames();
        wifi_->activate();
    }
    // An attempt under way: a click changes nothing.
}

void LinkController::setAutoReconnect(bool on) {
    autoReconnect_ = on;
    // Turning the option on starts the watchdog only for a live connection; turning it off also
    // ends a running reconnection cycle.
    if (on) {
        if (wifi_->isConnected())
            idleTimer_->start(timings_.idleTimeout);
        return;
    }
    idleTimer_->stop();
    if (reconnecting_) {
        stopReconnecting();
        closeSocket();
        setState(State::Disconnected);
    }
}

void LinkController::wifiConnect() {
    guarded([&] {
        // A successful attempt ends the cycle and resets the attempt count, so the next loss waits
        // firstRetry again.
        stopReconnecting();
        clearFrames();
        setState(State::Connected);
        if (autoReconnect_)
            idleTimer_->start(timings_.idleTimeout);
    });
}

void LinkController::wifiDisconnect() {
    guarded([&] {
        clearFrames();
        idleTimer_->stop();
        if (closingLocally_)
            return; // the closing step sets what follows
        connectionLost();
    });
}

void LinkController::wifiError(int& errorCode) {
    guarded([&] {
        // errorCode is both read and written, and there are three cases. A failed automatic
        // attempt schedules the next one with a longer delay. A connected link with automatic
        // reconnection on is handled as a loss. Anything else closes the socket, reports the
        // failure and ends Disconnected, and only a timeout or a refused code is zeroed.
        if (reconnecting_) {
            // An automatic attempt failed: quietly wait for the next one.
            errorCode = 0;
            closeSocket();
            setState(State::WaitingToReconnect);
            scheduleReconnect();
            return;
        }
        if (state_ == State::Connected && autoReconnect_) {
            errorCode = 0;
            closeSocket();
            connectionLost();
            return;
        }
        const bool wasConnected = state_ == State::Connected;
        if (errorCode == wsa::TimedOut || errorCode == wsa::ConnectionRefused)
            errorCode = 0;
        closeSocket();
        if (wasConnected)
            emit connectionDropped();
        reportInformation(QStringLiteral("Failed to join network !"));
        setState(State::Disconnected);
    });
}

void LinkController::wifiRead(const QByteArray& bytes) {
    guarded([&] {
        // Any received byte restarts the watchdog's full timeout, but only while the watchdog is
        // already running.
        if (idleTimer_->isActive())
            idleTimer_->start(timings_.idleTimeout);
        assembler_.append(bytes);
    });
    // decodeBatch runs outside the guard because it guards each frame itself.
    decodeBatch();
}

void LinkController::decodeBatch() {
    // Each frame is its own step: a failure shows once and the next frame is still decoded.
    int count = 0;
    // For example, 600 waiting frames give 512 now and 88 in a posted turn.
    while (count < kFrameBatch) {
        const auto frame = assembler_.next();
        if (!frame)
            break;
        guarded([&] { emit frameReceived(*frame); });
        ++count;
    }
    if (count > 0)
        guarded([&] { emit frameBatchEnded(); });
    // The rest waits for a turn of its own, posted so that timers and repaints run in between.
    if (assembler_.pending() >= kFrameSize && !batchQueued_) {
        // batchQueued_ keeps at most one posted turn; reads in the meantime only add bytes that
        // the turn will reach.
        batchQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                batchQueued_ = false;
                decodeBatch();
            },
            Qt::QueuedConnection);
    }
}

void LinkController::clearFrames() {
    assembler_.clear(); // a batch still posted then finds nothing
}

void LinkController::closeSocket() {
    // The flag is saved and restored rather than cleared, so a nested close keeps it set until the
    // outer close ends, and a disconnect event raised during deactivate sees it set.
    const bool wasClosing = closingLocally_;
    closingLocally_ = true;
    wifi_->deactivate();
    closingLocally_ = wasClosing;
}

void LinkController::connectionLost() {
    emit connectionDropped();
    emit readingsLost();
    if (autoReconnect_) {
        reconnecting_ = true;
        // The attempt count restarts at 0, so the first wait is firstRetry.
        retryAttempt_ = 0;
        setState(State::WaitingToReconnect);
        scheduleReconnect();
    } else {
        setState(State::Disconnected);
    }
}

void LinkController::scheduleReconnect() {
    // The post-increment makes this wait use the current attempt, and the next wait doubles it.
    retryTimer_->start(reconnectDelay(retryAttempt_++, timings_.firstRetry, timings_.maxRetry));
}

void LinkController::reconnectNow() {
    guarded([&] {
        // A timer that fires after the cycle has ended, or while the socket is already active,
        // does nothing.
        if (!reconnecting_ || wifi_->isActive())
            return;
        clearFrames();
        setState(State::Connecting);
        wifi_->activate();
    });
}

void LinkController::stopReconnecting() {
    reconnecting_ = false;
    retryAttempt_ = 0;
    retryTimer_->stop();
}

} // namespace vora
