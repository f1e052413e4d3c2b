/*
 * A pick-only combo box of units for each channel. unitsOf gives every channel Ampere, Voltage and
 * Temperature, and channel 9 nine more, and the list opens on the first unit. Only channel 1 gets
 * a header: its drop-down list is swapped for a one-column tree view titled "Unit", and listHeader
 * reads that title back.
 */
#include "widgets/UnitSelector.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

namespace vora {

UnitSelector::UnitSelector(int channel, QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);
    addItems(unitsOf(channel));
    setCurrentIndex(0);
    if (channel == 1)
        setListHeader(QStringLiteral("Unit"));
}

void UnitSelector::setListHeader(const QString& header) {
    // The open list becomes a one-column list with a header above the items.
    auto* list = new QTreeView(this);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->header()->setStretchLastSection(true);
    setView(list);
    // QComboBox's own model is a QStandardItemModel, so the header label is set unless model() has
    // been replaced.
    if (auto* items = qobject_cast<QStandardItemModel*>(model()))
        items->setHorizontalHeaderLabels({header});
}

QString UnitSelector::listHeader() const {
    const auto* list = qobject_cast<const QTreeView*>(view());
    // Returns an empty string when the list is not a tree view or hides its header, as it is for
    // every channel but 1.
    if (!list || list->isHeaderHidden())
        return {};
    return model()->headerData(0, Qt::Horizontal).toString();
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
