#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

#include <vector>

namespace vora {

// A captioned group of radio items laid out in columns; at most one item is selected, and at
// start none is. `clicked` follows the user's choice of an item.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent = nullptr);

    int itemIndex() const; // -1 when nothing is selected
    void setItemIndex(int index);
    int count() const { return static_cast<int>(buttons_.size()); }
    // The item's full text; the button shows it elided beyond kItemChars average characters.
    QString item(int index) const;
    void setItem(int index, const QString& text);

    static constexpr int kItemChars = 16;

signals:
    void clicked();

private:
    QButtonGroup group_;
    std::vector<QRadioButton*> buttons_;
    std::vector<QString> texts_;
};

} // namespace vora
