#include "recording/LogFile.h"

#include "platform/StrictInt.h"
#include "platform/VoraError.h"

#include <QFile>
#include <QSaveFile>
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
        for (char c : text)
            put(static_cast<char16_t>(c));
    }

    void putNumber(int value) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        putAscii(std::string_view(digits, static_cast<size_t>(end - digits)));
    }

    void putLineEnd() {
        put(u'\r');
        put(u'\n');
    }

    // Escaping keeps the length: only a text holding a carriage return changes.
    void putCellText(const QString& text) {
        if (!out_ || !text.contains(kCr)) {
            put(QStringView(text));
            return;
        }
        for (QChar c : text)
            put(escapedUnit(c));
    }

private:
    char* out_;
    qsizetype units_ = 0;
};

void writeLogText(const LogTable& table, Utf16Sink& sink) {
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    sink.putNumber(columns);
    sink.put(u',');
    sink.putNumber(rows);
    sink.putLineEnd();
    for (int c = 0; c < columns; ++c) {
        sink.putAscii("cw ");
        sink.putNumber(c);
        sink.put(u',');
        sink.putNumber(table.columnWidth(c));
        sink.putLineEnd();
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString cell = table.cell(c, r);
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

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes) {
    // The mark is already gone; a second one is content.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Reports a broken file; names the file and the line (1-based).
class LineChecker {
public:
    explicit LineChecker(const QString& source)
        : source_(source) {}

    void setLine(int lineNumber) { line_ = lineNumber; }

    [[noreturn]] void fail(const QString& problem) const {
        throw VoraError(QStringLiteral("Invalid log file \"%1\": line %2: %3")
                            .arg(source_, QString::number(line_), problem));
    }

    int number(QStringView text) const {
        int value = 0;
        if (!tryStrictToInt(text.toString(), value))
            fail(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    }

    int index(QStringView text, const char* what) const {
        const int value = number(text);
        if (value < 0)
            fail(QStringLiteral("negative %1 index %2").arg(QLatin1StringView(what)).arg(value));
        return value;
    }

private:
    const QString& source_;
    int line_ = 1;
};

LogFileContent::Size parseSize(QStringView line, const LineChecker& check) {
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        check.fail(QStringLiteral("expected \"columns,rows\""));
    const int columns = std::max(check.number(line.first(comma)), 1);
    const int rows = std::max(check.number(line.sliced(comma + 1)), 1);
    if (columns > kLogFileMaxColumns)
        check.fail(
            QStringLiteral("%1 columns are too many (at most %2)").arg(columns).arg(kLogFileMaxColumns));
    if (static_cast<qint64>(columns) * rows > kLogFileMaxCells)
        check.fail(QStringLiteral("a table of %1 x %2 cells is too large (at most %3 cells)")
                       .arg(columns)
                       .arg(rows)
                       .arg(kLogFileMaxCells));
    return {columns, rows};
}

LogFileContent::Width parseWidth(QStringView line, const LineChecker& check) {
    // "cw i,width": the index runs from the fourth character to the first comma.
    const qsizetype comma = line.indexOf(u',');
    if (comma < 0)
        check.fail(QStringLiteral("expected \"cw column,width\""));
    const QStringView indexText = comma > 3 ? line.sliced(3, comma - 3) : QStringView();
    const int column = check.index(indexText, "column");
    const int width = check.number(line.sliced(comma + 1).left(255));
    if (width < 0 || width > kLogFileMaxWidth)
        check.fail(QStringLiteral("column width %1 is outside 0 to %2").arg(width).arg(kLogFileMaxWidth));
    return {column, width};
}

LogFileContent::Cell parseCell(QStringView line, const LineChecker& check) {
    // Only the first two commas separate; the text may hold more.
    const qsizetype first = line.indexOf(u',');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u',', first + 1);
    if (second < 0)
        check.fail(QStringLiteral("expected \"column,row,text\""));
    const int column = check.index(line.first(first), "column");
    const int row = check.index(line.sliced(first + 1, second - first - 1), "row");
    return {column, row, unescapeLogCellText(line.sliced(second + 1).toString())};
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
    Utf16Sink count;
    writeLogText(table, count);
    QByteArray bytes(2 + 2 * count.units(), Qt::Uninitialized);
    bytes[0] = '\xFF';
    bytes[1] = '\xFE';
    Utf16Sink fill(bytes.data() + 2);
    writeLogText(table, fill);
    Q_ASSERT(fill.units() == count.units());
    return bytes;
}

void writeFileAtomically(const QString& fileName, const QByteArray& bytes) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw VoraError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw VoraError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

void saveLogFile(const LogTable& table, const QString& fileName) {
    writeFileAtomically(fileName, encodeLogFile(table));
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
    const QStringList lines = splitLogFileLines(decodeLogFileText(bytes));
    LogFileContent content;
    LineChecker check(source);
    if (lines.isEmpty())
        return content;
    if (!lines.front().isEmpty())
        content.size = parseSize(lines.front(), check);
    content.entries.reserve(lines.size() - 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty())
            continue;
        check.setLine(static_cast<int>(i + 1));
        if (line.startsWith(QLatin1StringView("cw")))
            content.entries.emplace_back(parseWidth(line, check));
        else
            content.entries.emplace_back(parseCell(line, check));
    }
    return content;
}

void applyLogFile(const LogFileContent& content, LogTable& table, const std::function<bool()>& pump) {
    if (content.size)
        table.resize(content.size->columns, content.size->rows);
    int sincePump = 0;
    for (const LogFileContent::Entry& entry : content.entries) {
        // Bounds are those of the table now: a recording tick may have run in between.
        if (const auto* width = std::get_if<LogFileContent::Width>(&entry)) {
            if (width->column < table.columnCount())
                table.setColumnWidth(width->column, width->width);
        } else {
            const auto& cell = std::get<LogFileContent::Cell>(entry);
            if (cell.column < table.columnCount() && cell.row < table.rowCount())
                table.setCell(cell.column, cell.row, cell.text);
        }
        if (pump && ++sincePump == kLogFileLinesPerPump) {
            sincePump = 0;
            if (!pump())
                return;
        }
    }
}

void loadLogFile(const QString& fileName, LogTable& table, const std::function<bool()>& pump) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VoraError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw VoraError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    applyLogFile(parseLogFile(bytes, fileName), table, pump);
}

} // namespace vora
