/*
 * Packs each cell's text into a 32-bit code. Bit 31 marks a numeral, whose bits 20 to 30 hold a
 * pattern index and bits 0 to 19 its digits. Any other code is a 1-based slot in a
 * reference-counted table of kept texts, and 0 is empty. set() acquires the new code before
 * releasing the old one. release() frees a kept text with its last cell and puts its slot on free_
 * for reuse. text() and view() rebuild numerals by filling the pattern's zeros. Patterns are only
 * ever added, up to kMaxPatterns, never removed.
 */
#include "recording/CellText.h"

#include <algorithm>

namespace vora {

// Each UTF-16 unit is xored in whole before the multiply. Where size_t is narrower, the 64-bit
// result is truncated.
size_t CellTexts::Hash::operator()(const QString& text) const noexcept {
    std::uint64_t hash = 14695981039346656037ull;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash);
}

// "-12,50 V" gives the pattern "-00,00 V" and the digits 1250, built left to right. "007" gives
// "000" and 7: the pattern keeps the leading zeros. Six digits at most keep the value at 999,999
// or below, under 2^20. A text without digits, such as "Date", is a numeral with digits 0.
bool CellTexts::patternOf(const QString& text, std::uint32_t& digits) const {
    const qsizetype size = text.size();
    if (size > kMaxPatternSize)
        return false;
    patternScratch_.resize(size);
    QChar* out = patternScratch_.data();
    const QChar* in = text.constData();
    int count = 0;
    digits = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i].unicode();
        if (c >= u'0' && c <= u'9') {
            if (++count > kMaxDigits)
                return false;
            digits = digits * 10 + (c - u'0');
            out[i] = u'0';
        } else {
            out[i] = in[i];
        }
    }
    return true;
}

// When the pattern table was full at acquire(), a numeral-shaped text went to the kept texts
// instead. So an unknown pattern still falls through to the text table.
std::uint32_t CellTexts::lookup(const QString& text) const {
    if (text.isEmpty())
        return 0;
    std::uint32_t digits = 0;
    if (patternOf(text, digits)) {
        const auto it = patternIds_.find(patternScratch_);
        if (it != patternIds_.end())
            return kNumeralBit | (it->second << kDigitBits) | digits;
    }
    const auto kept = textIds_.find(text);
    return kept == textIds_.end() ? 0 : kept->second + 1;
}

std::uint32_t CellTexts::acquire(const QString& text) {
    std::uint32_t digits = 0;
    if (patternOf(text, digits)) {
        auto it = patternIds_.find(patternScratch_);
        // When kMaxPatterns is reached, the text is kept as an ordinary text instead of failing.
        if (it == patternIds_.end() && patterns_.size() < kMaxPatterns) {
            // A copy of its own, so that the scratch is never shared and stays reusable.
            const QString pattern(patternScratch_.constData(), patternScratch_.size());
            const int digitCount = static_cast<int>(pattern.count(u'0'));
            it = patternIds_.emplace(pattern, static_cast<std::uint32_t>(patterns_.size())).first;
            patterns_.push_back({pattern, digitCount});
        }
        if (it != patternIds_.end())
            return kNumeralBit | (it->second << kDigitBits) | digits;
    }
    if (const auto kept = textIds_.find(text); kept != textIds_.end()) {
        ++texts_[kept->second].cells;
        return kept->second + 1;
    }
    // A freed slot is reused before texts_ grows, so the code of a live text never changes.
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        texts_[slot] = {text, 1};
    } else {
        slot = static_cast<std::uint32_t>(texts_.size());
        texts_.push_back({text, 1});
    }
    textIds_.emplace(text, slot);
    return slot + 1;
}

