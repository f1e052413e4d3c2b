/*
 * Parses signed decimal text into an int by hand, with no whitespace, no prefix and no overflow.
 * strictToInt raises VoraError where tryStrictToInt returns false.
 */
#include "platform/StrictInt.h"

#include "platform/VoraError.h"

#include <limits>

namespace vora {

bool tryStrictToInt(QStringView text, int& value) {
    qsizetype i = 0;
    bool negative = false;
    // A leading '+' is accepted as well as '-'.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return false;
    long long magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        magnitude = magnitude * 10 + (c - u'0');
        // The bound is INT_MAX + 1 so "-2147483648" can pass; the check inside the loop also stops
        // long digit strings before long long could overflow.
        if (magnitude > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    // The one magnitude that passes the loop but not this check is 2147483648 without a minus
    // sign, which is rejected here.
    if (signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

int strictToInt(const QString& text) {
    int value = 0;
    if (!tryStrictToInt(text, value))
        throw VoraError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace vora
