#pragma once

#include <QColor>
#include <QWidget>

namespace vora {

// A page that paints its own background colour. Unlike a palette change, setting the colour
// touches no child widget, so it is cheap however many controls the page holds.
class BackdropWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    QColor backdrop() const { return backdrop_; }
    void setBackdrop(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor backdrop_; // invalid: the usual background
};

} // namespace vora
