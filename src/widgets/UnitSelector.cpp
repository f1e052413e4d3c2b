#include "widgets/UnitSelector.h"

namespace vora {

UnitSelector::UnitSelector(int channel, QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);
    addItems(unitsOf(channel));
    setCurrentIndex(0);
}

QStringList UnitSelector::unitsOf(int channel) {
    QStringList units{QStringLiteral("Ampere"), QStringLiteral("Voltage"), QStringLiteral("Temperature")};
    if (channel == 9)
        units << QStringLiteral("Humidity") << QStringLiteral("Pressure") << QStringLiteral("Smoke")
              << QStringLiteral("Luminosity") << QStringLiteral("Air flow") << QStringLiteral("Liquid level")
              << QStringLiteral("CH4") << QStringLiteral("CO2") << QStringLiteral("CO");
    return units;
}

} // namespace vora
