#pragma once

#include "provisioning/PortSettings.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace vora {

// The WiFi setup window: writes the WiFi configuration line (SSID, device ID, pass phrase) to the
// device's WiFi module over a serial port, and keeps the port settings in the store. Created
// hidden at start-up; closing it stores the port settings and only hides it. The three texts are
// never stored.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    const PortSettings& portSettings() const { return settings_; }

public slots:
    // Loads the stored port settings over the design values (run by the constructor).
    void FormCreate();
    // Stores the port settings (run when the window is closed, which hides it).
    void FormClose();
    // Shows the port setup dialog; accepted settings hold for the next write.
    void VrShadowButton1Click();
    // Writes the WiFi configuration line from the three texts as they are now.
    void WriteClick();
    // The start-up timer's only tick: it switches itself off.
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    PortSettings settings_;
    QLineEdit* ssid_ = nullptr;
    QLineEdit* deviceId_ = nullptr;
    QLineEdit* pass_ = nullptr;
    QToolButton* showPass_ = nullptr;
    QPushButton* write_ = nullptr;
    QPushButton* setupPort_ = nullptr;
    QTimer* timer1_ = nullptr;
};

} // namespace vora
