#pragma once

#include "link/FrameAssembler.h"
#include "link/FrameDecoder.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QTimer;

namespace vora {

class ClientSocket;

// Delays of the automatic reconnection and the watchdog of a silent link.
struct LinkTimings {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds firstRetry{1000};
    std::chrono::milliseconds maxRetry{30000};
    std::chrono::milliseconds idleTimeout{10000}; // no byte for this long: the link is lost
};

// Wait before automatic reconnection attempt number `attempt` (0 for the first): doubling from
// `first`, never above `max`.
std::chrono::milliseconds reconnectDelay(int attempt, std::chrono::milliseconds first,
                                         std::chrono::milliseconds max);

// The device link without its panel: the TCP connection `wifi`, the frame assembly, the
// automatic reconnection and the watchdog of a silent link, with an explicit state.
//
// Frames are decoded in batches of at most kFrameBatch, one batch per event-loop turn: a burst
// never holds the window, and timers and repaints get their turns between batches. A socket
// chunk always fits in one batch, so frames never wait behind the socket.
class LinkController : public QObject {
    Q_OBJECT
public:
    static constexpr int kFrameBatch = 512;

    enum class State {
        Disconnected,
        Connecting, // an attempt is under way
        Connected,
        WaitingToReconnect // a connection was lost; the next automatic attempt is due later
    };
    Q_ENUM(State)

    explicit LinkController(QObject* parent = nullptr);
    ~LinkController() override;

    State state() const { return state_; }
    ClientSocket& socket() { return *wifi_; }
    bool autoReconnect() const { return autoReconnect_; }

    // Time left before the next automatic connection attempt; nothing while none is pending.
    std::optional<std::chrono::milliseconds> reconnectRemaining() const;

    void setTimings(const LinkTimings& timings);
    const LinkTimings& timings() const { return timings_; }
    // Applies an address to the socket (refused while connected to another one).
    void setHost(const QString& host);
    void setPort(int port);
    // Sends a text to the device; nothing while not connected.
    void sendText(const QByteArray& text);

    // The user's click on the connect button: connect, disconnect, or end a reconnection.
    void toggleConnection();
    // Switches automatic reconnection and the idle watchdog on or off.
    void setAutoReconnect(bool on);

    // Socket events.
    void wifiConnect();
    void wifiDisconnect();
    void wifiError(int& errorCode);
    void wifiRead(const QByteArray& bytes);

signals:
    void stateChanged(LinkController::State state);
    // One complete frame; a failing receiver shows its error and the next frame still comes.
    void frameReceived(const FrameWords& words);
    // The frames of one batch were all announced; the next frame starts a new batch.
    void frameBatchEnded();
    // The connection is closed and the readings are no longer current.
    void readingsLost();
    // An established connection ended without the user's click (peer closed, error, silence).
    void connectionDropped();

private:
    void setState(State state);
    // Closes the socket on our own initiative; its disconnect event is then not a loss.
    void closeSocket();
    // A connection that was established is gone without the user's click.
    void connectionLost();
    void scheduleReconnect();
    void reconnectNow();
    void stopReconnecting();
    // Announces up to kFrameBatch complete frames; leaves the rest for the next turn.
    void decodeBatch();
    // Drops the buffered bytes, frames waiting for their turn included.
    void clearFrames();

    ClientSocket* wifi_;
    FrameAssembler assembler_;
    LinkTimings timings_;
    QTimer* retryTimer_;
    QTimer* idleTimer_;

    State state_ = State::Disconnected;
    bool autoReconnect_ = false;
    bool closingLocally_ = false;
    bool reconnecting_ = false; // an automatic reconnection cycle is running
    bool batchQueued_ = false;  // a turn for the frames after this batch is posted
    int retryAttempt_ = 0;
};

} // namespace vora
