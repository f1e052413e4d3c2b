#pragma once

#include "link/FrameDecoder.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

namespace sim {

constexpr int kFrameSize = vora::kFrameSize;
constexpr int kWordCount = vora::kFrameWordCount;
using Words = vora::FrameWords;

// What the simulated device measures, frame after frame.
class FramePattern {
public:
    enum class Kind { Constant, Ramp, Sine, File, SolarDay };

    static FramePattern constant(const Words& words);
    // Each word climbs by `step` per frame through the 12-bit range, each from its own start.
    static FramePattern ramp(int step = 16);
    // A slow sine on each word around mid-scale, the words a ninth of a period apart.
    static FramePattern sine(int intervalMs, double periodSeconds = 60.0);
    // A sunny day from midnight, one frame per interval of simulated time: see SolarDay below.
    static FramePattern solarDay(int intervalMs);
    // Frames from a file, repeated: text lines of nine words (blank lines and '#' comments
    // skipped), or else raw frames of 18 bytes each. Returns false with a reason when unusable.
    static bool fromFile(const QString& path, FramePattern& pattern, QString& error);

    Kind kind() const { return kind_; }
    // Frame number n (0 for the first sent to a client).
    QByteArray frame(quint64 n) const;
    Words words(quint64 n) const;

private:
    Kind kind_ = Kind::Constant;
    std::vector<Words> frames_; // constant: one; file: all
    int step_ = 16;
    int intervalMs_ = 500;
    double periodSeconds_ = 60.0;
};

// The solar-day pattern: channel 1 (unit Voltage) a battery voltage, channel 4 (unit Ampere) the
// panels' current, both following the sun between 06:00 and 20:00 of each simulated day:
//   x = pi * (t - 06:00) / 14 h,  I = 100 A * sin x,  V = 48 V + 8 V * sin x;  at night 0 A, 48 V.
// Words 5 and 6 (counted from 0, read by no channel) carry the frame's simulated time of day: the
// minute of the day and the millisecond within the minute.
namespace SolarDay {
constexpr int kVoltageChannel = 1; // display in Voltage (unit index 1)
constexpr int kCurrentChannel = 4; // display in Ampere (unit index 0): whole amperes
constexpr double kSunriseSeconds = 6 * 3600.0;
constexpr double kDaylightSeconds = 14 * 3600.0;
constexpr double kPeakAmperes = 100;
constexpr double kNightVolts = 48;
constexpr double kSunVolts = 8;
constexpr qint64 kDayMs = 86'400'000;
constexpr int kMinuteWord = 5;
constexpr int kMillisecondWord = 6;

double amperes(double secondOfDay);
double volts(double secondOfDay);
// The exact integrals of V x I and of I over one day, in Wh and Ah (closed form).
double dayWattHours();
double dayAmpereHours();
// The simulated time of day of frame n, in milliseconds since midnight.
qint64 timeOfDayMs(quint64 n, int intervalMs);
// The words of frame n.
Words words(quint64 n, int intervalMs);
} // namespace SolarDay

// Parses "w0,w1,...,w8" (commas or spaces): nine words, or one word for all nine.
bool parseWords(const QString& text, Words& words, QString& error);

} // namespace sim
