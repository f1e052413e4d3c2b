#include "widgets/SteadyText.h"

#include <QLabel>

namespace vora {

void setSteadyText(QLabel& label, const QString& text) {
    if (label.text() == text && label.minimumSize() == label.maximumSize())
        return;
    // A widget of fixed size tells its layout nothing when its content changes.
    label.setText(text);
    const QSize wanted = label.sizeHint().expandedTo(label.minimumSize());
    const QSize held = label.maximumSize();
    if (label.minimumSize() != held || wanted.width() > held.width() || wanted.height() > held.height())
        label.setFixedSize(wanted.expandedTo(label.minimumSize()));
}

} // namespace vora
