#pragma once

#include <QString>

class QLabel;

namespace vora {

// Sets the text of a label whose text changes often (a clock, a date): the label keeps its size
// while the new text fits, so a change repaints the label alone instead of laying out the page
// around it (and repainting that) each time. A text that needs more room grows the label once.
// The label's size is held fixed from the first call on.
void setSteadyText(QLabel& label, const QString& text);

} // namespace vora
