/*
 * Gives the unit names a channel offers, indexed by its unit index. The sensor channel gets the
 * three common units followed by nine sensor units. Every other channel number gets the three
 * common units.
 */
#include "channels/ChannelUnits.h"

namespace vora {

const QStringList& unitsOf(int channel) {
    // Built once: the per-second samples look unit names up every second.
    static const QStringList common{QStringLiteral("Ampere"), QStringLiteral("Voltage"),
                                    QStringLiteral("Temperature")};
    static const QStringList sensors =
        common +
        QStringList{QStringLiteral("Humidity"),   QStringLiteral("Pressure"), QStringLiteral("Smoke"),
                    QStringLiteral("Luminosity"), QStringLiteral("Air flow"), QStringLiteral("Liquid level"),
                    QStringLiteral("CH4"),        QStringLiteral("CO2"),      QStringLiteral("CO")};
    // Both lists are function-local statics, so the returned reference stays valid for the
    // program's lifetime.
    return channel == kSensorChannel ? sensors : common;
}

} // namespace vora
