#include "recording/LogFile.h"

#include "platform/VoraError.h"
#include "recording/AtomicFile.h"
#include "recording/LogFileReader.h"
#include "recording/LogTableModel.h"

#include <QFile>
#include <QStringDecoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace vora {

namespace {

constexpr QChar kCr = u'\r';
constexpr QChar kLf = u'\n';
constexpr QChar kNul = QChar(0);
constexpr QChar kEscapedCr = QChar(9);
constexpr QChar kEscapedLf = QChar(8);
constexpr QChar kEscapedNul = QChar(1);
// Rows encoded between two looks at whether the chunk is full.
constexpr int kRowsPerStep = 64;

// The escape of one character of a text that holds a carriage return.
constexpr char16_t escapedUnit(QChar c) {
    return c == kCr    ? kEscapedCr.unicode()
           : c == kLf  ? kEscapedLf.unicode()
           : c == kNul ? kEscapedNul.unicode()
                       : c.unicode();
}

// A cell text's units at `out` as UTF-16LE, escaped when it holds a carriage return. The units
// are copied and looked at in one go; a carriage return met on the way writes them again escaped.
void putCellUnits(QStringView text, char* out) {
    const char16_t* in = text.utf16();
    const qsizetype size = text.size();
    bool carriageReturn = false;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(out, in, static_cast<size_t>(size) * 2);
        for (qsizetype i = 0; i < size; ++i)
            carriageReturn |= in[i] == u'\r';
    } else {
        for (qsizetype i = 0; i < size; ++i) {
            qToLittleEndian(in[i], out + 2 * i);
            carriageReturn |= in[i] == u'\r';
        }
    }
    if (!carriageReturn)
        return;
    for (qsizetype i = 0; i < size; ++i)
        qToLittleEndian(escapedUnit(QChar(in[i])), out + 2 * i);
}

// Appends the file's text to a byte array as UTF-16LE, in one pass: room is taken in large
// steps and the array is cut to what was written when the sink is done.
class Utf16Sink {
public:
    explicit Utf16Sink(QByteArray& out)
        : out_(out)
        , start_(out.size()) {
        at_ = out_.size();
    }
    ~Utf16Sink() { out_.resize(at_); }
    Utf16Sink(const Utf16Sink&) = delete;
    Utf16Sink& operator=(const Utf16Sink&) = delete;

    qsizetype units() const { return (at_ - start_) / 2; }
    // Everything in the array so far, what was there before the sink included.
    qsizetype size() const { return at_; }
    // The array cut to what was written, for `take` to swap with another; then filled anew.
    template <typename Take> void handOff(Take&& take) {
        out_.resize(at_);
        take(out_);
        at_ = start_ = 0;
    }

    void put(char16_t unit) { qToLittleEndian(unit, room(1)); }

    void put(QStringView text) {
        char* out = room(text.size());
        if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
            std::memcpy(out, text.utf16(), static_cast<size_t>(text.size()) * 2);
        } else {
            for (qsizetype i = 0; i < text.size(); ++i)
                qToLittleEndian(text[i].unicode(), out + 2 * i);
        }
    }

    void putAscii(std::string_view text) {
        char* out = room(static_cast<qsizetype>(text.size()));
        for (char c : text) {
            qToLittleEndian(static_cast<char16_t>(c), out);
            out += 2;
        }
    }

    void putNumber(int value) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        putAscii(std::string_view(digits, static_cast<size_t>(end - digits)));
    }

    void putLineEnd() {
        char* out = room(2);
        qToLittleEndian(char16_t(u'\r'), out);
        qToLittleEndian(char16_t(u'\n'), out + 2);
    }

    // Room for at least `bytes` more bytes at the end, written by the caller and closed with
    // finish(end): for a writer that knows the most a piece can take rather than its size.
    char* open(qsizetype bytes) {
        char* out = room((bytes + 1) / 2);
        at_ = out - out_.constData();
        return out;
    }
    void finish(const char* end) { at_ = end - out_.constData(); }

    // Escaping keeps the length: only a text holding a carriage return changes.
    void putCellText(QStringView text) { putCellUnits(text, room(text.size())); }

private:
    // Room for `units` more units at the end; the array grows into its reserved room first, then
    // by half or more at a time.
    char* room(qsizetype units) {
        const qsizetype needed = at_ + 2 * units;
        if (needed > out_.size())
            out_.resize(std::max({needed, out_.capacity(), out_.size() + out_.size() / 2 + 4096}));
        char* out = out_.data() + at_;
        at_ = needed;
        return out;
    }

    QByteArray& out_;
    qsizetype start_;
    qsizetype at_;
};

