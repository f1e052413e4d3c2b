/*
 * Reads a log file in pieces. `loadLogFile` reads 1 MiB chunks and feeds them to `LogFileParser`.
 * The parser settles the encoding from a byte-order mark, decodes into `pending_`, and splits
 * lines on the first kind of line end it meets. `takeLine` hands the counts line, column widths
 * and cells to a `LogFileSink`. For loading, that sink is `StagedLogFile`, which stores cells
 * compactly and only then writes them into the `LogTable`, in slices when progress is wanted, so a
 * broken file throws before the table is touched.
 */
#include "recording/LogFileReader.h"

#include "platform/StrictInt.h"

#include "platform/VoraError.h"
#include "recording/LogTableModel.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace vora {

namespace {

// 1 << 20 = 1,048,576 bytes per read.
constexpr qint64 kReadChunk = 1 << 20;

} // namespace

LogFileParser::LogFileParser(const QString& source, LogFileSink& sink)
    : source_(source)
    , sink_(sink) {}

void LogFileParser::fail(const QString& problem) const {
    throw VoraError(QStringLiteral("Invalid log file \"%1\": line %2: %3")
                        .arg(source_, QString::number(std::max(line_, 1)), problem));
}

void LogFileParser::feed(QByteArrayView bytes) {
    // Counts raw bytes, the byte-order mark included, for the odd-length check in `finish`.
    bytes_ += bytes.size();
    if (!encodingKnown_) {
        // Until the encoding is settled, the bytes wait in `head_`, because a mark may be split
        // across two chunks.
        head_.append(bytes);
        detectEncoding(false);
        return;
    }
    decode(bytes);
    splitLines(false);
}

void LogFileParser::finish() {
    // A file shorter than any byte-order mark is settled here, at its end.
    if (!encodingKnown_)
        detectEncoding(true);
    splitLines(true);
    // A UTF-16 text always has an even byte count. For example, 7 bytes are a 2-byte mark, two
    // characters and one stray byte.
    if (utf16_ && bytes_ % 2 != 0) {
        ++line_; // the broken character belongs to the line after the last complete one
        fail(QStringLiteral("the file ends inside a character (odd byte count): it was cut off"));
    }
    if (pending_.isEmpty())
        return;
    // A last line without its line end is taken when it is whole, as a reader of all lines takes
    // it. What shows a cut is refused: a counts line not yet ended (its numbers may go on), a cell
    // line that stops before its text (empty cells are never written), half a CR LF.
    const QString last = pending_;
    pending_.clear();
    // With CR LF line ends, `splitLines` leaves a lone trailing CR unsplit, so an ending CR is
    // half a line end.
    if (lineEnd_ == LineEnd::CrLf && last.endsWith(u'\r')) {
        ++line_;
        fail(QStringLiteral("the file ends inside the line end of this line: it was cut off"));
    }
    // For example, a last line "3,4,x" without its line end is taken as a cell, while "3,4," is an
    // `EmptyCell` and fails.
    const LineKind kind = takeLine(last);
    if (kind == LineKind::Counts || kind == LineKind::EmptyCell)
        fail(QStringLiteral("the file ends inside this line: it was cut off"));
}

