#include "widgets/SteadyScrollBar.h"

#include <QAbstractItemView>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionSlider>

namespace vora {

SteadyScrollBar::SteadyScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

void SteadyScrollBar::install(QAbstractItemView& view) {
    auto* vertical = new SteadyScrollBar(Qt::Vertical, &view);
    auto* horizontal = new SteadyScrollBar(Qt::Horizontal, &view);
    view.setVerticalScrollBar(vertical);
    view.setHorizontalScrollBar(horizontal);
    // The scroll area wires a new bar to scrolling only; the item view's own reactions (fetching
    // more rows at the end, hover after a scroll) were wired to the bars it was built with, and
    // are protected, hence reached by name.
    QObject::connect(vertical, SIGNAL(valueChanged(int)), &view, SLOT(verticalScrollbarValueChanged(int)));
    QObject::connect(vertical, SIGNAL(actionTriggered(int)), &view, SLOT(verticalScrollbarAction(int)));
    QObject::connect(horizontal, SIGNAL(valueChanged(int)), &view,
                     SLOT(horizontalScrollbarValueChanged(int)));
    QObject::connect(horizontal, SIGNAL(actionTriggered(int)), &view, SLOT(horizontalScrollbarAction(int)));
}

SteadyScrollBar::Look SteadyScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() <= minimum(), value() >= maximum()};
}

void SteadyScrollBar::sliderChange(SliderChange change) {
    // Range and value usually change one after the other (a view grows its range, then follows
    // to the new end); whether the bar looks different is decided once both are set. Other
    // changes (orientation, steps), and every change of a bar the style shows only while it
    // moves, go the usual way.
    const bool drawnChange = change == SliderRangeChange || change == SliderValueChange;
    if (!drawnChange || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (checkPending_)
        return;
    checkPending_ = true;
    QMetaObject::invokeMethod(this, &SteadyScrollBar::repaintIfChanged, Qt::QueuedConnection);
}

void SteadyScrollBar::repaintIfChanged() {
    checkPending_ = false;
    const QRegion changed = changedArea(look());
    if (!changed.isEmpty())
        update(changed);
}

QRegion SteadyScrollBar::changedArea(const Look& now) const {
    if (!paintedOnce_ || now.atMinimum != painted_.atMinimum || now.atMaximum != painted_.atMaximum)
        return rect();
    if (now == painted_)
        return {};
    // Only the handle moved (a pixel every few seconds in a growing log): where it was and where
    // it is now. A whole tall bar is filled with gradients line by line, which Qt's raster
    // engine hands to its helper threads in parts, and the widgets behind it are painted too.
    constexpr int kEdge = 2; // what a style draws around the handle (outline, shadow)
    return (painted_.handle | now.handle).adjusted(-kEdge, -kEdge, kEdge, kEdge);
}

void SteadyScrollBar::paintEvent(QPaintEvent* event) {
    const Look now = look();
    // A paint for another reason (exposure, hover) may come before the check of a change and
    // leave out part of what the change needs.
    const QRegion missed = changedArea(now) - event->region();
    if (!missed.isEmpty())
        update(missed);
    painted_ = now;
    paintedOnce_ = true;
    QScrollBar::paintEvent(event);
}

} // namespace vora
