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

// A log file read whole and checked, held compactly until it is applied to the table.
class StagedLogFile final : public LogFileSink {
public:
    void size(const LogFileContent::Size& size) override { size_ = size; }
    void width(const LogFileContent::Width& width) override { widths_.push_back(width); }
    void cell(int column, int row, QStringView text) override;

    // Sets the size, then the widths and cells; indices outside the table are skipped.
    void apply(LogTable& table) const;
    qsizetype cellCount() const { return static_cast<qsizetype>(cells_.size()); }

private:
    struct Cell {
        int column;
        int row;
        qsizetype offset; // into text_
        qsizetype length;
    };
    std::optional<LogFileContent::Size> size_;
    std::vector<LogFileContent::Width> widths_;
    std::vector<Cell> cells_;
    QString text_;
};

// Reads and checks a log file piece by piece, then applies it to the table in one step.
// `progress` runs after every piece read (done and total in bytes); when it returns false the
// load stops and the table is left untouched: the function returns false. A file that cannot be
// read or is broken raises VoraError and leaves the table unchanged.
bool loadLogFile(const QString& fileName, LogTable& table, const WorkProgress& progress = {});

} // namespace vora
