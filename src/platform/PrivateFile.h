#pragma once

#include <QString>

namespace vora {

// Creates the file if it is missing and makes it readable and writable by its owner only
// (0600), as the settings and the history must be. False when it cannot be opened.
bool createPrivateFile(const QString& path);

} // namespace vora
