#pragma once

#include "provisioning/PortSettings.h"

#include <QDialog>

class QComboBox;

namespace vora {

// The port setup dialog: one drop-down each for port, baud rate, data bits, stop bits, parity and
// flow control, filled with the current settings. The port and the baud rate can also be typed
// (a device path such as /dev/pts/3, a rate not in the list). "OK" accepts, "Cancel" rejects;
// the caller takes settings() only after acceptance.
class PortSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PortSetupDialog(const PortSettings& current, QWidget* parent = nullptr);

    // The settings the dialog started with, the six choices applied.
    PortSettings settings() const;

private:
    PortSettings base_;
    QComboBox* port_ = nullptr;
    QComboBox* baudRate_ = nullptr;
    QComboBox* dataBits_ = nullptr;
    QComboBox* stopBits_ = nullptr;
    QComboBox* parity_ = nullptr;
    QComboBox* flowControl_ = nullptr;
};

} // namespace vora
