#include "widgets/SteadyText.h"

#include "widgets/TextShape.h"

#include <QLabel>

namespace vora {

void SteadyText::set(const QString& text) {
    const bool held = label_.minimumSize() == label_.maximumSize();
    if (label_.text() == text && held)
        return;
    // A widget of fixed size tells its layout nothing when its content changes.
    label_.setText(text);
    if (label_.font() != measuredFont_ || measuredShape_.isNull()) {
        measuredFont_ = label_.font();
        digitsAlike_ = digitsEquallyWide(label_.fontMetrics());
        measuredShape_ = QString();
    }
    QString shape = textShape(text, digitsAlike_);
    if (held && !measuredShape_.isNull() && shape == measuredShape_)
        return;
    measuredShape_ = shape.isNull() ? QStringLiteral("") : std::move(shape);
    const QSize wanted = label_.sizeHint().expandedTo(label_.minimumSize());
    const QSize size = label_.maximumSize();
    if (!held || wanted.width() > size.width() || wanted.height() > size.height())
        label_.setFixedSize(wanted.expandedTo(label_.minimumSize()));
}

} // namespace vora
