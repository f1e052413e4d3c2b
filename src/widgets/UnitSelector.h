#pragma once

#include <QComboBox>
#include <QStringList>

namespace vora {

// A pick-only unit selector. Channels 1 to 8 offer three units, channel 9 twelve.
class UnitSelector : public QComboBox {
    Q_OBJECT
public:
    explicit UnitSelector(int channel, QWidget* parent = nullptr);

    static QStringList unitsOf(int channel);
};

} // namespace vora
