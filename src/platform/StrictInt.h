#pragma once

#include <QString>

namespace vora {

// Decimal text to int: an optional sign followed by digits, nothing else, within 32 bits.
// Anything else, the empty text included, raises "'%s' is not a valid integer value".
int strictToInt(const QString& text);

// The same check without raising.
bool tryStrictToInt(QStringView text, int& value);

} // namespace vora
