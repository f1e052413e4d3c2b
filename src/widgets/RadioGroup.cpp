/*
 * Builds one radio button per item in a column-major grid, with each button's group id equal to
 * its index. buttons_ and texts_ run parallel, and texts_ keeps the full text behind any elided
 * label. The group's idClicked, which comes from user clicks and not from setChecked, is passed on
 * as clicked.
 */
#include "widgets/RadioGroup.h"

#include <QGridLayout>

namespace vora {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(caption, parent) {
    auto* layout = new QGridLayout(this);
    // Rows are rounded up. Example: 7 items in 3 columns gives 3 rows, so item 4 lands in row 1,
    // column 1.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("Item%1").arg(i));
        group_.addButton(button, i);
        buttons_.push_back(button);
        texts_.push_back(items[i]);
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
            // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted
            // just for this step.
            group_.setExclusive(false);
            checked->setChecked(false);
            group_.setExclusive(true);
        }
        return;
    }
    buttons_[index]->setChecked(true);
}

QString RadioGroup::item(int index) const {
    // Out-of-range indexes give an empty string.
    return index >= 0 && index < count() ? texts_[index] : QString();
}

void RadioGroup::setItem(int index, const QString& text) {
    if (index < 0 || index >= count())
        return;
    // A long item is elided, so the group keeps its width; the tooltip shows it in full.
    QRadioButton* button = buttons_[index];
    const QFontMetrics fm = button->fontMetrics();
    const QString shown = fm.elidedText(text, Qt::ElideRight, fm.averageCharWidth() * kItemChars);
    texts_[index] = text;
    button->setText(shown);
    // The tooltip is cleared when the text fits whole.
    button->setToolTip(shown == text ? QString() : text);
}

} // namespace vora
