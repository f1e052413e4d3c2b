#pragma once

#include "link/LinkController.h"

#include <QGroupBox>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace vora {

class ErrorCollector;
class Led;

// Captions of `Connect`: the link state as the user sees it.
namespace linkState {
inline const QString Disconnected = QStringLiteral("DisConnected");
inline const QString Connecting = QStringLiteral("Trying to connect..");
inline const QString Connected = QStringLiteral("Connected");
} // namespace linkState

// The caption of `Connect` for a state; waiting to reconnect reads as trying.
QString linkStateCaption(LinkController::State state);

// The "Network settings" group box `IpConnection`: address and port edits, the buttons to store
// the address and to connect, the connection lamp and the reconnect box. Shows the controller's
// state and forwards the clicks to it. "Through a VORA service" makes the address that of a
// service's viewer port: the window then only watches (no relay lines, history or publishing).
class NetworkPanel : public QGroupBox {
    Q_OBJECT
public:
    NetworkPanel(LinkController& link, QWidget* parent = nullptr);

    // Start-up: paints the address red, puts the stored address and port into the edits and the
    // socket, and restores the reconnect box. A value that cannot be applied (a port that is no
    // integer) is kept in `errors` and the next value is still restored.
    void applyStoredAddress(ErrorCollector& errors);
    // The same, raising the first failure.
    void applyStoredAddress();

    void ConnectClick();
    void WriteIPClick();
    void AutoReconnectClick(bool checked);
    // Stores the choice; the window follows throughServiceChanged.
    void ThroughServiceClick(bool checked);

    bool throughService() const;
    // The address in the edit: the service's host when through a service.
    QString host() const;

signals:
    // The box changed, by the user or by the restore.
    void throughServiceChanged(bool on);

private:
    void showState(LinkController::State state);

    LinkController& link_;
    QLineEdit* ipEdit_;
    QLineEdit* portEdit_;
    QPushButton* connect_;
    Led* led_;
    QCheckBox* autoReconnect_;
    QCheckBox* throughService_;
};

} // namespace vora
