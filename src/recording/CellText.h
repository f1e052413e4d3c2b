#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace vora {

// One table cell's text in 24 bytes: up to 11 UTF-16 units (a date, a time, a reading) are held
// in place, so a recorded cell needs no allocation of its own; a longer text is kept in the
// owning CellTexts and the cell holds its slot number. Zeroed memory is an empty cell.
struct CellText {
    static constexpr int kInline = 11;
    static constexpr std::uint16_t kLong = 0xFFFF;
    char16_t units[kInline];
    std::uint16_t size;
};
static_assert(sizeof(CellText) == 24);

// The longer texts of a set of cells, and the reading and writing of any cell of that set.
// A cell must be released (or set to empty) before it is dropped, so that its slot is reused.
class CellTexts {
public:
    QString text(const CellText& cell) const;
    // The text without a copy; valid until the cell or the set changes.
    QStringView view(const CellText& cell) const;
    bool holds(const CellText& cell, const QString& text) const;
    void set(CellText& cell, const QString& text);
    void release(CellText& cell);
    // Long texts currently held, for inspection.
    size_t longCount() const { return long_.size() - free_.size(); }

private:
    static std::uint32_t slotOf(const CellText& cell);

    std::vector<QString> long_;
    std::vector<std::uint32_t> free_;
};

} // namespace vora
