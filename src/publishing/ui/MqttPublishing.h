#pragma once

#include "publishing/Publisher.h"

#include <QObject>

class QWidget;

namespace vora {

class MqttStatusIndicator;
class PasswordStore;

// Publishing as the window has it: the publisher made from the stored settings and the keyring's
// password (off until enabled), the "MQTT publishing…" dialog and status indicators.
class MqttPublishing : public QObject {
    Q_OBJECT
public:
    explicit MqttPublishing(QObject* parent = nullptr, Publisher::Timings timings = {});

    // Reads the stored settings and, when publishing is on, the password, then applies them.
    void restore();
    // Whether this copy of the program publishes (it owns the settings folder); a viewer keeps
    // publishing off. Becoming the owner applies the stored settings.
    void setOwner(bool owner);
    bool owner() const { return owner_; }
    // The stored settings were changed by another program: applied when they differ.
    void storeChanged();
    // The "Setup" > "MQTT publishing…" command: shows the dialog; accepted values are stored
    // and applied at once.
    void MqttPublishingClick();
    // A status lamp following the publisher, to be placed beside the link state.
    MqttStatusIndicator* createIndicator(QWidget* parent);

    Publisher& publisher() { return *publisher_; }

private:
    void applyStored();
    void readPasswordAndApply();
    Publisher* publisher_;
    PasswordStore* passwords_;
    QString password_; // as last read from or written to the keyring
    bool passwordKnown_ = false;
    bool owner_ = true;
};

} // namespace vora
