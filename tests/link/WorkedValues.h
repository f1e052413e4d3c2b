#pragma once

#include "link/FrameDecoder.h"

#include <QString>

namespace vora::test {

inline FrameWords withWord(int channel, quint16 word) {
    FrameWords words{};
    words[channelWordIndex(channel)] = word;
    return words;
}

inline QString withSeparator(const char* pointText, QChar separator) {
    return QString::fromLatin1(pointText).replace(u'.', separator);
}

// The acceptance table: channel, word, unit index, base value, display value, display text
// (written with a point), meter position. Values given with ten digits are compared to that
// precision, exact ones exactly.
struct WorkedValue {
    int channel;
    quint16 word;
    int unit;
    long double base;
    double baseTolerance;
    double display;
    double displayTolerance;
    const char* text;
    int position;
};

inline const WorkedValue kWorkedValues[] = {
    {1, 549, 1, 0.4785644531L, 1e-10, 15.79262638, 1e-8, "15.79", 16},
    {1, 550, 1, 0.443115234375L, 1e-15, 14.62280273, 1e-8, "14.62", 15},
    {1, 551, 1, 0.4680908203L, 1e-10, 15.44699764, 1e-8, "15.44", 15},
    {1, 1000, 0, 0.829833984375L, 1e-15, 42, 0, "42", 42},
    {1, 4095, 1, 3.3233642578125L, 1e-15, 109.6710205, 1e-7, "109.6", 110},
    {6, 0, 1, -1.6687451171L, 1e-10, -85.14006042, 1e-6, "-85.1", -85},
    {7, 300, 1, 0.0779541015L, 1e-10, 3.977249860, 1e-8, "3.977", 4},
    {7, 550, 1, 0.2431152343L, 1e-10, 12.40383815, 1e-7, "12.40", 12},
    {9, 1, 1, 0.0008348850L, 1e-10, 0.0008348850, 1e-10, "0.000", 0},
};

} // namespace vora::test
