/*
 * Connects the stored settings, the keyring and the settings dialog to one Publisher. restore
 * reads the password asynchronously and then applies the stored settings. The settings click runs
 * the dialog, stores what was accepted and applies it again. password_ holds the last known
 * password between calls, so every applyStored passes it along with the freshly read settings.
 */
#include "publishing/MqttPublishing.h"

#include "platform/Services.h"
#include "platform/UserInteraction.h"
#include "publishing/MqttSettingsDialog.h"
#include "publishing/MqttStatusIndicator.h"
#include "publishing/PasswordStore.h"

#include <QPointer>

namespace vora {

MqttPublishing::MqttPublishing(QObject* parent, Publisher::Timings timings)
    : QObject(parent)
    , publisher_(new Publisher(timings, this))
    , passwords_(new PasswordStore(this)) {}

void MqttPublishing::restore() {
    // The keyring answers asynchronously; publishing starts once the password is known.
    QPointer<MqttPublishing> self(this);
    passwords_->read([self](const QString& password) {
        if (!self)
            return;
        self->password_ = password;
        self->applyStored();
    });
}

void MqttPublishing::applyStored() {
    publisher_->apply(readMqttSettings(), password_, storedDeviceAddress());
}

void MqttPublishing::MqttPublishingClick() {
    UserInteraction* ui = services().ui;
    if (!ui)
        return;
    MqttSettingsDialog dialog(readMqttSettings(), password_, storedDeviceAddress());
    if (PasswordStore::sessionOnly())
        dialog.setSessionOnlyNote(PasswordStore::sessionOnlyNote());
    if (ui->runDialog(dialog) != QDialog::Accepted)
        return;
    // The new settings are written and applied before the keyring write starts, so publishing
    // restarts with the new password without waiting for the keyring to answer.
    writeMqttSettings(dialog.settings());
    password_ = dialog.password();
    applyStored();
    passwords_->write(password_);
}

MqttStatusIndicator* MqttPublishing::createIndicator(QWidget* parent) {
    auto* indicator = new MqttStatusIndicator(parent);
    // The indicator follows the publisher's status from here on; the caller's parent owns it.
    indicator->follow(*publisher_);
    return indicator;
}

} // namespace vora
