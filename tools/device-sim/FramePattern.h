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
    enum class Kind { Constant, Ramp, Sine, File };

    static FramePattern constant(const Words& words);
    // Each word climbs by `step` per frame through the 12-bit range, each from its own start.
    static FramePattern ramp(int step = 16);
    // A slow sine on each word around mid-scale, the words a ninth of a period apart.
    static FramePattern sine(int intervalMs, double periodSeconds = 60.0);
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

// Parses "w0,w1,...,w8" (commas or spaces): nine words, or one word for all nine.
bool parseWords(const QString& text, Words& words, QString& error);

} // namespace sim
