#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace vora {

// Remembers the shape of the text a label was last measured for: its text with every digit made
// '0' when the font draws the digits equally wide (most fonts do). A text of the same shape in
// the same font takes the same room, so a label whose number ticks on needs no measuring.
class MeasuredShape {
public:
    // Whether `text` in `font` must be measured; takes note of it as measured when it must.
    bool needsMeasuring(const QString& text, const QFont& font);
    // The next text is measured whatever its shape.
    void forget() { shape_.reset(); }

private:
    QFont font_;
    bool digitsAlike_ = false;
    std::optional<QString> shape_;
};

} // namespace vora
