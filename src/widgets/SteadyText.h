#pragma once

#include "widgets/TextShape.h"

#include <QString>

class QLabel;

namespace vora {

// Sets the text of a label whose text changes often (a clock, a date): the label keeps its size
// while the new text fits, so a change repaints the label alone instead of laying out the page
// around it (and repainting that) each time. A text that needs more room grows the label once.
// The label's size is held fixed from the first text on, and the label is measured again only
// when its text takes a new shape (MeasuredShape): a clock ticking within its room lays no text out.
class SteadyText {
public:
    explicit SteadyText(QLabel& label)
        : label_(label) {}
    void set(const QString& text);

private:
    QLabel& label_;
    MeasuredShape measured_;
};

} // namespace vora
