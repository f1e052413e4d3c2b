#pragma once

#include "platform/HiveStore.h"

#include <QList>
#include <QString>

#include <utility>

#include <memory>
#include <optional>

namespace vora {

// Reads one text value under a key path of the current user's hive. A missing key is created
// (empty); a key that can be neither opened nor created is reported with
// "Error opening/creating key : <key>" and reads as empty text. A missing value reads as empty
// text; a text is returned up to its first NUL. A value of another type raises
// "Invalid data type for '<name>'".
QString ReadSetting(const QString& key, const QString& name);

// Reads one text value and nothing else: a missing key or value, a value of another type and a
// store that cannot be read all read as empty text, and nothing is created or reported. For the
// program's own additions (publishing), whose reads must not write.
QString PeekSetting(const QString& key, const QString& name);

// Stores one text value, creating the key; a key that can be neither opened nor created is
// reported with the same message and nothing is written.
void WriteSetting(const QString& key, const QString& name, const QString& text);

// Stores several text values under one key as one change: all or none. A failure is reported
// once, with the same message as WriteSetting. Returns whether they were stored.
bool WriteSettings(const QString& key, const QList<std::pair<QString, QString>>& texts);

// Shows "Error opening/creating key : <key>": the store could not open, create or write the key.
void reportKeyFailure(const QString& key);

// Marks what the settings store holds: while the mark stays equal, settings read since are still
// current (a revision's connection is numbered across all stores, so another store never gives
// an equal mark). Nothing when there is no store or it cannot tell.
using SettingsMark = HiveStore::Revision;
std::optional<SettingsMark> currentSettingsMark();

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
