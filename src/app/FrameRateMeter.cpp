#include "app/FrameRateMeter.h"

namespace vora {

void FrameRateMeter::addFrame(qint64 atMs) {
    if (firstMs_ < 0)
        firstMs_ = atMs;
    // A time before the last one (it cannot happen with a steady clock) counts as the last one.
    if (!frames_.empty() && atMs < frames_.back())
        atMs = frames_.back();
    frames_.push_back(atMs);
    dropOld(atMs);
}

void FrameRateMeter::dropOld(qint64 nowMs) {
    while (!frames_.empty() && frames_.front() <= nowMs - windowMs_)
        frames_.pop_front();
}

double FrameRateMeter::rate(qint64 nowMs) {
    dropOld(nowMs);
    if (frames_.empty())
        return 0.0;
    const qint64 sinceFirst = nowMs - firstMs_;
    if (sinceFirst >= windowMs_)
        return static_cast<double>(frames_.size()) * 1000.0 / static_cast<double>(windowMs_);
    // The window is not full yet: the intervals between the frames seen so far, over the time
    // since the first of them.
    if (frames_.size() < 2 || sinceFirst <= 0)
        return 0.0;
    return static_cast<double>(frames_.size() - 1) * 1000.0 / static_cast<double>(sinceFirst);
}

void FrameRateMeter::clear() {
    frames_.clear();
    firstMs_ = -1;
}

} // namespace vora
