/*
 * A pick-only combo box of the given units, starting at the first; for channel 1 its drop-down
 * becomes a one-column tree view headed "Unit".
 */
#include "channels/ui/UnitSelector.h"

#include "channels/ChannelUnits.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

namespace vora {

UnitSelector::UnitSelector(int channel, const QStringList& units, QWidget* parent)
    : QComboBox(parent) {
    setEditable(false);
    addItems(units);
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
    // The header is set only when the model is a QStandardItemModel, the kind QComboBox makes by
    // default.
    if (auto* items = qobject_cast<QStandardItemModel*>(model()))
        items->setHorizontalHeaderLabels({header});
}

QString UnitSelector::listHeader() const {
    const auto* list = qobject_cast<const QTreeView*>(view());
    // Without a tree view (setListHeader never called), or with its header hidden, there is
    // nothing to report.
    if (!list || list->isHeaderHidden())
        return {};
    return model()->headerData(0, Qt::Horizontal).toString();
}

} // namespace vora
