#pragma once

#include <QString>

class QFontMetrics;

namespace vora {

// Whether the font draws every digit equally wide (most fonts do, for tables of numbers).
bool digitsEquallyWide(const QFontMetrics& metrics);

// The text with every digit made '0' when the digits are equally wide: two texts of one shape
// take the same room, so a label measured for one needs no measuring for the other.
QString textShape(const QString& text, bool digitsAlike);

} // namespace vora
