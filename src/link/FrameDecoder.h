#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QtGlobal>

#include <array>

namespace vora {

// One measurement frame from the device: nine unsigned 16-bit words, each sent high byte first.
constexpr int kFrameSize = 18;
constexpr int kFrameWordCount = 9;
using FrameWords = std::array<quint16, kFrameWordCount>;

// Splits exactly kFrameSize bytes into the nine words.
FrameWords frameWords(QByteArrayView frame);
// The inverse, for simulators and tests.
QByteArray frameBytes(const FrameWords& words);

// The device's band offset added to a raw word: 45 below 550, 30 above, 0 at exactly 550.
int bandOffset(quint16 word);

// The frame word channel N (1 to 9) reads: channels 6 and 8 share word 7, 7 and 9 share word 8.
int channelWordIndex(int channel);

// Channel N's value before display conversion, computed in extended precision.
long double channelBaseValue(int channel, const FrameWords& words);

// Unit conversion of channels 1 to 4: 0 Ampere, 1 Voltage, 2 Temperature (always 0). Any
// other index (a selector with nothing chosen) passes the value through.
float ScaleToUnit(int unitIndex, float x);

// True for the channels whose display goes through ScaleToUnit.
constexpr bool usesUnit(int channel) {
    return channel >= 1 && channel <= 4;
}

// The value shown for a channel with the given base value; unitIndex matters for channels 1-4.
float channelDisplayValue(int channel, long double base, int unitIndex);

// General number format with 15 significant digits in its shortest form (fixed notation for
// magnitudes from 0.0001 with at most 15 integer digits, otherwise scientific with 'E'),
// using the given decimal separator.
QString generalFloatText(long double value, QChar decimalSeparator);

// The read-out text: the first five characters of the general format of the value.
QString displayText(float value, QChar decimalSeparator);

// Meter position: the display value rounded to the nearest integer, ties to even (the default
// rounding mode, which the program never changes).
int meterPosition(float value);

// Everything one channel shows for one frame.
struct ChannelReading {
    long double base = 0;
    float display = 0;
    QString text;
    int position = 0;
};

ChannelReading decodeChannel(int channel, const FrameWords& words, int unitIndex, QChar decimalSeparator);

} // namespace vora
