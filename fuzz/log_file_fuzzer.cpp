// libFuzzer target: the log-file reader. Any bytes, in two pieces split where the first byte
// says, must end in a checked content or a VoraError, never in a crash or a leak.
#include "platform/VoraError.h"
#include "recording/LogFile.h"
#include "recording/LogFileReader.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace {

// A table that keeps only the cells written, whatever size it is given.
class SparseTable final : public vora::LogTable {
public:
    int columnCount() const override { return columns_; }
    int rowCount() const override { return rows_; }
    int columnWidth(int column) const override { return widths_.count(column) ? widths_.at(column) : 0; }
    QString cell(int column, int row) const override {
        const auto it = cells_.find({column, row});
        return it == cells_.end() ? QString() : it->second;
    }
    void resize(int columns, int rows) override {
        columns_ = columns;
        rows_ = rows;
    }
    void setColumnWidth(int column, int width) override { widths_[column] = width; }
    void setCell(int column, int row, const QString& text) override {
        if (column < 0 || row < 0 || column >= columns_ || row >= rows_)
            __builtin_trap();
        cells_[{column, row}] = text;
    }

private:
    int columns_ = 11;
    int rows_ = 5000;
    std::map<int, int> widths_;
    std::map<std::pair<int, int>, QString> cells_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t split = 1 + data[0] % size;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    vora::StagedLogFile staged;
    try {
        vora::LogFileParser parser(QStringLiteral("fuzz.log"), staged);
        const qsizetype first = std::min<qsizetype>(static_cast<qsizetype>(split - 1), bytes.size());
        parser.feed(bytes.first(first));
        parser.feed(bytes.sliced(first));
        parser.finish();
    } catch (const vora::VoraError&) {
        return 0;
    }
    SparseTable table;
    staged.apply(table);
    // What was read back must survive a save and a second read unchanged.
    const QByteArray saved = vora::encodeLogFile(table);
    vora::StagedLogFile again;
    vora::LogFileParser reparser(QStringLiteral("saved.log"), again);
    reparser.feed(saved);
    reparser.finish();
    SparseTable second;
    again.apply(second);
    if (vora::encodeLogFile(second) != saved)
        __builtin_trap();
    return 0;
}
