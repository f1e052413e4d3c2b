/*
 * Turns the device's 18-byte frames into what the channels show. frameWords splits the bytes into
 * nine big-endian words, and channelBaseValue converts one channel's word to volts in long double.
 * channelDisplayValue narrows that value to float and applies the unit or shunt scaling, and
 * displayText and meterPosition derive the read-out text and the meter position. decodeChannel
 * runs these steps in that order for one channel, and frameBytes builds the bytes back from words.
 */
#include "link/FrameDecoder.h"

#include "channels/ChannelCount.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vora {

namespace {

// Conversion constants, all held in extended precision.
constexpr long double kCountsToVolts = 0.0008056640625L; // 3.3 V over 4096 counts
constexpr long double kDividerFactor = 1.03626943L;      // channels 4, 5, 8 and 9
constexpr long double kChannel6Offset = 1.705L;
constexpr long double kChannel7Offset = 0.2L;
constexpr long double kShuntDivisor = 0.0196L; // channels 6 and 7, and the Ampere unit
constexpr float kVoltageFactor = 33.0f;

constexpr int kBandThreshold = 550;
constexpr int kBandOffsetLow = 45;
constexpr int kBandOffsetHigh = 30;

// Indexed by channel minus one: channels 1 to 5 read words 0 to 4, channels 6 and 8 read word 7,
// and channels 7 and 9 read word 8, so words 5 and 6 feed no channel.
constexpr int kWordOfChannel[kChannelCount] = {0, 1, 2, 3, 4, 7, 8, 7, 8};

// Word plus band offset, times the count factor: the base of channels 1, 2, 3, 6 and 7.
long double offsetVolts(quint16 w) {
    // The sum is done in int, so word 65535 plus its offset cannot wrap; for example, word 100 is
    // below 550, so 45 is added and 145 × 0.0008056640625 gives 0.1168212890625.
    return static_cast<long double>(w + bandOffset(w)) * kCountsToVolts;
}

// Word times the count factor times the divider factor: channels 4, 5, 8 and 9.
long double dividedVolts(quint16 w) {
    long double v = static_cast<long double>(w) * kCountsToVolts;
    v = v * kDividerFactor;
    return v;
}

} // namespace

FrameWords frameWords(QByteArrayView frame) {
    FrameWords words{};
    // Only whole words within the first kFrameSize bytes are read: a shorter view leaves the
    // remaining words at 0, and an odd last byte is ignored.
    const qsizetype n = std::min<qsizetype>(frame.size(), kFrameSize) / 2;
    for (qsizetype i = 0; i < n; ++i) {
        const auto hi = static_cast<quint8>(frame[2 * i]);
        const auto lo = static_cast<quint8>(frame[2 * i + 1]);
        // Each byte is cast to unsigned first so a byte above 0x7F is not sign-extended; bytes
        // 0x01 and 0x2C give 300.
        words[i] = static_cast<quint16>(hi << 8 | lo);
    }
    return words;
}

QByteArray frameBytes(const FrameWords& words) {
    QByteArray bytes(kFrameSize, '\0');
    for (int i = 0; i < kFrameWordCount; ++i) {
        bytes[2 * i] = static_cast<char>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<char>(words[i] & 0xFF);
    }
    return bytes;
}

int bandOffset(quint16 word) {
    if (word < kBandThreshold)
        return kBandOffsetLow;
    if (word > kBandThreshold)
        return kBandOffsetHigh;
    return 0;
}

int channelWordIndex(int channel) {
    Q_ASSERT(channel >= 1 && channel <= kChannelCount);
    return kWordOfChannel[channel - 1];
}

long double channelBaseValue(int channel, const FrameWords& words) {
    const quint16 w = words[channelWordIndex(channel)];
    switch (channel) {
    case 1:
    case 2:
    case 3:
        return offsetVolts(w);
    case 6:
        // Both offset channels subtract after the band offset and count factor, so a small word
        // gives a negative base value.
        return offsetVolts(w) - kChannel6Offset;
    case 7:
        return offsetVolts(w) - kChannel7Offset;
    default: // 4, 5, 8, 9
        return dividedVolts(w);
    }
}

float ScaleToUnit(int unitIndex, float x) {
    switch (unitIndex) {
    case 0: {
        // The division is done in long double and then narrowed: 0.1 gives about 5.10, which
        // rounds to 5.
        const auto amperes = static_cast<float>(static_cast<long double>(x) / kShuntDivisor);
        // A whole number; adding +0 turns a rounded -0 into 0.
        return static_cast<float>(std::nearbyint(static_cast<long double>(amperes))) + 0.0f;
    }
    case 1:
        return static_cast<float>(static_cast<long double>(x) * kVoltageFactor);
    case 2:
        return 0.0f;
    default:
        return x;
    }
}

