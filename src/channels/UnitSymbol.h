#pragma once

#include <QString>

namespace vora {

// The short sign shown beside a read-out for a unit chosen in a channel's unit selector:
// "A", "V", "°C" for the three converted units, "%" for humidity; units whose scale the
// device does not fix (pressure, smoke, gas levels and the like) show their name as is.
QString unitSymbol(const QString& unitName);

} // namespace vora
