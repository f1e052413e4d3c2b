/*
 * Keeps one channel's minute of per-second samples, with bit s of present marking values[s] as
 * held. packedValues and unpack convert the present values to and from bytes in slot order, beside
 * the mask that missing gives. summary reduces a block to min, max and mean, which packSummary and
 * unpackSummary encode in 12 bytes.
 */
#include "history/HistoryBlock.h"

#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace vora {

namespace {
// The low 60 bits, one per second slot, used to strip higher bits from masks.
constexpr std::uint64_t kAllSlots = (std::uint64_t{1} << 60) - 1;
}

int HistoryBlock::count() const {
    return std::popcount(present & kAllSlots);
}

void HistoryBlock::fillFrom(const HistoryBlock& other) {
    for (int slot = 0; slot < 60; ++slot)
        if (other.has(slot) && !has(slot))
            set(slot, other.values[slot]);
}

QByteArray HistoryBlock::packedValues() const {
    QByteArray out;
    out.reserve(count() * 4);
    for (int slot = 0; slot < 60; ++slot) {
        if (!has(slot))
            continue;
        char bytes[4];
        // The float's bit pattern is written little-endian, so with slots 0 and 5 present the
        // result is 8 bytes: slot 0's value, then slot 5's.
        qToLittleEndian(std::bit_cast<std::uint32_t>(values[slot]), bytes);
        out.append(bytes, 4);
    }
    return out;
}

bool HistoryBlock::unpack(std::uint64_t mask, const QByteArray& packed) {
    present = 0;
    values.fill(0.0f);
    mask &= kAllSlots;
    // For example, a mask with bits 0 and 2 set needs exactly 8 bytes; any other size is refused.
    if (packed.size() != std::popcount(mask) * 4)
        return false;
    const char* p = packed.constData();
    for (int slot = 0; slot < 60; ++slot) {
        if (!((mask >> slot) & 1u))
            continue;
        set(slot, std::bit_cast<float>(qFromLittleEndian<std::uint32_t>(p)));
        p += 4;
    }
    return true;
}

std::uint64_t HistoryBlock::missing() const {
    return ~present & kAllSlots;
}

QByteArray packSummary(const SummaryPoint& s) {
    QByteArray out(12, Qt::Uninitialized);
    // Narrowed to float; second and count are not stored.
    const float v[3] = {static_cast<float>(s.min), static_cast<float>(s.max), static_cast<float>(s.mean)};
    for (int i = 0; i < 3; ++i)
        qToLittleEndian(std::bit_cast<std::uint32_t>(v[i]), out.data() + 4 * i);
    return out;
}

void unpackSummary(const QByteArray& bytes, SummaryPoint& s) {
    // A blob of any other size leaves s unchanged.
    if (bytes.size() != 12)
        return;
    double* fields[3] = {&s.min, &s.max, &s.mean};
    for (int i = 0; i < 3; ++i)
        *fields[i] = std::bit_cast<float>(qFromLittleEndian<std::uint32_t>(bytes.constData() + 4 * i));
}

SummaryPoint HistoryBlock::summary() const {
    SummaryPoint s;
    s.second = minute * 60;
    double sum = 0;
    s.min = std::numeric_limits<double>::infinity();
    s.max = -std::numeric_limits<double>::infinity();
    for (int slot = 0; slot < 60; ++slot) {
        if (!has(slot))
            continue;
        const double v = values[slot];
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        sum += v;
        ++s.count;
    }
    // Samples 1, 2 and 6 give min 1, max 6 and mean 3; a block without samples gives 0 for all
    // three.
    if (s.count == 0)
        s.min = s.max = 0;
    s.mean = s.count ? sum / s.count : 0;
    return s;
}

} // namespace vora
