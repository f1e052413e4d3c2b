#pragma once

#include "channels/Channel.h"
#include "link/FrameAssembler.h"

#include <QObject>

#include <chrono>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

namespace vora {

class ErrorCollector;

class Readout;

class ClientSocket;
class Led;

// Captions of `Connect`; the caption is the connection state.
namespace linkState {
inline const QString Disconnected = QStringLiteral("DisConnected");
inline const QString Connecting = QStringLiteral("Trying to connect..");
inline const QString Connected = QStringLiteral("Connected");
} // namespace linkState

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

// The device link: the TCP connection `wifi` to the device, its "Network settings" panel and the
// decoding of received frames into the nine channels.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    // The panel widgets are created as children of parentForWidgets (to be placed by the window).
    DeviceLink(Channels& channels, QWidget* parentForWidgets, QObject* parent = nullptr);
    ~DeviceLink() override;

    // The "Network settings" group box `IpConnection`.
    QWidget* networkPanel() const;
    // The hidden diagnostic fields `Edit4`..`Edit8` and the button `Button123`.
    QWidget* diagnostics() const;
    ClientSocket& socket() { return *wifi_; }

    // Start-up: paints the address red, puts the stored address and port into the edits and the
    // socket, and restores the reconnect box. A value that cannot be applied (a port that is no
    // integer) is kept in `errors` and the next value is still restored.
    void applyStoredAddress(ErrorCollector& errors);
    // The same, raising the first failure.
    void applyStoredAddress();
    // Sends a text to the device; nothing while not connected.
    void sendText(const QByteArray& text);

    void setTimings(const LinkTimings& timings);
    const LinkTimings& timings() const { return timings_; }

public slots:
    void ConnectClick();
    void WriteIPClick();
    void wifiConnect();
    void wifiDisconnect();
    void wifiError(int& errorCode);
    void wifiRead(const QByteArray& bytes);
    void Button123Click();
    void AutoReconnectClick(bool checked);

private:
    void buildPanel(QWidget* owner);
    void buildDiagnostics(QWidget* owner);
    void setState(const QString& caption);
    QString state() const;
    void showFrame(const FrameWords& words);
    // Meters to 0, read-outs "0,0": what a closed connection shows.
    void resetReadings();
    // Closes the socket on our own initiative; its disconnect event is then not a loss.
    void closeSocket();
    // A connection that was established is gone without the user's click.
    void connectionLost();
    void scheduleReconnect();
    void reconnectNow();
    void stopReconnecting();
    bool autoReconnect() const;

    Channels& channels_;
    std::unique_ptr<QWidget> ownedHost_; // only when no parent for the widgets was given
    ClientSocket* wifi_;
    FrameAssembler assembler_;
    LinkTimings timings_;

    QGroupBox* panel_ = nullptr;
    QLineEdit* ipEdit_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QPushButton* writeIp_ = nullptr;
    QPushButton* connect_ = nullptr;
    Led* led_ = nullptr;
    QCheckBox* autoReconnect_ = nullptr;

    QWidget* diagnostics_ = nullptr;
    std::array<Readout*, 5> edits_{}; // Edit4..Edit8
    QPushButton* button123_ = nullptr;

    QTimer* retryTimer_;
    QTimer* idleTimer_;
    bool closingLocally_ = false;
    bool reconnecting_ = false; // an automatic reconnection cycle is running
    int retryAttempt_ = 0;
};

} // namespace vora
