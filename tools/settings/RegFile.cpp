/*
 * Reads and writes registry-editor text files for a settings store that holds only text and 32-bit
 * integer values under a single hive. Import runs bytes through decodeLines, which detects the
 * encoding, checks the header and refuses control characters. Parser then turns the lines into a
 * list of RegOp operations, and applyRegOps replays them on the HiveStore inside one transaction.
 * Export runs readHive, which snapshots and sorts keys, then formatRegFile, which renders text and
 * reports what it cannot express, then encodeRegFile, which produces UTF-8 or UTF-16LE bytes.
 * Inside the parser, errors travel as ParseFailure exceptions and leave as RegError values
 * carrying a file line number.
 */
#include "RegFile.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace vora {

namespace {

// The older header. A file starting with it and having no UTF-8 mark is read as Latin-1, and its
// hex(1) texts are taken as 8-bit.
const QString kRegedit4Header = QStringLiteral("REGEDIT4");
// Accepted in [key] lines in place of kRegHiveName, ignoring case. Written output always uses
// kRegHiveName.
const QString kHiveAlias = QStringLiteral("HKCU");
constexpr qsizetype kHexLineWidth = 80;

// A piece of the file quoted in a message: the start of it, however long the line.
QString excerpt(const QString& text) {
    constexpr qsizetype kShown = 80;
    // For example, a 100-character token is shown as its first 80 characters followed by "...".
    return text.size() > kShown ? text.left(kShown) + QStringLiteral("...") : text;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Removes only spaces and tabs, unlike QString::trimmed, which strips every kind of whitespace.
QString trimBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

QString hiveOf(const QString& path) {
    // The full key as a [key] line spells it, e.g. path A\B becomes kRegHiveName followed by \A\B.
    return kRegHiveName + u'\\' + path;
}

QString hexByte(quint8 b) {
    // Always two lowercase digits, e.g. 10 gives "0a" and 255 gives "ff".
    return QString::number(b, 16).rightJustified(2, u'0');
}

// Writes each UTF-16 code unit as its low byte, then its high byte, so a surrogate pair goes out
// as its two units, e.g. U+00E9 gives e9 00.
void appendUtf16Le(QByteArray& out, const QString& text) {
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xff));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
}

// Writes the lowest `bytes` bytes of v, least significant first, and drops the higher ones; e.g.
// 0x01020304 with 4 bytes gives 04 03 02 01.
void appendLittleEndian(QByteArray& out, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xff));
}

// `prefix` followed by the bytes as "xx,xx,...", wrapped with trailing backslashes as the
// registry editor wraps them so no line exceeds 80 characters.
QString hexValueText(const QString& prefix, const QByteArray& bytes) {
    QString out = prefix;
    qsizetype lineLength = prefix.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QString token = hexByte(static_cast<quint8>(bytes[i]));
        if (i + 1 < bytes.size())
            token += u',';
        // Wraps before a token that would take the line past 79 characters, which leaves room for
        // the trailing backslash. A line holding only the two-space indent never wraps, so each
        // line gets at least one token. With three-character "xx," tokens, a continuation line
        // holds 25 of them: 2 + 75 = 77, and one more would reach 80.
        if (lineLength + token.size() > kHexLineWidth - 1 && lineLength > 2) {
            out += QStringLiteral("\\\r\n  ");
            lineLength = 2;
        }
        out += token;
        lineLength += token.size();
    }
    return out;
}

QString hexTypePrefix(int type) {
    // Type 3 gets the bare hex: form, which the parser reads back as type 3. Other types get
    // hex(n): with n in lowercase hex, e.g. 11 gives hex(b):.
    if (type == 3)
        return QStringLiteral("hex:");
    return QStringLiteral("hex(%1):").arg(static_cast<quint32>(type), 0, 16);
}

