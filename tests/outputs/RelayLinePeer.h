#pragma once

#include "link/FrameDecoder.h"
#include "support/Waiting.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace vora::test {

// A frame in which channel `channel` (unit index `unitIndex` for channels 1 to 4) shows the value
// nearest to `value`, every other word 0: how a peer "lowers the battery" to 11.6 V.
inline FrameWords frameShowing(int channel, int unitIndex, double value) {
    FrameWords words{};
    FrameWords best{};
    double bestGap = INFINITY;
    for (int w = 0; w <= 0xFFFF; ++w) {
        words[std::size_t(channelWordIndex(channel))] = quint16(w);
        const double shown = channelDisplayValue(channel, channelBaseValue(channel, words), unitIndex);
        if (std::abs(shown - value) < bestGap) {
            bestGap = std::abs(shown - value);
            best = words;
        }
    }
    return best;
}

// The device as a relay sees it, on 127.0.0.1: it takes the program's connection, reads what the
// program sends as relay lines ("CMD" + four '0'/'1' + '\r') and can send measurement frames
// back, so a test can lower a channel and watch the relays answer on the wire.
//
//     RelayLinePeer peer;
//     link.setHost("127.0.0.1"); link.setPort(peer.port()); link.toggleConnection();
//     ASSERT_TRUE(peer.waitForConnection());
//     peer.sendFrame(frameShowing(3, 1, 11.6));    // the battery (channel 3, volts) at 11.6 V
//     const auto at = peer.waitForRelay(2, '0');   // index of the first line with relay 2 off
class RelayLinePeer {
public:
    RelayLinePeer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connection_ = s;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { take(s->readAll()); });
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }
    bool waitForConnection(int timeoutMs = kPatientMs) {
        return waitUntil([this] { return !connection_.isNull(); }, timeoutMs);
    }

    // Sends bytes (frames) to the program over the accepted connection.
    void send(const QByteArray& bytes) {
        ASSERT_FALSE(connection_.isNull());
        connection_->write(bytes);
        connection_->flush();
    }
    void sendFrame(const FrameWords& words) { send(frameBytes(words)); }

    // The complete relay lines received so far, in order.
    const std::vector<QByteArray>& lines() const { return lines_; }
    // Bytes that did not form a relay line; a correct program sends none.
    const QByteArray& malformed() const { return malformed_; }

    // Relay 1..4's byte of a relay line.
    static char relayByte(const QByteArray& line, int relay) { return line.at(2 + relay); }

    // Waits for `count` lines in all; false when the deadline passed first.
    bool waitForLines(std::size_t count, int timeoutMs = kPatientMs) {
        return waitUntil([&] { return lines_.size() >= count; }, timeoutMs);
    }
    // The index of the first line at or after `from` whose relay `relay` byte is `state`,
    // waiting for it; nothing when the deadline passed first.
    std::optional<std::size_t> waitForRelay(int relay, char state, std::size_t from = 0,
                                            int timeoutMs = kPatientMs) {
        std::optional<std::size_t> found;
        waitUntil(
            [&] {
                for (std::size_t i = from; i < lines_.size() && !found; ++i)
                    if (relayByte(lines_[i], relay) == state)
                        found = i;
                return found.has_value();
            },
            timeoutMs);
        return found;
    }

private:
    static bool isRelayLine(const QByteArray& line) {
        if (line.size() != 8 || !line.startsWith("CMD") || line.back() != '\r')
            return false;
        for (int i = 3; i < 7; ++i)
            if (line[i] != '0' && line[i] != '1')
                return false;
        return true;
    }

    void take(const QByteArray& bytes) {
        pending_ += bytes;
        qsizetype end;
        while ((end = pending_.indexOf('\r')) >= 0) {
            const QByteArray line = pending_.left(end + 1);
            pending_.remove(0, end + 1);
            if (isRelayLine(line))
                lines_.push_back(line);
            else
                malformed_ += line;
        }
    }

    QTcpServer server_;
    QPointer<QTcpSocket> connection_;
    QByteArray pending_;
    std::vector<QByteArray> lines_;
    QByteArray malformed_;
};

} // namespace vora::test
