#include "widgets/RadioGroup.h"

#include <QGridLayout>

namespace vora {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QGridLayout(this);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        group_.addButton(button, i);
        buttons_.push_back(button);
        layout->addWidget(button, i % rows, i / rows);
    }
    connect(&group_, &QButtonGroup::idClicked, this, [this](int) { emit clicked(); });
}

int RadioGroup::itemIndex() const {
    return group_.checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (index < 0 || index >= count()) {
        if (auto* checked = group_.checkedButton()) {
            group_.setExclusive(false);
            checked->setChecked(false);
            group_.setExclusive(true);
        }
        return;
    }
    buttons_[index]->setChecked(true);
}

QString RadioGroup::item(int index) const {
    return index >= 0 && index < count() ? buttons_[index]->text() : QString();
}

void RadioGroup::setItem(int index, const QString& text) {
    if (index >= 0 && index < count())
        buttons_[index]->setText(text);
}

} // namespace vora
