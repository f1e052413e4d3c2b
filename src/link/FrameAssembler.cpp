#include "link/FrameAssembler.h"

namespace vora {

void FrameAssembler::append(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    // Drop the taken bytes before growing, so the buffer never holds more than one partial
    // frame plus the latest read.
    if (start_ > 0) {
        buffer_.remove(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<FrameWords> FrameAssembler::next() {
    if (pending() < kFrameSize)
        return std::nullopt;
    const FrameWords words = frameWords(QByteArrayView(buffer_).sliced(start_, kFrameSize));
    start_ += kFrameSize;
    if (start_ == buffer_.size()) {
        buffer_.truncate(0); // keeps the allocation for the next read
        start_ = 0;
    }
    return words;
}

void FrameAssembler::clear() {
    buffer_.clear();
    start_ = 0;
}

} // namespace vora