void writeHead(const LogTable& table, Utf16Sink& sink) {
    const int columns = table.columnCount();
    sink.putNumber(columns);
    sink.put(u',');
    sink.putNumber(table.rowCount());
    sink.putLineEnd();
    for (int c = 0; c < columns; ++c) {
        sink.putAscii("cw ");
        sink.putNumber(c);
        sink.put(u',');
        sink.putNumber(table.columnWidth(c));
        sink.putLineEnd();
    }
}

void writeRows(const LogTable& table, int firstRow, int endRow, Utf16Sink& sink) {
    const int columns = table.columnCount();
    QString scratch;
    char rowText[16]; // ",<row>," for every cell of the row
    for (int r = firstRow; r < endRow; ++r) {
        rowText[0] = ',';
        char* end = std::to_chars(rowText + 1, rowText + sizeof rowText - 1, r).ptr;
        *end++ = ',';
        const std::string_view row(rowText, static_cast<size_t>(end - rowText));
        for (int c = 0; c < columns; ++c) {
            const QStringView cell = table.cellView(c, r, scratch);
            if (cell.isEmpty())
                continue;
            sink.putNumber(c);
            sink.putAscii(row);
            sink.putCellText(cell);
            sink.putLineEnd();
        }
    }
}

// Numbers as UTF-16LE in a fixed 16-byte field (at most 7 digits and a comma); the length in units.
struct Utf16Field {
    char bytes[16] = {};
    qsizetype units = 0;
};

Utf16Field numberField(int value, bool leadingComma) {
    char digits[16];
    char* at = digits;
    if (leadingComma)
        *at++ = ',';
    at = std::to_chars(at, digits + sizeof digits - 1, value).ptr;
    *at++ = ',';
    Utf16Field field;
    field.units = at - digits;
    for (qsizetype i = 0; i < field.units; ++i)
        field.bytes[2 * i] = digits[i];
    return field;
}

// The lines of typed cells, formatted straight from them: no string is made and no cell is asked
// for one by one. Each numeral pattern is turned once into its bytes and the places of its
// digits; a cell then copies those and writes its digits in.
class TypedRowWriter {
public:
    // The road a table takes when it has typed cells of its own size, and every "<column>," and
    // ",<row>," fits its field.
    static bool fits(const LogTable& table) {
        const LogTableModel* model = table.typedCells();
        return model && model->columnCount() == table.columnCount() &&
               model->gridRowCount() == table.rowCount() && model->columnCount() <= 1000 &&
               model->gridRowCount() <= 1'000'000;
    }

    explicit TypedRowWriter(const LogTableModel& model)
        : model_(model)
        , texts_(model.cellTexts()) {
        for (int c = 0; c < model.columnCount(); ++c)
            columns_.push_back(numberField(c, false));
    }

    void write(int firstRow, int endRow, Utf16Sink& sink) {
        const int columns = model_.columnCount();
        for (int r = firstRow; r < endRow; ++r) {
            const CellText* cells = model_.rowCells(r);
            if (!cells)
                continue;
            const Utf16Field row = numberField(r, true);
            // Room for the whole row at once, so that the cells are written straight on.
            qsizetype most = 0;
            for (int c = 0; c < columns; ++c)
                if (cells[c].code != 0)
                    most += kLine + (texts_.isNumeral(cells[c]) ? 0 : 2 * texts_.keptText(cells[c]).size());
            char* out = sink.open(most);
            for (int c = 0; c < columns; ++c)
                if (cells[c].code != 0)
                    out = putLine(out, columns_[static_cast<size_t>(c)], row, cells[c]);
            sink.finish(out);
        }
    }

private:
    // The most a line takes besides a kept text: both fields copied whole, a pattern's bytes
    // copied whole, the line end.
    static constexpr qsizetype kPatternBytes = 2 * CellTexts::kMaxPatternSize;
    static constexpr qsizetype kLine = 8 + 16 + kPatternBytes + 4;

    struct Pattern {
        bool ready = false;
        bool carriageReturn = false; // written unit by unit, then escaped
        qsizetype units = 0;
        int digits = 0;
        std::array<std::uint8_t, CellTexts::kMaxDigits> digitAt{}; // byte offsets, last digit first
        std::array<char, kPatternBytes> bytes{};
    };

