#include "publishing/ui/MqttPublishing.h"

#include "platform/Services.h"
#include "platform/ui/UserInteraction.h"
#include "publishing/PasswordStore.h"
#include "publishing/ui/MqttSettingsDialog.h"
#include "publishing/ui/MqttStatusIndicator.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"

#include <QPointer>

namespace vora {

MqttPublishing::MqttPublishing(QObject* parent, Publisher::Timings timings)
    : QObject(parent)
    , publisher_(new Publisher(timings, this))
    , passwords_(new PasswordStore(this)) {
    publisher_->setFormerDeviceId(PeekSetting(keys::Mqtt, mqttNames::AnnouncedDeviceId));
    connect(publisher_, &Publisher::announced, this, [this](const QString& id) {
        // Recorded so that a later run with another id clears this one's entities.
        if (PeekSetting(keys::Mqtt, mqttNames::AnnouncedDeviceId) != id)
            WriteSetting(keys::Mqtt, mqttNames::AnnouncedDeviceId, id);
        publisher_->setFormerDeviceId(id);
    });
}

void MqttPublishing::setOwner(bool owner) {
    if (owner_ == owner)
        return;
    owner_ = owner;
    restore();
}

void MqttPublishing::restore() {
    if (!owner_) {
        publisher_->apply(MqttSettings{}, {}, {}); // off: the owning copy publishes
        return;
    }
    const MqttSettings s = readMqttSettings();
    if (!s.enabled) {
        publisher_->apply(s, {}, storedDeviceAddress());
        return; // the keyring is asked only when publishing is on
    }
    readPasswordAndApply();
}

void MqttPublishing::readPasswordAndApply() {
    // The keyring answers asynchronously; publishing starts once the password is known.
    QPointer<MqttPublishing> self(this);
    passwords_->read([self](const QString& password) {
        if (!self)
            return;
        self->password_ = password;
        self->passwordKnown_ = true;
        self->applyStored();
    });
}

void MqttPublishing::applyStored() {
    publisher_->apply(readMqttSettings(), password_, storedDeviceAddress());
}

void MqttPublishing::storeChanged() {
    if (!owner_)
        return;
    if (passwordKnown_)
        applyStored();
    else
        restore(); // the keyring is asked once publishing is turned on
}

void MqttPublishing::MqttPublishingClick() {
    UserInteraction* ui = userInteraction();
    if (!ui)
        return;
    MqttSettingsDialog dialog(readMqttSettings(), password_, storedDeviceAddress());
    if (PasswordStore::sessionOnly())
        dialog.setSessionOnlyNote(PasswordStore::sessionOnlyNote());
    if (ui->runDialog(dialog) != QDialog::Accepted)
        return;
    writeMqttSettings(dialog.settings());
    if (!dialog.passwordEdited() && !passwordKnown_) {
        if (!owner_)
            return;
        readPasswordAndApply(); // an untouched empty field does not wipe the stored password
        return;
    }
    password_ = dialog.password();
    passwordKnown_ = true;
    if (owner_)
        applyStored();
    passwords_->write(password_);
}

MqttStatusIndicator* MqttPublishing::createIndicator(QWidget* parent) {
    auto* indicator = new MqttStatusIndicator(parent);
    indicator->follow(*publisher_);
    return indicator;
}

} // namespace vora
