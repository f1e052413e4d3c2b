#pragma once

#include "FramePattern.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace sim {

// Serves one client at a time on 127.0.0.1: sends it a frame at once and then one per interval,
// and prints each command line it sends (up to CR or LF) with a timestamp. Further clients wait
// until the current one leaves.
class DeviceServer : public QObject {
    Q_OBJECT
public:
    DeviceServer(FramePattern pattern, int intervalMs, QObject* parent = nullptr);

    // Listens on 127.0.0.1 (port 0: any free port); false with a reason on failure.
    bool listen(quint16 port, QString& error);
    quint16 port() const;

    // Simulated time runs `factor` times faster than real time: each tick sends every frame that
    // is due by then (frame n is due at n x interval of simulated time).
    void setSpeed(double factor);
    // Frames whose simulated time of day lies in [startMs, startMs + lengthMs) are not sent (the
    // device was off); their numbers pass as if they had been.
    void setHole(qint64 startMs, qint64 lengthMs);

private:
    void takeNextClient();
    void sendFrame();
    void sendDueFrames();
    bool inHole(quint64 n) const;
    void readCommands();
    void clientLeft();
    void printLine(const QByteArray& line);

    FramePattern pattern_;
    QTcpServer* server_;
    QTimer* timer_;
    QPointer<QTcpSocket> client_;
    QByteArray pendingLine_;
    quint64 frameNumber_ = 0;
    int intervalMs_;
    double speed_ = 1;
    qint64 holeStartMs_ = 0;
    qint64 holeLengthMs_ = 0;
    QElapsedTimer sinceConnect_;
};

} // namespace sim