    const Pattern& pattern(const CellText& cell) {
        const std::uint32_t id = CellTexts::numeralPatternId(cell);
        if (id >= patterns_.size())
            patterns_.resize(id + 1);
        Pattern& p = patterns_[id];
        if (p.ready)
            return p;
        const QStringView text = texts_.numeralPattern(cell);
        p.units = text.size();
        for (qsizetype i = p.units - 1; i >= 0; --i) {
            const char16_t unit = text.utf16()[i];
            qToLittleEndian(unit, p.bytes.data() + 2 * i);
            p.carriageReturn |= unit == u'\r';
            if (unit == u'0' && p.digits < CellTexts::kMaxDigits)
                p.digitAt[static_cast<size_t>(p.digits++)] = static_cast<std::uint8_t>(2 * i);
        }
        p.ready = true;
        return p;
    }

    // One cell's line "<column>,<row>,<text> CR LF" at `out`; returns its end. The fields are
    // copied whole (the room allows for it) and the end set after their units.
    char* putLine(char* out, const Utf16Field& column, const Utf16Field& row, const CellText& cell) {
        std::memcpy(out, column.bytes, 8);
        out += 2 * (column.units - 1); // the column's comma is the row field's first unit
        std::memcpy(out, row.bytes, sizeof row.bytes);
        out += 2 * row.units;
        if (texts_.isNumeral(cell)) {
            const Pattern& p = pattern(cell);
            std::memcpy(out, p.bytes.data(), p.bytes.size());
            std::uint32_t digits = CellTexts::numeralDigits(cell);
            for (int d = 0; d < p.digits; ++d) {
                out[p.digitAt[static_cast<size_t>(d)]] = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            if (p.carriageReturn)
                for (qsizetype i = 0; i < p.units; ++i)
                    qToLittleEndian(escapedUnit(QChar(qFromLittleEndian<char16_t>(out + 2 * i))),
                                    out + 2 * i);
            out += 2 * p.units;
        } else {
            const QStringView text = texts_.keptText(cell);
            putCellUnits(text, out);
            out += 2 * text.size();
        }
        constexpr char kLineEnd[4] = {'\r', 0, '\n', 0};
        std::memcpy(out, kLineEnd, 4);
        return out + 4;
    }

    const LogTableModel& model_;
    const CellTexts& texts_;
    std::vector<Utf16Field> columns_;
    std::vector<Pattern> patterns_;
};

// The rows through the typed cells when there is a writer for them, else cell by cell.
void writeAnyRows(const LogTable& table, TypedRowWriter* typed, int firstRow, int endRow, Utf16Sink& sink) {
    if (typed)
        typed->write(firstRow, endRow, sink);
    else
        writeRows(table, firstRow, endRow, sink);
}

// Writes full chunks to the file on a thread of its own while the next one is encoded, so that the
// kernel's copy of the bytes (and any wait for the disk to take them) overlaps the encoding. One
// chunk is in flight at a time; a failure is raised on the encoding side at the next hand-over.
class ChunkWriter {
public:
    ChunkWriter(AtomicFile& file, qsizetype room)
        : file_(file)
        , thread_([this] { run(); }) {
        pending_.reserve(room); // handed back as the next chunk to fill
    }
    ~ChunkWriter() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Takes `chunk` to be written and leaves in its place the emptied one written before (its
    // room kept), once that one is done.
    void write(QByteArray& chunk) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        raiseFailure();
        std::swap(chunk, pending_);
        chunk.resize(0);
        busy_ = true;
        changed_.notify_all();
    }
    // Waits for the chunk in flight; raises its failure.
    void finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        raiseFailure();
    }

private:
    void raiseFailure() {
        if (failure_)
            std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_)
                return;
            lock.unlock();
            std::exception_ptr failure;
            try {
                if (!failed_)
                    file_.write(pending_);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            if (failure) {
                failed_ = true;
                failure_ = failure;
            }
            busy_ = false;
            changed_.notify_all();
        }
    }

    AtomicFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    QByteArray pending_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failed_ = false; // nothing more is written once a write failed
    std::exception_ptr failure_;
    std::thread thread_; // last: starts once everything it uses is there
};

// Appends the UTF-16LE bytes of what `write` puts into a sink.
template <typename Write> void appendEncoded(QByteArray& out, Write&& write) {
    Utf16Sink sink(out);
    write(sink);
}

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // The mark is already gone; a second one is content.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

QString escapeLogCellText(const QString& text) {
    if (!text.contains(kCr))
        return text;
    QString escaped = text;
    for (QChar& c : escaped)
        c = QChar(escapedUnit(c));
    return escaped;
}