bool fitsInt32(qint64 v) {
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

// Bytes of a value of a type we cannot import: a text as the registry stores strings, a
// number as little-endian bytes.
QByteArray otherTypeBytes(const HiveStore::Value& v) {
    QByteArray bytes;
    // Non-empty text wins over the integer, and the text gets a terminating NUL. Empty text
    // together with a zero integer gives no bytes at all.
    if (!v.text.isEmpty()) {
        appendUtf16Le(bytes, v.text + QChar(0));
    } else if (v.integer != 0) {
        // A number in either the signed or the unsigned 32-bit range takes 4 bytes, otherwise 8.
        // For example, -1 and 0xFFFFFFFF both give ff ff ff ff, while 0x100000000 gives 8 bytes.
        const bool small =
            fitsInt32(v.integer) || (v.integer > 0 && v.integer <= std::numeric_limits<quint32>::max());
        appendLittleEndian(bytes, static_cast<quint64>(v.integer), small ? 4 : 8);
    }
    return bytes;
}

QString valueNameText(const QString& name) {
    // The empty name is written as @, and any other name is quoted, which are the two forms
    // Parser::value accepts.
    return name.isEmpty() ? QStringLiteral("@") : regQuoted(name);
}

// ---- reading ----

struct Line {
    // One-based line number in the file, counting blank and comment lines, so messages can point
    // at the physical line.
    int number = 0;
    QString text;
};

// Calls onLine for each line and treats \n, \r and \r\n each as one break. For example,
// "a\r\n\r\nb" gives "a", "" and "b". A break at the very end yields no empty final line. Works on
// QByteArray and QString alike, since both offer size, [] and mid.
template <typename Seq, typename OnLine> void splitLineBreaks(const Seq& data, OnLine onLine) {
    qsizetype start = 0;
    const qsizetype n = data.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == '\n' || data[i] == '\r') {
            onLine(data.mid(start, i - start));
            if (data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        onLine(data.mid(start));
}

bool isRegedit4HeaderLine(const QByteArray& bytes) {
    // Looks at the raw first line before any decoding, because that line decides whether the rest
    // is read as Latin-1 or as UTF-8. trimmed() lets whitespace surround the header.
    qsizetype end = bytes.indexOf('\n');
    QByteArray first = end < 0 ? bytes : bytes.left(end);
    const qsizetype cr = first.indexOf('\r');
    if (cr >= 0)
        first.truncate(cr);
    return first.trimmed() == kRegedit4Header.toLatin1();
}

// Decodes the file into lines; `regedit4` tells the older format, whose hex(1) texts are 8-bit.
std::optional<RegError> decodeLines(const QByteArray& bytes, std::vector<Line>& lines, bool& regedit4) {
    if (bytes.startsWith("\xFE\xFF"))
        return RegError{1, QStringLiteral("the file is UTF-16 big-endian; save it as UTF-16LE or UTF-8")};
    int number = 0;
    std::optional<RegError> encodingError; // reported after the header, which comes first
    if (bytes.startsWith("\xFF\xFE")) {
        const QByteArray body = bytes.mid(2);
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        // A trailing odd byte is left out of decoding here and reported after the split below.
        const QString text = decoder.decode(body.left(body.size() & ~qsizetype(1)));
        splitLineBreaks(text, [&](const QString& l) {
            lines.push_back({++number, l});
            // A surrogate without its partner is no character: refused as invalid UTF-8 is.
            for (qsizetype i = 0; i < l.size() && !encodingError; ++i) {
                if (l[i].isHighSurrogate() && i + 1 < l.size() && l[i + 1].isLowSurrogate())
                    ++i;
                else if (l[i].isSurrogate())
                    encodingError =
                        RegError{number, QStringLiteral("the line holds a lone UTF-16 surrogate")};
            }
        });
        if (body.size() % 2 != 0) {
            // The stray byte is on the line after the last complete line break.
            const bool broken = text.isEmpty() || text.endsWith(u'\n') || text.endsWith(u'\r');
            encodingError = RegError{broken ? number + 1 : number,
                                     QStringLiteral("the file ends in the middle of a UTF-16 character")};
        }
    } else {
        // A UTF-8 mark always means UTF-8. Without the mark, a REGEDIT4 first line makes every
        // line Latin-1, where each byte is one character and no line can fail to decode.
        const bool withMark = bytes.startsWith("\xEF\xBB\xBF");
        const QByteArray body = withMark ? bytes.mid(3) : bytes;
        const bool latin1 = !withMark && isRegedit4HeaderLine(body);
        splitLineBreaks(body, [&](const QByteArray& l) {
            ++number;
            if (latin1) {
                lines.push_back({number, QString::fromLatin1(l)});
                return;
            }
            // Uses a fresh decoder per line, so an error belongs to that line's number; only the
            // first bad line is remembered.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(l);
            if (decoder.hasError() && !encodingError)
                encodingError = RegError{number, QStringLiteral("the line is not valid UTF-8 text")};
            lines.push_back({number, std::move(text)});
        });
    }
    // The header is checked before any encoding error is returned, so a file that is not a
    // registry file at all gets the header message. Blanks around the header are allowed, but the
    // comparison is case-sensitive.
    const QString header = lines.empty() ? QString() : trimBlanks(lines.front().text);
    if (header != kRegFileHeader && header != kRegedit4Header)
        return RegError{
            1,
            QStringLiteral("the first line must be \"%1\" or \"%2\"").arg(kRegFileHeader, kRegedit4Header)};
    regedit4 = header == kRegedit4Header;
    for (const Line& l : lines) {
        if (encodingError && encodingError->line <= l.number)
            return encodingError;
        for (const QChar c : l.text)
            if (c.unicode() < 0x20 && c != u'\t')
                return RegError{l.number,
                                QStringLiteral("the line holds the control character U+%1")
                                    .arg(QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper())};
    }
    // Reached with an error only when that error lies after every line, like a stray byte
    // following the final line break.
    return encodingError;
}

// A value line, possibly joined from several physical lines, with the line number of every
// position so an error names the line it is on.
class LogicalLine {
public:
    // Records the offset at which this part starts in the joined text, so parts must be appended
    // in order.
    void append(const QString& part, int number) {
        starts_.push_back({text_.size(), number});
        text_ += part;
    }
    const QString& text() const { return text_; }
    int lineAt(qsizetype pos) const {
        int number = starts_.front().second;
        for (const auto& [offset, n] : starts_)
            if (offset <= pos)
                number = n;
        return number;
    }

private:
    QString text_;
    std::vector<std::pair<qsizetype, int>> starts_;
};

// Thrown by fail() and caught only in parseRegFile, so parsing stops at the first error however
// deep in the parser it occurs.
class ParseFailure {
public:
    RegError error;
};

[[noreturn]] void fail(int line, const QString& message) {
    throw ParseFailure{RegError{line, message}};
}

// Reads a double-quoted string starting at `pos` (on the quote); returns the position after
// the closing quote.
qsizetype readQuoted(const LogicalLine& line, qsizetype pos, QString& out, const QString& what) {
    const QString& s = line.text();
    out.clear();
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"')
            return i + 1;
        if (c == u'\\') {
            if (i + 1 >= s.size())
                break;
            const QChar next = s[++i];
            if (next != u'\\' && next != u'"')
                fail(line.lineAt(i),
                     QStringLiteral("unknown escape \"\\%1\" in the %2; only \\\\ and \\\" are "
                                    "allowed")
                         .arg(next, what));
            out += next;
            continue;
        }
        out += c;
    }
    fail(line.lineAt(s.size()),
         QStringLiteral("unterminated %1: the closing double quote is missing").arg(what));
}

bool isHexDigits(const QString& s, qsizetype minLength, qsizetype maxLength) {
    // Lengths are checked first, so an empty string fails whenever minLength is 1.
    if (s.size() < minLength || s.size() > maxLength)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

// Splits the data from pos on commas; each token may have blanks around it and must be one or two
// hex digits. Data made only of blanks gives zero bytes, and one trailing comma is allowed. For
// example, "01, 2 ,ff," gives 01 02 ff, while "01,,02" or a lone "," fails.
QByteArray readHexBytes(const LogicalLine& line, qsizetype pos) {
    const QString& s = line.text();
    QByteArray bytes;
    if (trimBlanks(s.mid(pos)).isEmpty())
        return bytes;
    for (qsizetype start = pos;;) {
        const qsizetype comma = s.indexOf(u',', start);
        const bool last = comma < 0;
        const QString token = trimBlanks(s.mid(start, (last ? s.size() : comma) - start));
        if (token.isEmpty()) {
            if (last && !bytes.isEmpty())
                break; // one trailing comma
            fail(line.lineAt(start), QStringLiteral("an empty byte in the hex data"));
        }
        if (!isHexDigits(token, 1, 2))
            fail(line.lineAt(start),
                 QStringLiteral("bad hex byte \"%1\": expected two hexadecimal digits").arg(excerpt(token)));
        // Cannot fail, because isHexDigits has already limited the token to two hex digits.
        bytes.append(static_cast<char>(token.toUInt(nullptr, 16)));
        if (last)
            break;
        start = comma + 1;
    }
    return bytes;
}

// REGEDIT4 takes each byte as one character. Otherwise the bytes are paired little-endian into
// UTF-16 units, e.g. 41 00 e9 00 00 00 gives "A", "é" and a NUL. One trailing NUL is then dropped,
// matching the terminator formatRegFile writes.
QString textFromHex(const LogicalLine& line, const QByteArray& bytes, bool regedit4) {
    QString text;
    if (regedit4) {
        text = QString::fromLatin1(bytes);
    } else {
        if (bytes.size() % 2 != 0)
            fail(line.lineAt(0),
                 QStringLiteral("hex(1) text has an odd number of bytes; UTF-16LE needs pairs"));
        for (qsizetype i = 0; i < bytes.size(); i += 2)
            text += QChar(static_cast<char16_t>(static_cast<quint8>(bytes[i]) |
                                                (static_cast<quint8>(bytes[i + 1]) << 8)));
    }
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

// Walks the decoded lines after the header and emits one RegOp per key line and per value line.
// state_ and key_ carry the current section from a key line to the values under it. index_ is
// shared with gather(), which moves it past continuation lines so run() does not read them again.
class Parser {
public:
    Parser(const std::vector<Line>& lines, bool regedit4)
        : lines_(lines)
        , regedit4_(regedit4) {}

    std::vector<RegOp> run() {
        for (index_ = 1; index_ < lines_.size(); ++index_) {
            const Line& l = lines_[index_];
            const QString t = trimBlanks(l.text);
            // Only lines beginning with ; after blanks count as comments; a ; following a value on
            // the same line is not stripped.
            if (t.isEmpty() || t.startsWith(u';'))
                continue;
            if (t.startsWith(u'['))
                section(t, l.number);
            else if (t.startsWith(u'"') || t.startsWith(u'@'))
                value(t, l.number);
            else
                fail(l.number, QStringLiteral("cannot understand this line: expected a [key] line, a "
                                              "\"name\"=value line or a ; comment"));
        }
        // Moves the result out, so run() is meant to be called once per Parser.
        return std::move(ops_);
    }

private:
    // None holds before any key line, Root after the bare hive, Key after a created key, and
    // Deleted after [-...]. Only Key accepts values.
    enum class Section { None, Root, Key, Deleted };

    void section(const QString& t, int number) {
        if (!t.endsWith(u']'))
            fail(number, QStringLiteral("the key line does not end with \"]\""));
        QString inner = t.mid(1, t.size() - 2);
        const bool deleting = inner.startsWith(u'-');
        if (deleting)
            inner.remove(0, 1);
        // The first backslash splits the hive from the path, e.g. [-HKCU\A\B] gives a deletion
        // with hive HKCU and path A\B.
        const qsizetype slash = inner.indexOf(u'\\');
        const QString hive = slash < 0 ? inner : inner.left(slash);
        if (hive.compare(kRegHiveName, Qt::CaseInsensitive) != 0 &&
            hive.compare(kHiveAlias, Qt::CaseInsensitive) != 0)
            fail(number, QStringLiteral("only keys under %1 can be imported, not \"%2\"")
                             .arg(kRegHiveName, excerpt(hive)));
        if (slash < 0) {
            if (deleting)
                fail(number, QStringLiteral("the whole %1 hive cannot be deleted").arg(kRegHiveName));
            state_ = Section::Root;
            return;
        }
        const QString path = inner.mid(slash + 1);
        if (!HiveStore::isValidKeyPath(path))
            fail(number,
                 QStringLiteral("\"%1\" is not a valid key path: no level may be empty or longer than "
                                "%2 characters, and a path has at most %3 levels")
                     .arg(excerpt(path))
                     .arg(HiveStore::kMaxKeyNameLength)
                     .arg(HiveStore::kMaxKeyLevels));
        RegOp op;
        op.kind = deleting ? RegOp::Kind::DeleteKey : RegOp::Kind::CreateKey;
        op.line = number;
        op.key = path;
        ops_.push_back(op);
        // Each key line replaces the current key, so the values after it belong to it. After a
        // deletion, values are refused until the next key line.
        state_ = deleting ? Section::Deleted : Section::Key;
        key_ = path;
    }

    // Joins the continuation lines of a hex value (each ending with a backslash).
    LogicalLine gather(const QString& first, int number) {
        // Only a value whose data starts with hex may continue onto the next line. Any other value
        // stands alone, so a quoted text ending in a backslash is not joined. The name part of the
        // pattern allows escaped quotes inside the name.
        static const QRegularExpression hexValue(QStringLiteral(R"(^(@|"(?:[^"\\]|\\.)*")\s*=\s*hex)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        LogicalLine line;
        QString part = first;
        int partNumber = number;
        if (!hexValue.match(first).hasMatch()) {
            line.append(part, partNumber);
            return line;
        }
        // Each part ending in a backslash loses that backslash and pulls in the next line, trimmed
        // of blanks. For example, "@=hex:01,\" followed by "  02" joins to "@=hex:01,02". A blank
        // line ends the value, while a comment line would be joined into the data.
        while (part.endsWith(u'\\')) {
            line.append(part.chopped(1), partNumber);
            // Catches a backslash on the file's last line, where there is no next line to join.
            if (index_ + 1 >= lines_.size())
                fail(partNumber, QStringLiteral("the hex value continues past the end of the file"));
            ++index_;
            part = trimBlanks(lines_[index_].text);
            partNumber = lines_[index_].number;
        }
        line.append(part, partNumber);
        return line;
    }

    void value(const QString& t, int number) {
        const LogicalLine line = gather(t, number);
        const QString& s = line.text();
        switch (state_) {
        // fail() never returns, so none of these cases falls through into the next.
        case Section::None:
            fail(number, QStringLiteral("a value comes before any [key] line"));
        case Section::Root:
            fail(number, QStringLiteral("values directly under %1 cannot be stored; they belong in a key")
                             .arg(kRegHiveName));
        case Section::Deleted:
            fail(number, QStringLiteral("a value cannot follow a key deletion [-...]"));
        case Section::Key:
            break;
        }
        RegOp op;
        op.line = number;
        op.key = key_;
        // For @, the name stays empty and reading resumes just after the @.
        qsizetype pos = 1;
        if (s.startsWith(u'"'))
            pos = readQuoted(line, 0, op.name, QStringLiteral("value name"));
        while (pos < s.size() && isBlank(s[pos]))
            ++pos;
        if (pos >= s.size() || s[pos] != u'=')
            fail(line.lineAt(pos), QStringLiteral("expected \"=\" after the value name"));
        ++pos;
        while (pos < s.size() && isBlank(s[pos]))
            ++pos;
        const QString data = s.mid(pos);
        // A dash as the whole data deletes the value; trailing blanks are already gone, because
        // the line was trimmed.
        if (data == QStringLiteral("-")) {
            op.kind = RegOp::Kind::DeleteValue;
        } else if (data.startsWith(u'"')) {
            const qsizetype end = readQuoted(line, pos, op.text, QStringLiteral("text"));
            if (!trimBlanks(s.mid(end)).isEmpty())
                fail(line.lineAt(end),
                     QStringLiteral("unexpected text after the closing double quote: \"%1\"")
                         .arg(excerpt(trimBlanks(s.mid(end)))));
            op.kind = RegOp::Kind::SetText;
        } else {
            typed(line, pos, op);
        }
        ops_.push_back(op);
    }

    // The type word before the first colon is lowercased, so DWORD: and HEX(1): are accepted as
    // well.
    void typed(const LogicalLine& line, qsizetype pos, RegOp& op) {
        const QString& s = line.text();
        const qsizetype colon = s.indexOf(u':', pos);
        if (colon < 0)
            fail(line.lineAt(pos), QStringLiteral("cannot understand the value \"%1\": expected \"text\", "
                                                  "dword:, hex: or -")
                                       .arg(excerpt(s.mid(pos))));
        const QString type = s.mid(pos, colon - pos).toLower();
        const qsizetype dataPos = colon + 1;
        if (type == QStringLiteral("dword")) {
            const QString digits = trimBlanks(s.mid(dataPos));
            if (!isHexDigits(digits, 1, 8))
                fail(line.lineAt(dataPos),
                     QStringLiteral("bad dword value \"%1\": expected 1 to 8 hexadecimal digits")
                         .arg(excerpt(digits)));
            op.kind = RegOp::Kind::SetInteger;
            // At most 8 hex digits always fit 32 bits, so toUInt cannot overflow. The cast keeps
            // the bit pattern, e.g. dword:ffffffff stores -1.
            op.integer = static_cast<qint32>(digits.toUInt(nullptr, 16));
            return;
        }
        static const QRegularExpression hexType(QStringLiteral(R"(^hex(?:\(([0-9a-f]{1,8})\))?$)"));
        const auto m = hexType.match(type);
        if (!m.hasMatch())
            fail(line.lineAt(pos),
                 QStringLiteral("unknown value type \"%1\"").arg(excerpt(s.mid(pos, colon - pos))));
        // A bare hex: means type 3, matching hexTypePrefix. The pattern runs on the lowercased
        // word, so it needs only lowercase digits.
        const quint32 typeNumber = m.captured(1).isEmpty() ? 3u : m.captured(1).toUInt(nullptr, 16);
        const QString typeText = s.mid(pos, colon - pos);
        // Only type 1, read as text, and type 4, read as a 4-byte integer, map onto the store.
        // This is checked before the bytes are parsed, so an unsupported type is reported ahead of
        // any bad byte.
        if (typeNumber != 1 && typeNumber != 4)
            fail(line.lineAt(pos),
                 QStringLiteral("values of type %1 cannot be stored: the settings store holds "
                                "text and dword values only")
                     .arg(excerpt(typeText)));
        const QByteArray bytes = readHexBytes(line, dataPos);
        if (typeNumber == 1) {
            op.kind = RegOp::Kind::SetText;
            op.text = textFromHex(line, bytes, regedit4_);
            return;
        }
        if (bytes.size() != 4)
            fail(line.lineAt(pos),
                 QStringLiteral("%1 needs exactly 4 bytes, not %2").arg(excerpt(typeText)).arg(bytes.size()));
        // Builds the value little-endian, from the last byte down, e.g. 78 56 34 12 gives
        // 0x12345678.
        quint32 v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(bytes[i]);
        op.kind = RegOp::Kind::SetInteger;
        op.integer = static_cast<qint32>(v);
    }

    // Held by reference, so a Parser must not outlive the vector it was given.
    const std::vector<Line>& lines_;
    bool regedit4_;
    size_t index_ = 0;
    Section state_ = Section::None;
    QString key_;
    std::vector<RegOp> ops_;
};

} // namespace

// Strips a leading hive name in either spelling, ignoring case; a prefix counts only when followed
// by a backslash or the end of the path. For example, "HKCU" alone gives an empty path and
// "hkcu\A" gives "A". Any other path comes back unchanged.
QString hiveRelativeKey(const QString& path) {
    for (const QString& prefix : {kRegHiveName, kHiveAlias}) {
        if (path.compare(prefix, Qt::CaseInsensitive) == 0)
            return {};
        if (path.size() > prefix.size() && path.startsWith(prefix, Qt::CaseInsensitive) &&
            path[prefix.size()] == u'\\')
            return path.mid(prefix.size() + 1);
    }
    return path;
}

// Compares upper-cased levels one by one, so a parent sorts right before its own children. For
// example, "A\B" comes before "AB", although a plain string comparison would put it after, because
// the backslash sorts after B. Paths equal in every level fall back to a case-sensitive
// comparison, so "a" and "A" still get a fixed order.
bool regKeyLess(const QString& a, const QString& b) {
    const QStringList la = a.split(u'\\');
    const QStringList lb = b.split(u'\\');
    const qsizetype common = std::min(la.size(), lb.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int c = la[i].toUpper().compare(lb[i].toUpper());
        if (c != 0)
            return c < 0;
    }
    if (la.size() != lb.size())
        return la.size() < lb.size();
    return a < b;
}

// Escapes only backslash and double quote, the two escapes readQuoted accepts. Line breaks are
// left as they are, which is why formatRegFile tests needsHexText first.
QString regQuoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

// True when the text cannot sit on one line inside quotes. That covers control characters other
// than tab, the Unicode line separators U+0085, U+2028 and U+2029, and any unpaired surrogate.
bool needsHexText(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != u'\t') || c == 0x85 || c == 0x2028 || c == 0x2029)
            return true;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

// Writes the header and a blank line, then for each key its [key] line, its values and a blank
// line, all ending in CRLF. A key or value name that needs hex cannot be written at all, so it
// ends the export with an error and no text. Text needing hex goes out as hex(1) UTF-16LE with a
// NUL. Any other type is written as hex with a note, because importing it again would be refused.
RegExport formatRegFile(const std::vector<RegKey>& keys) {
    RegExport result;
    QString out = kRegFileHeader + QStringLiteral("\r\n\r\n");
    for (const RegKey& key : keys) {
        if (needsHexText(key.path)) {
            result.error = QStringLiteral("the key %1 cannot be written to a registry file: its name holds a "
                                          "line break or control character")
                               .arg(regQuoted(key.path));
            return result;
        }
        out += u'[' + hiveOf(key.path) + QStringLiteral("]\r\n");
        for (const HiveStore::Value& v : key.values) {
            if (needsHexText(v.name)) {
                result.error =
                    QStringLiteral("the value %1 of key %2 cannot be written to a registry file: its "
                                   "name holds a line break or control character")
                        .arg(regQuoted(v.name), regQuoted(key.path));
                return result;
            }
            const QString name = valueNameText(v.name) + u'=';
            if (v.isText()) {
                if (needsHexText(v.text)) {
                    QByteArray bytes;
                    appendUtf16Le(bytes, v.text + QChar(0));
                    out += hexValueText(name + hexTypePrefix(1), bytes);
                } else {
                    out += name + regQuoted(v.text);
                }
            } else if (v.type == static_cast<int>(HiveStore::Type::Integer) && fitsInt32(v.integer)) {
                out += name + QStringLiteral("dword:") +
                       QString::number(static_cast<quint32>(v.integer), 16).rightJustified(8, u'0');
            } else {
                out += hexValueText(name + hexTypePrefix(v.type), otherTypeBytes(v));
                result.notes << QStringLiteral("the value %1 of key %2 has type %3, which the settings store "
                                               "cannot import again; it was written as %4")
                                    .arg(regQuoted(v.name), regQuoted(key.path))
                                    .arg(v.type)
                                    .arg(hexTypePrefix(v.type).chopped(1));
            }
            out += QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    result.text = out;
    return result;
}

QByteArray encodeRegFile(const QString& text, RegEncoding encoding) {
    // UTF-8 output carries no byte order mark, while the UTF-16LE output starts with the FF FE
    // mark that decodeLines checks for.
    if (encoding == RegEncoding::Utf8)
        return text.toUtf8();
    QByteArray out("\xFF\xFE");
    out.reserve(2 + text.size() * 2);
    appendUtf16Le(out, text);
    return out;
}

RegParse parseRegFile(const QByteArray& bytes) {
    RegParse result;
    std::vector<Line> lines;
    bool regedit4 = false;
    // Decoding errors stop the import before any parsing starts.
    if (auto error = decodeLines(bytes, lines, regedit4)) {
        result.error = error;
        return result;
    }
    try {
        // On a ParseFailure, run() never returns, so ops stays empty and only the error is set.
        result.ops = Parser(lines, regedit4).run();
    } catch (const ParseFailure& f) {
        result.error = f.error;
    }
    return result;
}

std::optional<std::vector<RegKey>> readHive(HiveStore& store, const QString& key) {
    // One transaction, so the snapshot is consistent while another instance writes.
    HiveStore::Transaction snapshot(store);
    // An empty key means the whole hive. A named key that does not exist gives nullopt rather than
    // an empty list.
    if (!key.isEmpty() && !store.keyExists(key))
        return std::nullopt;
    const QStringList paths = key.isEmpty() ? store.allKeys() : store.keyTree(key);
    // Sorted as regKeyLess() orders them, with each path split and folded once, not on every
    // comparison.
    struct Sortable {
        QStringList levels; // upper-cased
        // Points into paths, which outlives every use below.
        const QString* path;
    };
    std::vector<Sortable> sortable;
    sortable.reserve(paths.size());
    for (const QString& path : paths)
        sortable.push_back({path.toUpper().split(u'\\'), &path});
    std::sort(sortable.begin(), sortable.end(), [](const Sortable& a, const Sortable& b) {
        const qsizetype common = std::min(a.levels.size(), b.levels.size());
        for (qsizetype i = 0; i < common; ++i)
            if (const int c = a.levels[i].compare(b.levels[i]); c != 0)
                return c < 0;
        if (a.levels.size() != b.levels.size())
            return a.levels.size() < b.levels.size();
        // Paths equal in every folded level are ordered case-sensitively, as in regKeyLess.
        return *a.path < *b.path;
    });
    std::vector<RegKey> keys;
    keys.reserve(sortable.size());
    for (const Sortable& s : sortable)
        keys.push_back({*s.path, store.values(*s.path)});
    return keys;
}

std::optional<RegError> applyRegOps(HiveStore& store, const std::vector<RegOp>& ops) {
    HiveStore::Transaction transaction(store);
    // Without the transaction each change would stand on its own: refuse rather than half-apply.
    if (!transaction.isOpen())
        return RegError{0,
                        QStringLiteral("the settings file is busy (locked by another program); nothing was "
                                       "changed")};
    for (const RegOp& op : ops) {
        bool ok = false;
        QString what;
        switch (op.kind) {
        case RegOp::Kind::CreateKey:
            ok = store.createKey(op.key);
            what = QStringLiteral("create the key %1").arg(regQuoted(op.key));
            break;
        case RegOp::Kind::DeleteKey:
            ok = store.removeKey(op.key);
            what = QStringLiteral("delete the key %1").arg(regQuoted(op.key));
            break;
        case RegOp::Kind::SetText:
            ok = store.setText(op.key, op.name, op.text);
            what = QStringLiteral("store the value %1").arg(valueNameText(op.name));
            break;
        case RegOp::Kind::SetInteger:
            ok = store.setInteger(op.key, op.name, op.integer);
            what = QStringLiteral("store the value %1").arg(valueNameText(op.name));
            break;
        case RegOp::Kind::DeleteValue:
            ok = store.removeValue(op.key, op.name);
            what = QStringLiteral("delete the value %1").arg(valueNameText(op.name));
            break;
        }
        // Stops at the first refused operation and returns its file line, without calling
        // commit().
        if (!ok)
            return RegError{
                op.line, QStringLiteral("the settings store refused to %1; nothing was changed").arg(what)};
    }
    if (!transaction.commit())
        return RegError{0,
                        QStringLiteral("the settings store could not save the changes; nothing was changed")};
    return std::nullopt;
}

std::optional<RegError> importRegFile(HiveStore& store, const QByteArray& bytes) {
    // The whole file is parsed before the store is touched, so a syntax error anywhere stops the
    // import before anything is applied.
    const RegParse parsed = parseRegFile(bytes);
    if (parsed.error)
        return parsed.error;
    return applyRegOps(store, parsed.ops);
}

} // namespace vora
