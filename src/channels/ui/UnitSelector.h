#pragma once

#include <QComboBox>
#include <QStringList>

namespace vora {

// A pick-only unit selector. Channels 1 to 8 offer three units, channel 9 twelve; channel 1's
// list carries the header "Unit".
class UnitSelector : public QComboBox {
    Q_OBJECT
public:
    explicit UnitSelector(int channel, QWidget* parent = nullptr);

    // Shows a header line above the open list.
    void setListHeader(const QString& header);
    // The open list's header, empty when it has none.
    QString listHeader() const;
};

} // namespace vora