QString unescapeLogCellText(const QString& text) {
    QString plain = text;
    if (plain.contains(kEscapedLf)) {
        for (QChar& c : plain) {
            if (c == kEscapedCr)
                c = kCr;
            else if (c == kEscapedLf)
                c = kLf;
            else if (c == kEscapedNul)
                c = kNul;
        }
    }
    const qsizetype cr = plain.indexOf(kCr);
    if (cr >= 0)
        plain.truncate(cr);
    return plain;
}

QByteArray encodeLogFile(const LogTable& table) {
    QByteArray bytes("\xFF\xFE", 2);
    appendEncoded(bytes, [&](Utf16Sink& sink) {
        writeHead(table, sink);
        std::optional<TypedRowWriter> typed;
        if (TypedRowWriter::fits(table))
            typed.emplace(*table.typedCells());
        writeAnyRows(table, typed ? &*typed : nullptr, 0, table.rowCount(), sink);
    });
    return bytes;
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes) {
    AtomicFile file(fileName);
    file.write(bytes);
    file.commit();
}

bool saveLogFile(const LogTable& table, const QString& fileName, const WorkProgress& progress) {
    AtomicFile file(fileName);
    const int rows = table.rowCount();
    // About 24 bytes a cell (a reading with its column and row numbers in UTF-16).
    const qint64 expectedBytes = qint64(rows) * table.columnCount() * 24;
    const qsizetype chunkSize =
        std::clamp<qint64>(expectedBytes / 8, kLogFileWriteChunk, kLogFileLargestWriteChunk);
    // Two buffers in turn: one is encoded while the other is written. Each has room for a chunk
    // and the rows that fill it beyond.
    const qsizetype room = chunkSize + kLogFileWriteChunk;
    ChunkWriter writer(file, room);
    QByteArray chunk;
    chunk.reserve(room);
    chunk.append("\xFF\xFE", 2);
    appendEncoded(chunk, [&](Utf16Sink& sink) { writeHead(table, sink); });
    std::optional<TypedRowWriter> typed;
    if (TypedRowWriter::fits(table))
        typed.emplace(*table.typedCells());
    for (int first = 0; first < rows; first += kLogFileRowsPerBlock) {
        const int end = std::min(first + kLogFileRowsPerBlock, rows);
        appendEncoded(chunk, [&](Utf16Sink& sink) {
            // Rows a few at a time, so that a chunk leaves as soon as it is full.
            for (int from = first; from < end; from += kRowsPerStep) {
                writeAnyRows(table, typed ? &*typed : nullptr, from, std::min(from + kRowsPerStep, end),
                             sink);
                if (sink.size() >= chunkSize)
                    sink.handOff([&](QByteArray& full) { writer.write(full); });
            }
        });
        if (progress && !progress(end, rows))
            return false;
    }
    writer.write(chunk);
    writer.finish();
    file.commit();
    return true;
}

QString decodeLogFileText(const QByteArray& bytes) {
    const QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        return decodeWith(QStringConverter::Utf8, view.sliced(3));
    if (view.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, view.sliced(2));
    if (view.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, view.sliced(2));
    return QString::fromLatin1(bytes);
}

QStringList splitLogFileLines(const QString& text) {
    QStringList lines;
    if (text.contains(QLatin1StringView("\r\n")))
        lines = text.split(QLatin1StringView("\r\n"));
    else if (text.contains(kLf))
        lines = text.split(kLf);
    else
        lines = text.split(kCr);
    // A line end closes the last line; it does not open another.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

LogFileContent parseLogFile(const QByteArray& bytes, const QString& source) {
    LogFileContent content;
    LogFileContentSink sink(content);
    LogFileParser parser(source, sink);
    parser.feed(bytes);
    parser.finish();
    return content;
}

void applyLogFile(const LogFileContent& content, LogTable& table, const std::function<bool()>& pump) {
    if (content.size)
        table.resize(content.size->columns, content.size->rows);
    int sincePump = 0;
    for (const LogFileContent::Entry& entry : content.entries) {
        // Bounds are those of the table now: a recording tick may have run in between.
        if (const auto* width = std::get_if<LogFileContent::Width>(&entry)) {
            if (width->column >= 0 && width->column < table.columnCount())
                table.setColumnWidth(width->column, width->width);
        } else {
            const auto& cell = std::get<LogFileContent::Cell>(entry);
            if (cell.column >= 0 && cell.row >= 0 && cell.column < table.columnCount() &&
                cell.row < table.rowCount())
                table.setCell(cell.column, cell.row, cell.text);
        }
        if (pump && ++sincePump == kLogFileLinesPerPump) {
            sincePump = 0;
            if (!pump())
                return;
        }
    }
}

} // namespace vora
