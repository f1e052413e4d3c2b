#pragma once

#include "publishing/MqttSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vora {

class ConnectionCheck;

// "MQTT publishing": the broker, TLS files, user and password, topics, discovery and relay commands, with a
// "Test connection" button. Only shows and collects values; the caller stores and applies them.
class MqttSettingsDialog : public QDialog {
    Q_OBJECT
public:
    MqttSettingsDialog(const MqttSettings& settings, const QString& password, const QString& deviceAddress,
                       QWidget* parent = nullptr);

    MqttSettings settings() const;
    QString password() const;
    bool passwordEdited() const; // the user changed the password field
    // Shows that the password is kept for this session only.
    void setSessionOnlyNote(const QString& note);
    QString testResult() const;

    void accept() override;

private:
    void testConnection();
    void tlsToggled(bool on);
    QLineEdit* addFileField(QFormLayout* form, const char* name, const QString& label, const QString& value);

    QString address_;
    QCheckBox* enabled_;
    QLineEdit* host_;
    QSpinBox* port_;
    QCheckBox* tls_;
    QLineEdit* caFile_;
    QLineEdit* certificate_;
    QLineEdit* key_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* baseTopic_;
    QLineEdit* deviceId_;
    QCheckBox* discovery_;
    QCheckBox* acceptCommands_;
    QComboBox* protocol_;
    QLabel* keyringNote_;
    QPushButton* test_;
    QLabel* result_;
    ConnectionCheck* check_;
};

} // namespace vora
