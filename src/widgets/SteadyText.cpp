#include "widgets/SteadyText.h"

#include <QLabel>

namespace vora {

void SteadyText::set(const QString& text) {
    const bool held = label_.minimumSize() == label_.maximumSize();
    if (label_.text() == text && held)
        return;
    // A widget of fixed size tells its layout nothing when its content changes.
    label_.setText(text);
    const bool newShape = measured_.needsMeasuring(text, label_.font());
    if (held && !newShape)
        return;
    const QSize wanted = label_.sizeHint().expandedTo(label_.minimumSize());
    const QSize size = label_.maximumSize();
    if (!held || wanted.width() > size.width() || wanted.height() > size.height())
        label_.setFixedSize(wanted.expandedTo(label_.minimumSize()));
}

} // namespace vora
