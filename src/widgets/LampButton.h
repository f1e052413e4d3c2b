#pragma once

#include "widgets/Led.h"

namespace vora {

// A signal lamp that is also a button: a click, or Space or Enter while it has the focus, emits
// clicked(). It takes the focus by Tab and by click, shows a ring while it has it, and tells
// assistive tools it is a button with a press action (its name and description are the widget's
// accessibleName and accessibleDescription).
class LampButton : public Led {
    Q_OBJECT
public:
    explicit LampButton(QWidget* parent = nullptr, QColor onColor = QColor(0, 255, 0),
                        QColor offColor = QColor(128, 0, 0));

public slots:
    // Acts as a click does.
    void click();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool pressed_ = false;
};

} // namespace vora
