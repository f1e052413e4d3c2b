/*
 * Turns a Led into a button that takes the focus. A left press then release inside the widget, or
 * Space, Return, Enter or Select without auto-repeat, all end in click(), which emits clicked().
 * pressed_ is the only state that links a press to its release, and losing the focus clears it.
 * Assistive tools reach the lamp through an accessibility factory that the first constructor
 * installs once; the interface it returns offers a press action that also calls click().
 */
#include "widgets/LampButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace vora {

namespace {

// What assistive tools see: a button whose press action clicks the lamp.
class LampAccessible : public QAccessibleWidget {
public:
    explicit LampAccessible(LampButton* lamp)
        : QAccessibleWidget(lamp, QAccessible::Button) {}

    QStringList actionNames() const override {
        // The press action comes first, ahead of whatever actions the base widget interface lists.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            static_cast<LampButton*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// Any object that is not a LampButton gets null, which leaves it to the other factories and the
// default handling.
QAccessibleInterface* lampAccessible(const QString&, QObject* object) {
    if (auto* lamp = qobject_cast<LampButton*>(object))
        return new LampAccessible(lamp);
    return nullptr;
}

} // namespace

LampButton::LampButton(QWidget* parent, QColor onColor, QColor offColor)
    : Led(parent, onColor, offColor) {
    // A function-local static makes the install run once per process, however many lamps are
    // built; the comma expression only gives the static a bool to initialise with.
    static const bool factoryInstalled = (QAccessible::installFactory(lampAccessible), true);
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void LampButton::click() {
    emit clicked();
}

void LampButton::paintEvent(QPaintEvent* event) {
    Led::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    // A one-pixel dotted ring in the palette's highlight colour, drawn over the lamp that Led
    // painted.
    QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
    p.setPen(pen);
    // Shrinking the rect by one pixel at the right and bottom keeps those outline edges inside the
    // widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void LampButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return Led::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void LampButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return Led::mouseReleaseEvent(event);
    // Reads and clears the flag in one step, so a release with no matching press in this widget
    // does nothing, and the next release starts clean.
    const bool wasPressed = std::exchange(pressed_, false);
    event->accept();
    // Like a button: released outside, nothing happens.
    if (wasPressed && rect().contains(event->position().toPoint()))
        click();
}

void LampButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        event->accept();
        // An auto-repeated key is still accepted but does not click again, so holding Space gives
        // exactly one click.
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        Led::keyPressEvent(event);
    }
}

void LampButton::focusInEvent(QFocusEvent* event) {
    Led::focusInEvent(event);
    // Repaints so that the focus ring appears.
    update();
}

void LampButton::focusOutEvent(QFocusEvent* event) {
    // A press followed by a loss of focus must not click on the later release.
    pressed_ = false;
    Led::focusOutEvent(event);
    // Repaints so that the focus ring disappears.
    update();
}

} // namespace vora
