#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vora {

// Where and to how many viewers the service re-serves the device's frames.
struct ViewerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 2001;
    int maxViewers = 8;
    // A viewer whose unsent bytes pass this is dropped: it stopped reading.
    qint64 maxUnsent = 64 * 1024;
};

// The viewer fan-out: programs that speak the device's protocol connect here as to the device
// and receive its byte stream as whole 18-byte frames, in order, each viewer starting at a frame
// boundary. What viewers send (relay lines) is read and discarded: the service owns the outputs.
// Writes never wait: a viewer that stops reading piles up unsent bytes and is dropped, and the
// others go on.
class ViewerServer : public QObject {
    Q_OBJECT
public:
    explicit ViewerServer(QObject* parent = nullptr);
    ~ViewerServer() override;

    // Starts listening; false with the reason in `error`.
    bool listen(const ViewerOptions& options, QString& error);
    void close();
    bool isListening() const;
    quint16 port() const;
    int viewerCount() const { return static_cast<int>(viewers_.size()); }

    // Bytes from the device, in order: every complete frame goes to every viewer at once, the
    // rest waits for the following bytes.
    void deviceBytes(QByteArrayView bytes);
    // The device connection ended or restarted: a partial frame is dropped.
    void deviceReset();

    quint64 framesSent() const { return framesSent_; }
    quint64 bytesDiscarded() const { return bytesDiscarded_; }

signals:
    // One line of the log per event; never one per frame.
    void event(const QString& text);
    void viewerCountChanged(int count);

private:
    struct Viewer {
        QTcpSocket* socket;
        QString peer;
        quint64 received = 0; // bytes the viewer sent us, discarded
        quint64 lines = 0;    // of which line ends
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void drop(QTcpSocket* socket, const QString& why);
    void sendTo(QTcpSocket* socket, const QByteArray& bytes);
    Viewer* find(QTcpSocket* socket);

    ViewerOptions options_;
    QTcpServer* server_;
    std::vector<Viewer> viewers_;
    QByteArray partial_; // the start of a frame whose rest has not come yet
    quint64 framesSent_ = 0;
    quint64 bytesDiscarded_ = 0;
};

} // namespace vora