int CellTexts::writeNumeral(std::uint32_t code, QChar* out) const {
    const Pattern& pattern = patterns_[(code & ~kNumeralBit) >> kDigitBits];
    std::uint32_t digits = code & ((1u << kDigitBits) - 1);
    const qsizetype size = pattern.text.size();
    const QChar* in = pattern.text.constData();
    // The digits fill the pattern's zeros from the last one back.
    for (qsizetype i = size - 1; i >= 0; --i) {
        if (in[i] == u'0') {
            out[i] = QChar(static_cast<char16_t>(u'0' + digits % 10));
            digits /= 10;
        } else {
            out[i] = in[i];
        }
    }
    return static_cast<int>(size);
}

QString CellTexts::text(const CellText& cell) const {
    if (cell.code == 0)
        return {};
    if (!isNumeral(cell))
        return texts_[cell.code - 1].text;
    const Pattern& pattern = patterns_[(cell.code & ~kNumeralBit) >> kDigitBits];
    // Left uninitialized because writeNumeral writes every position.
    QString text(pattern.text.size(), Qt::Uninitialized);
    writeNumeral(cell.code, text.data());
    return text;
}

QStringView CellTexts::view(const CellText& cell, QString& scratch) const {
    if (cell.code == 0)
        return {};
    if (!isNumeral(cell))
        return texts_[cell.code - 1].text;
    const Pattern& pattern = patterns_[(cell.code & ~kNumeralBit) >> kDigitBits];
    // Patterns are never longer than kMaxPatternSize, so after this single growth no later numeral
    // resizes the scratch. The returned view points into it.
    if (scratch.size() < pattern.text.size()) // sized once for every pattern
        scratch.resize(std::max<qsizetype>(pattern.text.size(), kMaxPatternSize));
    const int size = writeNumeral(cell.code, scratch.data());
    return QStringView(scratch.constData(), size);
}

// Uses lookup() so nothing is added. An unknown text gives 0 and so false, and an empty text
// matches only an empty cell.
bool CellTexts::holds(const CellText& cell, const QString& text) const {
    if (text.isEmpty())
        return cell.code == 0;
    const std::uint32_t code = lookup(text);
    return code != 0 && code == cell.code;
}

// An empty text stores nothing: the cell is simply released to 0.
void CellTexts::set(CellText& cell, const QString& text) {
    if (text.isEmpty()) {
        release(cell);
        return;
    }
    // Taken before the old one is let go: a cell set to its own text keeps its room.
    const std::uint32_t code = acquire(text);
    release(cell);
    cell.code = code;
}

// Numerals own nothing, so only a kept text changes a count. At 0 its index entry is erased, its
// string is emptied and its slot is queued for acquire(); texts_ itself never shrinks.
void CellTexts::release(CellText& cell) {
    if (cell.code != 0 && !isNumeral(cell)) {
        const std::uint32_t slot = cell.code - 1;
        Kept& kept = texts_[slot];
        if (--kept.cells == 0) {
            textIds_.erase(kept.text);
            kept.text = QString();
            free_.push_back(slot);
        }
    }
    cell.code = 0;
}

// An estimate: vector capacities, plus for each pattern and live text a 16-byte header, 2 bytes
// per UTF-16 unit of capacity and 64 bytes for its hash entry. A text of capacity 10 counts 16 +
// 20 + 64 = 100 bytes.
qint64 CellTexts::bytesHeld() const {
    // A hash entry: its node (link, key, value, hash) and its bucket.
    constexpr qint64 kHashEntry = 64;
    constexpr qint64 kStringHeader = 16;
    qint64 bytes =
        static_cast<qint64>(patterns_.capacity() * sizeof(Pattern) + texts_.capacity() * sizeof(Kept) +
                            free_.capacity() * sizeof(std::uint32_t));
    for (const Pattern& p : patterns_)
        bytes += kStringHeader + 2 * p.text.capacity() + kHashEntry;
    for (const Kept& k : texts_)
        if (k.cells > 0)
            bytes += kStringHeader + 2 * k.text.capacity() + kHashEntry;
    return bytes;
}

} // namespace vora
