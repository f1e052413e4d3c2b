#pragma once

#include "settings/StoredTexts.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace vora {

// Whether a key holds energy or alarm definitions ("Tavrel\Energy", "Tavrel\Alarms"), whose
// values are checked before a settings tool stores them.
bool isWatchSettingsKey(const QString& key);

// Why `text` cannot be stored as value `name` of such a key, given the key's other values
// (`others`, read as the program reads them): an unknown value name, or the reason the program
// would ignore the text. Empty when it can be stored, or when the key is another one.
QString watchValueProblem(const QString& key, const QString& name, const QString& text,
                          const StoredTexts& others);

} // namespace vora
