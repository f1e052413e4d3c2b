#pragma once

#include <QComboBox>
#include <QStringList>

namespace vora {

// A pick-only unit selector offering the channel's units; channel 1's list carries the header "Unit".
class UnitSelector : public QComboBox {
    Q_OBJECT
public:
    UnitSelector(int channel, const QStringList& units, QWidget* parent = nullptr);

    // Shows a header line above the open list.
    void setListHeader(const QString& header);
    // The open list's header, empty when it has none.
    QString listHeader() const;
};

} // namespace vora
