/*
 * Maps a unit caption to its short sign through a fixed table.
 */
#include "channels/UnitSymbol.h"

#include <QHash>

namespace vora {

QString unitSymbol(const QString& unitName) {
    static const QHash<QString, QString> symbols{
        {QStringLiteral("Ampere"), QStringLiteral("A")},
        {QStringLiteral("Voltage"), QStringLiteral("V")},
        {QStringLiteral("Temperature"), QStringLiteral("°C")},
        {QStringLiteral("Humidity"), QStringLiteral("%")},
    };
    // A caption missing from the table comes back unchanged, so "Pressure" shows as "Pressure".
    return symbols.value(unitName, unitName);
}

} // namespace vora
