#pragma once

#include "link/FrameDecoder.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vora {

// Cuts the byte stream of a connection into whole measurement frames: bytes are buffered, each
// complete frame comes out once and in order, a partial frame waits for the rest.
class FrameAssembler {
public:
    void append(QByteArrayView bytes);
    // The next complete frame, or nothing while fewer than kFrameSize bytes wait.
    std::optional<FrameWords> next();
    // Bytes waiting for the rest of their frame (after every complete frame was taken).
    qsizetype pending() const { return buffer_.size() - start_; }
    // Drops everything buffered; used when a connection starts or ends.
    void clear();

private:
    QByteArray buffer_;
    qsizetype start_ = 0; // first byte not yet taken
};

} // namespace vora
