#pragma once

#include <QtGlobal>

#include <deque>

namespace vora {

// Frames per second over a sliding window of steady-clock times (milliseconds). Before the
// window has filled, the rate is taken over the time since the first frame, so it is right
// from the second frame on; with no frame inside the window it is zero.
class FrameRateMeter {
public:
    explicit FrameRateMeter(qint64 windowMs = 3000)
        : windowMs_(windowMs > 0 ? windowMs : 1) {}

    void addFrame(qint64 atMs);
    double rate(qint64 nowMs);
    // Forgets every frame, as when a connection ends.
    void clear();

private:
    void dropOld(qint64 nowMs);

    qint64 windowMs_;
    std::deque<qint64> frames_;
    qint64 firstMs_ = -1; // the first frame since the last clear
};

} // namespace vora
