#pragma once

#include "FramePattern.h"

#include <QByteArray>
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

private:
    void takeNextClient();
    void sendFrame();
    void readCommands();
    void clientLeft();
    void printLine(const QByteArray& line);

    FramePattern pattern_;
    QTcpServer* server_;
    QTimer* timer_;
    QPointer<QTcpSocket> client_;
    QByteArray pendingLine_;
    quint64 frameNumber_ = 0;
};

} // namespace sim
