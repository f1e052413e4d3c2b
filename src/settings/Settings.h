#pragma once

#include "platform/HiveStore.h"

#include <QString>

#include <memory>

namespace vora {

// Reads one text value under a key path of the current user's hive. A missing key is created
// (empty); a key that can be neither opened nor created is reported with
// "Error opening/creating key : <key>" and reads as empty text. A missing value reads as empty
// text; a text is returned up to its first NUL. A value of another type raises
// "Invalid data type for '<name>'".
QString ReadSetting(const QString& key, const QString& name);

// Stores one text value, creating the key; a key that can be neither opened nor created is
// reported with the same message and nothing is written.
void WriteSetting(const QString& key, const QString& name, const QString& text);

// Shows "Error opening/creating key : <key>": the store could not open, create or write the key.
void reportKeyFailure(const QString& key);

// Reads made while one of these lives share one snapshot of the store: cheaper when a handler
// reads several values at once.
class SettingsReadBatch {
public:
    SettingsReadBatch();
    ~SettingsReadBatch();
    SettingsReadBatch(const SettingsReadBatch&) = delete;
    SettingsReadBatch& operator=(const SettingsReadBatch&) = delete;

private:
    std::unique_ptr<HiveStore::ReadBatch> batch_;
};

} // namespace vora