float channelDisplayValue(int channel, long double base, int unitIndex) {
    // The value is narrowed to float before any scaling, so every display value has float
    // precision; channels 5, 8 and 9 show this value unchanged.
    const auto single = static_cast<float>(base);
    if (usesUnit(channel))
        return ScaleToUnit(unitIndex, single);
    if (channel == 6 || channel == 7)
        return static_cast<float>(static_cast<long double>(single) / kShuntDivisor);
    return single;
}

QString generalFloatText(long double value, QChar decimalSeparator) {
    if (value == 0)
        return QStringLiteral("0");
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // 15 significant digits, correctly rounded: "d.dddddddddddddde±x".
    char sci[64];
    const long double magnitude = std::fabs(value);
    const auto narrow = static_cast<double>(magnitude);
    if (static_cast<long double>(narrow) == magnitude) { // always so for a float: the faster path
        const auto result =
            std::to_chars(sci, sci + sizeof sci - 1, narrow, std::chars_format::scientific, 14);
        *result.ptr = '\0';
    } else {
        std::snprintf(sci, sizeof sci, "%.14Le", magnitude);
    }
    // Both paths put the exponent after an 'e'; precision 14 gives one digit before the point and
    // 14 after it, so the loop collects at most 15 digits and skips the point.
    const char* e = std::strchr(sci, 'e');
    const int exponent = std::atoi(e + 1);
    char digits[16];
    int count = 0;
    for (const char* p = sci; p != e && count < 15; ++p) {
        if (*p >= '0' && *p <= '9')
            digits[count++] = *p;
    }
    // Trailing zeros are dropped, but at least one digit is kept: 1234.5 leaves the digits 12345
    // with exponent 3.
    while (count > 1 && digits[count - 1] == '0')
        --count;

    // Built in Latin-1 with '.' for the separator, which is put in at the end.
    char out[48];
    int n = 0;
    auto put = [&](char c) { out[n++] = c; };
    if (value < 0)
        put('-');
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const int intDigits = exponent + 1;
            // With digits 12345 and exponent 3, four integer places give 1234, then .5 follows;
            // integer places beyond the digits are filled with zeros, so 1.5e10 gives 15000000000.
            for (int i = 0; i < intDigits; ++i)
                put(i < count ? digits[i] : '0');
            if (count > intDigits) {
                put('.');
                for (int i = intDigits; i < count; ++i)
                    put(digits[i]);
            }
        } else {
            put('0');
            put('.');
            // A negative exponent e writes -e-1 zeros after "0.": 0.00012 has exponent -4, which
            // gives 0.000 and then 12.
            for (int i = 0; i < -exponent - 1; ++i)
                put('0');
            for (int i = 0; i < count; ++i)
                put(digits[i]);
        }
    } else {
        // The scientific form has no plus sign and no leading zeros in the exponent: 1.5e-5 gives
        // 1.5E-5.
        put(digits[0]);
        if (count > 1) {
            put('.');
            for (int i = 1; i < count; ++i)
                put(digits[i]);
        }
        put('E');
        if (exponent < 0)
            put('-');
        const auto result = std::to_chars(out + n, out + sizeof out, std::abs(exponent));
        n = static_cast<int>(result.ptr - out);
    }
    QString text = QString::fromLatin1(out, n);
    if (decimalSeparator != u'.') {
        const qsizetype at = text.indexOf(u'.');
        if (at >= 0)
            text[at] = decimalSeparator;
    }
    return text;
}

QString displayText(float value, QChar decimalSeparator) {
    // The cut counts the sign and the separator: 1234.5 shows as "1234." and -0.1168212890625 as
    // "-0.11".
    return generalFloatText(value, decimalSeparator).left(5);
}

int meterPosition(float value) {
    // The value is rounded in long double and clamped before the conversion, so values beyond the
    // int range take the int limits instead of overflowing, and NaN gives 0.
    const long double r = std::nearbyint(static_cast<long double>(value));
    if (std::isnan(r))
        return 0;
    return static_cast<int>(std::clamp<long double>(r, INT_MIN, INT_MAX));
}

ChannelReading decodeChannel(int channel, const FrameWords& words, int unitIndex, QChar decimalSeparator) {
    ChannelReading r;
    r.base = channelBaseValue(channel, words);
    r.display = channelDisplayValue(channel, r.base, unitIndex);
    r.text = displayText(r.display, decimalSeparator);
    r.position = meterPosition(r.display);
    return r;
}

} // namespace vora
