#pragma once

#include "recording/LogFile.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>
#include <vector>

namespace vora {

// Receives a log file's content as it is read, in file order.
class LogFileSink {
public:
    virtual ~LogFileSink() = default;
    virtual void size(const LogFileContent::Size& size) = 0;
    virtual void width(const LogFileContent::Width& width) = 0;
    // `text` is as shown in the table (unescaped); it is valid during the call only.
    virtual void cell(int column, int row, QStringView text) = 0;
};

// Hands each cell that lies inside the file's declared table to `take`, in file order; cells
// outside it (a negative index, beyond the counts line) are skipped, as loading into the log
// table skips them. For readers that want the cells without a table.
class LogFileCellReader final : public LogFileSink {
public:
    using Take = std::function<void(int column, int row, QStringView text)>;
    explicit LogFileCellReader(Take take)
        : take_(std::move(take)) {}
    void size(const LogFileContent::Size& size) override { size_ = size; }
    void width(const LogFileContent::Width&) override {}
    void cell(int column, int row, QStringView text) override {
        if (column >= 0 && row >= 0 && column < size_.columns && row < size_.rows)
            take_(column, row, text);
    }

private:
    Take take_;
    LogFileContent::Size size_;
};

// Collects a parsed file as entries in file order.
class LogFileContentSink final : public LogFileSink {
public:
    explicit LogFileContentSink(LogFileContent& content)
        : content_(content) {}
    void size(const LogFileContent::Size& size) override { content_.size = size; }
    void width(const LogFileContent::Width& width) override { content_.entries.emplace_back(width); }
    void cell(int column, int row, QStringView text) override {
        content_.entries.emplace_back(LogFileContent::Cell{column, row, text.toString()});
    }

private:
    LogFileContent& content_;
};

// Takes a log file apart piece by piece, so that a big file is never held whole. The counts
// line is checked as soon as it is complete: an oversized table is refused before the rest is
// decoded. Numbers that are not plain decimal integers, negative widths, lines without their
// commas, over-long lines and a file cut off are refused with a VoraError naming `source` and
// the line. A last line without its line end is taken when it is a whole width or cell line;
// it shows a cut when it is the counts line, a cell line without text or half a CR LF, and a
// UTF-16 file of an odd byte count was cut inside a character. Counts below 1 count as 1;
// empty lines are skipped; indices are passed on as they are (negative ones too).
class LogFileParser {
public:
    LogFileParser(const QString& source, LogFileSink& sink);

    void feed(QByteArrayView bytes);
    // The end of the file.
    void finish();

private:
    enum class LineEnd { Unknown, CrLf, Lf, Cr };
    enum class LineKind { Empty, Counts, Width, Cell, EmptyCell };

    void detectEncoding(bool atEnd);
    void decode(QByteArrayView bytes);
    void splitLines(bool atEnd);
    LineKind takeLine(QStringView line);
    [[noreturn]] void fail(const QString& problem) const;

    QString source_;
    LogFileSink& sink_;
    QByteArray head_; // the first bytes, until the byte-order mark is known
    bool encodingKnown_ = false;
    bool latin1_ = false;
    bool utf16_ = false;
    std::optional<QStringDecoder> decoder_;
    qint64 bytes_ = 0;
    QString pending_; // decoded text not yet split into lines
    LineEnd lineEnd_ = LineEnd::Unknown;
    int line_ = 0;
};

// A log file read whole and checked, held compactly until it is applied to the table: 8 bytes a
// cell and a byte a character of an ASCII text (the others as they came, in UTF-16), so that
// staging a full table takes less than the table itself.
// Cells that no table can hold (a negative index, a column beyond any table's width) are not
// kept.
class StagedLogFile final : public LogFileSink {
public:
    void size(const LogFileContent::Size& size) override { size_ = size; }
    void width(const LogFileContent::Width& width) override { widths_.push_back(width); }
    void cell(int column, int row, QStringView text) override;
    // Makes room at once for what a file of `fileBytes` can hold, so that staging a big file
    // never stops to move everything staged so far to a bigger place (a 100 ms stall or more
    // for a million rows). Only the pages used are ever touched.
    void expectFileOf(qint64 fileBytes);

    // Sets the size, then the widths and cells; indices outside the table are skipped. With a
    // `step`, the cells go in slices and `step` runs after each (cells applied, cells in all):
    // the table is read for its bounds again after every step, and when a step returns false the
    // rest is left out and false returned.
    bool apply(LogTable& table, const std::function<bool(qsizetype done, qsizetype total)>& step = {}) const;
    qsizetype cellCount() const { return static_cast<qsizetype>(cells_.size()); }
    // The bytes the staged content takes.
    qsizetype footprint() const;

    // Cells applied between two steps.
    static constexpr qsizetype kCellsPerSlice = 8192;

private:
    struct Cell {
        qint32 row;
        quint16 column; // with kUtf16 set when the text is held in UTF-16, else one byte a character
        quint16 length; // bytes; kLongText: the length is the next of longLengths_
    };
    static_assert(sizeof(Cell) == 8);
    static constexpr quint16 kLongText = 0xFFFF;
    static constexpr quint16 kUtf16 = 0x8000;
    static constexpr int kMaxColumn = 0x7FFF;
    std::optional<LogFileContent::Size> size_;
    std::vector<LogFileContent::Width> widths_;
    std::vector<Cell> cells_;
    std::vector<qsizetype> longLengths_;
    QByteArray text_; // the cells' texts one after another
};

// Reads and checks a log file piece by piece, then applies it to the table in slices. `progress`
// runs after every piece read and every slice applied, over twice the file's size: reading takes
// the first half, applying the second. While reading, progress returning false stops the load
// with the table untouched; while applying, it stops the rest of the apply (the table is gone).
// Either way the function then returns false. A file that cannot be read or is broken raises
// VoraError and leaves the table unchanged.
bool loadLogFile(const QString& fileName, LogTable& table, const WorkProgress& progress = {});

} // namespace vora