void LogFileParser::detectEncoding(bool atEnd) {
    const QByteArrayView head(head_);
    qsizetype mark = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        decoder_.emplace(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        mark = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        decoder_.emplace(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
        utf16_ = true;
        mark = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        decoder_.emplace(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom);
        utf16_ = true;
        mark = 2;
    } else if (atEnd ||
               !(QByteArrayView("\xEF\xBB\xBF").startsWith(head) || QByteArrayView("\xFF").startsWith(head) ||
                 QByteArrayView("\xFE").startsWith(head))) {
        latin1_ = true;
    } else {
        return; // could still become a byte-order mark
    }
    encodingKnown_ = true;
    // The mark's bytes are cut off before decoding, so no mark character reaches the first line.
    const QByteArray rest = head_.mid(mark);
    head_.clear();
    decode(rest);
    splitLines(atEnd);
}

void LogFileParser::decode(QByteArrayView bytes) {
    if (latin1_)
        pending_.append(QLatin1StringView(bytes));
    else
        pending_.append(decoder_->decode(bytes));
}

void LogFileParser::splitLines(bool atEnd) {
    QStringView text(pending_);
    qsizetype start = 0;
    while (start < text.size()) {
        if (lineEnd_ == LineEnd::Unknown) {
            // The first line end found decides: CR LF, or LF or CR alone.
            qsizetype i = start;
            while (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
                ++i;
            if (i == text.size())
                break;
            if (text[i] == u'\n')
                lineEnd_ = LineEnd::Lf;
            else if (i + 1 < text.size())
                lineEnd_ = text[i + 1] == u'\n' ? LineEnd::CrLf : LineEnd::Cr;
            else if (atEnd)
                lineEnd_ = LineEnd::Cr;
            else
                break;
        }
        // Once decided, only that line end splits. With CR LF, a lone LF stays inside the line's
        // text.
        const qsizetype end = lineEnd_ == LineEnd::CrLf ? text.indexOf(u"\r\n", start)
                              : lineEnd_ == LineEnd::Lf ? text.indexOf(u'\n', start)
                                                        : text.indexOf(u'\r', start);
        if (end < 0)
            break;
        takeLine(text.sliced(start, end - start));
        start = end + (lineEnd_ == LineEnd::CrLf ? 2 : 1);
    }
    // Drops the lines taken and keeps the unfinished tail for the next chunk.
    pending_.remove(0, start);
    // Checking the unfinished tail stops a file without line ends from growing `pending_` without
    // bound. `line_` is raised because the tail is the next line.
    if (pending_.size() > kLogFileMaxLineLength) {
        ++line_;
        fail(QStringLiteral("the line is longer than %1 characters").arg(kLogFileMaxLineLength));
    }
}

LogFileParser::LineKind LogFileParser::takeLine(QStringView line) {
    ++line_;
    if (line.size() > kLogFileMaxLineLength)
        fail(QStringLiteral("the line is longer than %1 characters").arg(kLogFileMaxLineLength));
    auto number = [this](QStringView text) {
        int value = 0;
        if (!tryStrictToInt(text, value))
            fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    };
    if (line_ == 1) {
        if (line.isEmpty())
            return LineKind::Empty;
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0)
            fail(QStringLiteral("expected \"columns,rows\""));
        // Counts below 1 are raised to 1. For example, "0,-5" gives a 1 x 1 table.
        const int columns = std::max(number(line.first(comma)), 1);
        const int rows = std::max(number(line.sliced(comma + 1)), 1);
        if (columns > kLogFileMaxColumns)
            fail(QStringLiteral("%1 columns are too many (at most %2)").arg(columns).arg(kLogFileMaxColumns));
        if (rows > kLogTableMaxRows)
            fail(QStringLiteral("%1 rows are too many (at most %2)").arg(rows).arg(kLogTableMaxRows));
        // The product is taken in 64 bits, so two large counts cannot overflow an int before they
        // are compared.
        if (static_cast<qint64>(columns) * rows > kLogFileMaxCells)
            fail(QStringLiteral("a table of %1 x %2 cells is too large (at most %3 cells)")
                     .arg(columns)
                     .arg(rows)
                     .arg(kLogFileMaxCells));
        sink_.size({columns, rows});
        return LineKind::Counts;
    }
    if (line.isEmpty())
        return LineKind::Empty;
    const qsizetype first = line.indexOf(u',');
    if (line.startsWith(u"cw")) {
        // "cw i,width": the index runs from the fourth character to the first comma.
        if (first < 0)
            fail(QStringLiteral("expected \"cw column,width\""));
        // For "cw 3,120", `first` is 4 and the index is the slice from 3 of length 1, "3". When
        // the comma comes at 3 or earlier, an empty view is parsed.
        const int column = number(first > 3 ? line.sliced(3, first - 3) : QStringView());
        // At most 255 characters of the width are parsed.
        const int width = number(line.sliced(first + 1).left(255));
        if (width < 0 || width > kLogFileMaxWidth)
            fail(QStringLiteral("column width %1 is outside 0 to %2").arg(width).arg(kLogFileMaxWidth));
        sink_.width({column, width});
        return LineKind::Width;
    }
    // Only the first two commas separate; the text may hold more.
    const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
    if (second < 0)
        fail(QStringLiteral("expected \"column,row,text\""));
    const int column = number(line.first(first));
    const int row = number(line.sliced(first + 1, second - first - 1));
    const QStringView text = line.sliced(second + 1);
    // The text is unescaped only when it holds a backspace or CR; otherwise the view is passed on
    // without a copy.
    if (text.contains(QChar(8)) || text.contains(u'\r'))
        sink_.cell(column, row, unescapeLogCellText(text.toString()));
    else
        sink_.cell(column, row, text);
    // `finish` uses the kind to tell whether an unterminated last line is whole.
    return text.isEmpty() ? LineKind::EmptyCell : LineKind::Cell;
}

void StagedLogFile::expectFileOf(qint64 fileBytes) {
    // A cell's line is at least "c,r,\n"; its text takes at most the bytes it has in the file
    // (one a character when plain, two when not, which UTF-8 and UTF-16 spend too).
    constexpr qint64 kShortestCellLine = 5;
    constexpr qint64 kMostTextReserved = qint64{256} << 20;
    // For example, a 10 MB file reserves 2,000,000 cells (capped at `kLogFileMaxCells`) and 10 MB
    // of text; the text reserve stops at 256 MiB.
    cells_.reserve(static_cast<size_t>(std::min(fileBytes / kShortestCellLine, kLogFileMaxCells)));
    text_.reserve(std::min(fileBytes, kMostTextReserved));
}

void StagedLogFile::cell(int column, int row, QStringView text) {
    // `kMaxColumn` keeps the top bit of the 16-bit column free for the `kUtf16` flag.
    if (column < 0 || row < 0 || column > kMaxColumn)
        return; // outside every table
    const qsizetype before = text_.size();
    bool ascii = true;
    for (const QChar ch : text)
        ascii = ascii && ch.unicode() < 0x80;
    if (ascii) {
        // A byte a character: the usual cell (dates, times, readings).
        text_.resize(before + text.size());
        char* out = text_.data() + before;
        for (const QChar ch : text)
            *out++ = static_cast<char>(ch.unicode());
    } else {
        // Any other text as it came, unit for unit.
        text_.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    const qsizetype length = text_.size() - before;
    // A text of 0xFFFF bytes or more gets the `kLongText` marker, and its real length goes to
    // `longLengths_` in cell order. For example, a 70,000-byte text stores 0xFFFF and pushes
    // 70000.
    if (length >= kLongText)
        longLengths_.push_back(length);
    cells_.push_back({row, static_cast<quint16>(column | (ascii ? 0 : kUtf16)),
                      static_cast<quint16>(std::min<qsizetype>(length, kLongText))});
}

qsizetype StagedLogFile::footprint() const {
    // Counts capacities, not sizes, because reserved space is held even when it is unused.
    return static_cast<qsizetype>(cells_.capacity() * sizeof(Cell) +
                                  longLengths_.capacity() * sizeof(qsizetype) +
                                  widths_.capacity() * sizeof(LogFileContent::Width)) +
           text_.capacity();
}

bool StagedLogFile::apply(LogTable& table, const std::function<bool(qsizetype, qsizetype)>& step) const {
    // The size is set only when a counts line was seen.
    if (size_)
        table.resize(size_->columns, size_->rows);
    for (const LogFileContent::Width& w : widths_)
        if (w.column >= 0 && w.column < table.columnCount())
            table.setColumnWidth(w.column, w.width);
    const qsizetype total = cellCount();
    // `offset` and `longLength` walk `text_` and `longLengths_` in cell order, so both advance for
    // skipped cells too; otherwise every later text would be misread.
    qsizetype offset = 0;
    auto longLength = longLengths_.begin();
    bool whole = true;
    // Batching defers the model's change signals to one pair in `endBatch`.
    table.beginBatch();
    for (qsizetype at = 0; at < total;) {
        // Read again for every slice: between slices the table may have changed.
        const int columns = table.columnCount();
        const int rows = table.rowCount();
        // Without a step, all cells go in a single slice.
        const qsizetype end = step ? std::min(total, at + kCellsPerSlice) : total;
        for (; at < end; ++at) {
            const Cell& c = cells_[static_cast<size_t>(at)];
            const qsizetype length = c.length == kLongText ? *longLength++ : c.length;
            const int column = c.column & kMaxColumn;
            if (column < columns && c.row < rows) {
                const char* bytes = text_.constData() + offset;
                table.setCell(column, c.row,
                              (c.column & kUtf16) != 0
                                  ? QString(reinterpret_cast<const QChar*>(bytes), length / 2)
                                  : QString::fromLatin1(bytes, length));
            }
            offset += length;
        }
        if (step && !step(at, total)) {
            // A refusal after the last slice still counts as whole.
            whole = at == total;
            break;
        }
    }
    table.endBatch();
    return whole;
}

bool loadLogFile(const QString& fileName, LogTable& table, const WorkProgress& progress) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VoraError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // Kept at least 1, so the progress total `2 * total` is never 0 for an empty file.
    const qint64 total = std::max<qint64>(file.size(), 1);
    StagedLogFile staged;
    staged.expectFileOf(file.size());
    LogFileParser parser(fileName, staged);
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw VoraError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
        if (got == 0)
            break;
        parser.feed(QByteArrayView(chunk.constData(), got));
        done += got;
        // `done` is clamped to `total`, so reading never reports past half, even if the file grew
        // after its size was taken.
        if (progress && !progress(std::min(done, total), 2 * total))
            return false;
    }
    // Frees the read buffer before the apply.
    chunk = QByteArray();
    file.close();
    // `finish` may throw; nothing has been applied yet, so the table stays unchanged.
    parser.finish();
    if (!progress) {
        staged.apply(table);
        return true;
    }
    // Applied in slices, the window going on between them; the second half of the progress.
    return staged.apply(table, [&](qsizetype cells, qsizetype cellsInAll) {
        // For example, with a total of 1000 bytes and 4096 of 8192 cells applied, progress reports
        // 1500 of 2000.
        return progress(total + total * cells / std::max<qsizetype>(cellsInAll, 1), 2 * total);
    });
}

} // namespace vora
