#include "recording/LogFile.h"

#include "platform/VoraError.h"
#include "recording/AtomicFile.h"
#include "recording/LogFileReader.h"

#include <QFile>
#include <QStringDecoder>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace vora {

namespace {

constexpr QChar kCr = u'\r';
constexpr QChar kLf = u'\n';
constexpr QChar kNul = QChar(0);
constexpr QChar kEscapedCr = QChar(9);
constexpr QChar kEscapedLf = QChar(8);
constexpr QChar kEscapedNul = QChar(1);

// The escape of one character of a text that holds a carriage return.
constexpr char16_t escapedUnit(QChar c) {
    return c == kCr    ? kEscapedCr.unicode()
           : c == kLf  ? kEscapedLf.unicode()
           : c == kNul ? kEscapedNul.unicode()
                       : c.unicode();
}

// Counts the UTF-16 units of the file's text or, given a buffer of that size, writes them
// little-endian. The same steps run twice: once to size the buffer, once to fill it.
class Utf16Sink {
public:
    explicit Utf16Sink(char* out = nullptr)
        : out_(out) {}

    qsizetype units() const { return units_; }

    void put(char16_t unit) {
        if (out_) {
            qToLittleEndian(unit, out_);
            out_ += 2;
        }
        ++units_;
    }

    void put(QStringView text) {
        if (out_) {
            if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
                std::memcpy(out_, text.utf16(), static_cast<size_t>(text.size()) * 2);
            } else {
                for (qsizetype i = 0; i < text.size(); ++i)
                    qToLittleEndian(text[i].unicode(), out_ + 2 * i);
            }
            out_ += 2 * text.size();
        }
        units_ += text.size();
    }

    void putAscii(std::string_view text) {
        if (!out_) {
            units_ += static_cast<qsizetype>(text.size());
            return;
        }
        for (char c : text)
            put(static_cast<char16_t>(c));
    }

    void putNumber(int value) {
        if (!out_) { // counting: the digits' number is enough
            int length = value < 0 ? 2 : 1;
            for (unsigned rest = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
                 rest >= 10; rest /= 10)
                ++length;
            units_ += length;
            return;
        }
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        putAscii(std::string_view(digits, static_cast<size_t>(end - digits)));
    }

    void putLineEnd() {
        put(u'\r');
        put(u'\n');
    }

    // Escaping keeps the length: only a text holding a carriage return changes.
    void putCellText(QStringView text) {
        if (!out_ || !text.contains(kCr)) {
            put(text);
            return;
        }
        for (QChar c : text)
            put(escapedUnit(c));
    }

private:
    char* out_;
    qsizetype units_ = 0;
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
    for (int r = firstRow; r < endRow; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QStringView cell = table.cellView(c, r, scratch);
            if (cell.isEmpty())
                continue;
            sink.putNumber(c);
            sink.put(u',');
            sink.putNumber(r);
            sink.put(u',');
            sink.putCellText(cell);
            sink.putLineEnd();
        }
    }
}

// The UTF-16LE bytes of what `write` puts into a sink: one pass to count, one to fill.
template <typename Write> void appendEncoded(QByteArray& out, Write&& write) {
    Utf16Sink count;
    write(count);
    const qsizetype at = out.size();
    out.resize(at + 2 * count.units());
    Utf16Sink fill(out.data() + at);
    write(fill);
    Q_ASSERT(fill.units() == count.units());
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
        writeRows(table, 0, table.rowCount(), sink);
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
    QByteArray block("\xFF\xFE", 2);
    appendEncoded(block, [&](Utf16Sink& sink) { writeHead(table, sink); });
    const int rows = table.rowCount();
    for (int first = 0; first < rows; first += kLogFileRowsPerBlock) {
        const int end = std::min(first + kLogFileRowsPerBlock, rows);
        appendEncoded(block, [&](Utf16Sink& sink) { writeRows(table, first, end, sink); });
        file.write(block);
        block.resize(0);
        if (progress && !progress(end, rows))
            return false;
    }
    file.write(block);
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
