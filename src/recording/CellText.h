#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vora {

// One table cell in 4 bytes, typed by what it holds. Zeroed memory is an empty cell.
//  - A numeral: a text whose ASCII digits (at most six) fill the '0's of a pattern ("0,0",
//    "00:00:00", "-00,00 V", "Date"). The cell holds the pattern's number and the digits as an
//    integer, so readings and times take no memory of their own; leading zeros, the decimal
//    separator and any other character stay exactly as written.
//  - A text: anything else, shared by every cell that holds the same text (a day's dates, long
//    headers, texts from loaded files), counted so that its room is freed with its last cell.
// Both forms give back the very text that was set: the bytes saved and exported do not change.
struct CellText {
    std::uint32_t code = 0;
};
static_assert(sizeof(CellText) == 4);

// The patterns and texts of a set of cells, and the reading and writing of any cell of that set.
// A cell must be released (or set to empty) before it is dropped, so that its text is freed.
class CellTexts {
public:
    static constexpr int kMaxDigits = 6;       // 20 bits of digits: 999,999 fits
    static constexpr int kMaxPatterns = 2047;  // 11 bits of pattern number
    static constexpr int kMaxPatternSize = 32; // longer texts are kept as texts

    QString text(const CellText& cell) const;
    // The text, in place for a kept text, else written into `scratch`; valid until the cell,
    // the set or the scratch changes.
    QStringView view(const CellText& cell, QString& scratch) const;
    // The parts of a cell for whatever writes many cells in order (saving), so that no string
    // is made: a kept text in place; a numeral as its pattern (every digit a '0') and its digits
    // as a number, which fill the pattern's zeros from the last one back.
    QStringView keptText(const CellText& cell) const { return texts_[cell.code - 1].text; }
    QStringView numeralPattern(const CellText& cell) const {
        return patterns_[(cell.code & ~kNumeralBit) >> kDigitBits].text;
    }
    // A numeral's pattern by number: the same number, the same pattern, for as long as the set lives.
    static std::uint32_t numeralPatternId(const CellText& cell) {
        return (cell.code & ~kNumeralBit) >> kDigitBits;
    }
    static std::uint32_t numeralDigits(const CellText& cell) { return cell.code & ((1u << kDigitBits) - 1); }
    bool holds(const CellText& cell, const QString& text) const;
    void set(CellText& cell, const QString& text);
    void release(CellText& cell);

    // Texts currently kept (not numerals), and patterns known, for inspection.
    size_t longCount() const { return texts_.size() - free_.size(); }
    size_t patternCount() const { return patterns_.size(); }
    bool isNumeral(const CellText& cell) const { return (cell.code & kNumeralBit) != 0; }
    // Memory held for patterns and texts (not the cells themselves), in bytes.
    qint64 bytesHeld() const;

private:
    static constexpr std::uint32_t kNumeralBit = 0x80000000u;
    static constexpr int kDigitBits = 20;

    struct Kept {
        QString text;
        std::uint32_t cells = 0; // cells holding it; 0 once freed
    };
    struct Pattern {
        QString text; // the cell's text with each ASCII digit replaced by '0'
        int digits = 0;
    };

    // FNV-1a over the UTF-16 units: Qt's own string hash costs far more on some processors, and
    // a hash is taken for every cell written.
    struct Hash {
        size_t operator()(const QString& text) const noexcept;
    };
    using Index = std::unordered_map<QString, std::uint32_t, Hash>;

    // The code `text` would have, adding nothing: 0 when its pattern or text is not known yet
    // (an empty text is 0 too).
    std::uint32_t lookup(const QString& text) const;
    // The code of `text`, its pattern or text added when new; a kept text counts one more cell.
    std::uint32_t acquire(const QString& text);
    // Writes the pattern of `text` into patternScratch_; false when it is no numeral.
    bool patternOf(const QString& text, std::uint32_t& digits) const;
    int writeNumeral(std::uint32_t code, QChar* out) const;

    std::vector<Pattern> patterns_;
    Index patternIds_;
    std::vector<Kept> texts_;
    Index textIds_;
    std::vector<std::uint32_t> free_;
    mutable QString patternScratch_;
};

} // namespace vora
