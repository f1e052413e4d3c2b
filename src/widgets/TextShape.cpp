/*
 * Decides whether a label's text must be measured again: it reduces the text to a shape and
 * compares that with the last shape it saw in the same font.
 */
#include "widgets/TextShape.h"

#include <QFontMetrics>

namespace vora {

namespace {

bool digitsEquallyWide(const QFontMetrics& metrics) {
    const int zero = metrics.horizontalAdvance(QChar(u'0'));
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) != zero)
            return false;
    return true;
}

QString textShape(const QString& text, bool digitsAlike) {
    if (!digitsAlike)
        return text;
    QString shape = text;
    for (QChar& c : shape)
        if (c >= u'1' && c <= u'9')
            c = u'0';
    return shape;
}

} // namespace

bool MeasuredShape::needsMeasuring(const QString& text, const QFont& font) {
    if (!shape_ || font != font_) {
        font_ = font;
        digitsAlike_ = digitsEquallyWide(QFontMetrics(font));
        shape_.reset();
    }
    // With equally wide digits, "12:47" and "09:58" both become "00:00", so the second text needs
    // no measuring.
    QString shape = textShape(text, digitsAlike_);
    if (shape_ && *shape_ == shape)
        return false;
    shape_ = std::move(shape);
    return true;
}

} // namespace vora
