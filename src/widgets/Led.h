#pragma once

#include <QWidget>

namespace vora {

// A round signal lamp: lit in its "on" colour, dark in its "off" colour.
class Led : public QWidget {
    Q_OBJECT
public:
    explicit Led(QWidget* parent = nullptr, QColor onColor = QColor(0, 255, 0),
                 QColor offColor = QColor(128, 0, 0));

    bool isLit() const { return lit_; }
    void setLit(bool lit);

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor on_;
    QColor off_;
    bool lit_ = false;
};

} // namespace vora
