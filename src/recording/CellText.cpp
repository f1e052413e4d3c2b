#include "recording/CellText.h"

#include <cstring>

namespace vora {

std::uint32_t CellTexts::slotOf(const CellText& cell) {
    std::uint32_t slot = 0;
    std::memcpy(&slot, cell.units, sizeof slot);
    return slot;
}

QString CellTexts::text(const CellText& cell) const {
    if (cell.size == CellText::kLong)
        return long_[slotOf(cell)];
    if (cell.size == 0)
        return {};
    return QString(reinterpret_cast<const QChar*>(cell.units), cell.size);
}

QStringView CellTexts::view(const CellText& cell) const {
    if (cell.size == CellText::kLong)
        return long_[slotOf(cell)];
    return QStringView(cell.units, cell.size);
}

bool CellTexts::holds(const CellText& cell, const QString& text) const {
    if (cell.size == CellText::kLong)
        return long_[slotOf(cell)] == text;
    return cell.size == text.size() &&
           std::memcmp(cell.units, text.utf16(), sizeof(char16_t) * static_cast<size_t>(cell.size)) == 0;
}

void CellTexts::set(CellText& cell, const QString& text) {
    if (text.size() <= CellText::kInline) {
        release(cell);
        cell.size = static_cast<std::uint16_t>(text.size());
        std::memcpy(cell.units, text.utf16(), sizeof(char16_t) * static_cast<size_t>(text.size()));
        return;
    }
    if (cell.size == CellText::kLong) {
        long_[slotOf(cell)] = text;
        return;
    }
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
        long_[slot] = text;
    } else {
        slot = static_cast<std::uint32_t>(long_.size());
        long_.push_back(text);
    }
    std::memcpy(cell.units, &slot, sizeof slot);
    cell.size = CellText::kLong;
}

void CellTexts::release(CellText& cell) {
    if (cell.size == CellText::kLong) {
        const std::uint32_t slot = slotOf(cell);
        long_[slot] = QString();
        free_.push_back(slot);
    }
    cell.size = 0;
}

} // namespace vora
