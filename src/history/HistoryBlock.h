#pragma once

#include "history/HistoryTypes.h"

#include <QByteArray>

#include <array>
#include <cstdint>

namespace vora {

// The samples of one channel in one UTC minute: a presence mask of 60 bits and the present
// values packed in order as little-endian float32, so a full minute takes 240 bytes of values.
struct HistoryBlock {
    qint64 minute = 0; // UTC minutes since the epoch
    int channel = 1;
    int utcOffset = 0;
    std::uint64_t present = 0;
    std::array<float, 60> values{};

    void set(int slot, float value) {
        present |= std::uint64_t{1} << slot;
        values[slot] = value;
    }
    bool has(int slot) const { return (present >> slot) & 1u; }
    int count() const;
    // Keeps this block's samples where both hold one (filling only the empty slots).
    void fillFrom(const HistoryBlock& other);

    QByteArray packedValues() const;
    // False when the packed bytes do not match the mask (the block is then left empty).
    bool unpack(std::uint64_t mask, const QByteArray& packed);

    SummaryPoint summary() const;
    // The slots without a sample: 0 for a full minute, which SQLite stores in no bytes at all.
    std::uint64_t missing() const;
    static std::uint64_t presentFrom(std::uint64_t missing) {
        return ~missing & ((std::uint64_t{1} << 60) - 1);
    }
};

// Row keys: time (minute or hour) * 16 + channel, growing with time.
inline qint64 historyKey(qint64 time, int channel) {
    return time * 16 + channel;
}
inline qint64 keyTime(qint64 key) {
    return key >> 4;
}
inline int keyChannel(qint64 key) {
    return static_cast<int>(key & 15);
}

// A minute's minimum, maximum and mean as three little-endian float32 (the samples are float32).
QByteArray packSummary(const SummaryPoint& s);
void unpackSummary(const QByteArray& bytes, SummaryPoint& s);

} // namespace vora
