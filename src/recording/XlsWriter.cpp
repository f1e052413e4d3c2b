/*
 * Writes the log table as an .xls workbook in which every non-empty cell is a label that refers to
 * a shared string. xlsWorkbookStream first walks the table, splitting its rows over sheets that
 * each repeat the header row, and collects the distinct texts. It then writes the workbook
 * globals, with one BOUNDSHEET per sheet and the shared string table, followed by each sheet's
 * records. Each BOUNDSHEET's offset is patched in once its sheet's position is known. xlsFileBytes
 * wraps the stream in a compound file named "Workbook", and exportXls writes that file; a progress
 * callback returning false cancels both.
 */
#include "recording/XlsWriter.h"

#include "platform/VoraError.h"
#include "recording/LogFile.h"
#include "recording/XlsCompoundFile.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>

#include <vector>

namespace vora {

namespace {

// Record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kExtSst = 0x00FF;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kWindow2 = 0x023E;

// The most data one record carries.
constexpr qsizetype kMaxRecordData = 8224;

// Sixteen style formats come first, so the single cell format used by every label has index 16.
constexpr int kStyleXfCount = 16;
constexpr quint16 kCellXf = kStyleXfCount; // the one cell format, right after the style formats

// Appends little-endian values to a byte array; each call returns the builder so that calls can
// chain.
class Bytes {
public:
    Bytes& u8(quint8 v) {
        data_.append(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        data_.append(b, 2);
        return *this;
    }
    Bytes& u32(quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        data_.append(b, 4);
        return *this;
    }
    Bytes& raw(const QByteArray& b) {
        data_.append(b);
        return *this;
    }
    qsizetype size() const { return data_.size(); }
    const QByteArray& data() const { return data_; }
    QByteArray& data() { return data_; }

private:
    QByteArray data_;
};

// Appends a 4-byte header (type, then body length) and the body. The length is cast to 16 bits,
// which is why appendSst splits its bodies.
void record(QByteArray& stream, quint16 type, const QByteArray& body) {
    Bytes header;
    header.u16(type).u16(static_cast<quint16>(body.size()));
    stream.append(header.data());
    stream.append(body);
}

// Any character above 0xFF makes the whole string two bytes per character; otherwise one byte
// each.
bool needsWideChars(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

// The narrow form keeps only each character's low byte, so callers pass wide as false only for
// text without characters above 0xFF.
void appendChars(Bytes& out, QStringView chars, bool wide) {
    for (QChar c : chars) {
        if (wide)
            out.u16(c.unicode());
        else
            out.u8(static_cast<quint8>(c.unicode()));
    }
}

// The globals pass 0x0005 as the substream type and each sheet passes 0x0010.
QByteArray bofBody(quint16 substreamType) {
    Bytes b;
    b.u16(0x0600).u16(substreamType).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x00000006);
    return b.data();
}

// The name is written narrow, after a one-byte length and a zero option byte.
QByteArray fontBody() {
    const QString name = QStringLiteral("Arial");
    Bytes b;
    b.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0);
    b.u8(static_cast<quint8>(name.size())).u8(0);
    appendChars(b, name, false);
    return b.data();
}

QByteArray xfBody(bool style, quint8 usedAttributes) {
    Bytes b;
    b.u16(0).u16(0);
    b.u16(style ? 0xFFF5 : 0x0001);            // style: locked, parent none; cell: locked, parent style 0
    b.u8(0x20).u8(0).u8(0).u8(usedAttributes); // bottom aligned
    b.u32(0).u32(0).u16(0x20C0);
    return b.data();
}

// The shared string table as an SST record followed by CONTINUE records. A string's header is
// never split; its characters may be, and the continued part starts with its own option byte.
// Then the EXTSST index: where every dsst-th string starts, in the stream and in its record.
void appendSst(QByteArray& stream, const std::vector<QString>& strings, quint32 references) {
    // At least 8 strings per bucket, more once there are over 1024, so the index stays near 128
    // buckets: 100 strings give 8 per bucket and 5000 give 40.
    const quint16 perBucket = static_cast<quint16>(std::max<size_t>(8, (strings.size() + 127) / 128));
    struct Start {
        size_t body;
        qsizetype offset;
    };
    std::vector<Start> bucketStarts;
    std::vector<QByteArray> bodies;
    Bytes body;
    body.u32(references).u32(static_cast<quint32>(strings.size()));
    auto flush = [&] {
        bodies.push_back(body.data());
        body = Bytes();
    };
    for (size_t i = 0; i < strings.size(); ++i) {
        const QString& s = strings[i];
        const bool wide = needsWideChars(s);
        const qsizetype charSize = wide ? 2 : 1;
        // A new CONTINUE body starts unless the 3-byte header and one character fit, so a string's
        // header is never split across records.
        if (body.size() + 3 + charSize > kMaxRecordData)
            flush();
        // Recorded after any flush, so it points at the string's header. bodies.size() indexes the
        // body still being filled.
        if (i % perBucket == 0)
            bucketStarts.push_back({bodies.size(), body.size()});
        body.u16(static_cast<quint16>(s.size())).u8(wide ? 1 : 0);
        QStringView rest(s);
        while (!rest.isEmpty()) {
            // Room is counted in whole characters. When a body is full, the next one begins with
            // the option byte repeating the width.
            const qsizetype room = (kMaxRecordData - body.size()) / charSize;
            if (room == 0) {
                flush();
                body.u8(wide ? 1 : 0);
                continue;
            }
            const qsizetype n = std::min(room, rest.size());
            appendChars(body, rest.first(n), wide);
            rest = rest.sliced(n);
        }
    }
    // With no strings, the body still holds its two 4-byte counts and becomes one SST record.
    if (body.size() > 0)
        flush();
    std::vector<qsizetype> recordStarts;
    for (size_t i = 0; i < bodies.size(); ++i) {
        recordStarts.push_back(stream.size());
        record(stream, i == 0 ? kSst : kContinue, bodies[i]);
    }
    Bytes index;
    index.u16(perBucket);
    for (const Start& start : bucketStarts) {
        // The offset in the body plus the 4-byte record header gives the position in the record;
        // adding the record's start gives the position in the stream.
        const qsizetype inRecord = 4 + start.offset; // counted from the record header
        index.u32(static_cast<quint32>(recordStarts[start.body] + inRecord))
            .u16(static_cast<quint16>(inRecord))
            .u16(0);
    }
    record(stream, kExtSst, index.data());
}

} // namespace

// A single sheet is "Sheet1"; several sheets are "Log", "Log (2)", "Log (3)" and so on.
QString xlsSheetName(int index, int sheets) {
    if (sheets <= 1)
        return QStringLiteral("Sheet1");
    return index == 0 ? QStringLiteral("Log") : QStringLiteral("Log (%1)").arg(index + 1);
}

// Each sheet holds the header plus kXlsMaxRows − 1 data rows, so this is rows − 1 divided by
// kXlsMaxRows − 1, rounded up. With M as kXlsMaxRows, M + 1 rows give 2 sheets.
int xlsSheetCount(int rows) {
    return rows <= kXlsMaxRows ? 1 : (rows - 1 + kXlsMaxRows - 2) / (kXlsMaxRows - 1);
}

std::optional<QByteArray> xlsWorkbookStream(const LogTable& table, const WorkProgress& progress) {
    const int columns = table.columnCount();
    const int rows = table.rowCount();
    if (columns > kXlsMaxColumns)
        throw VoraError(
            QStringLiteral("The log table (%1 columns) does not fit an .xls sheet (at most %2 columns)")
                .arg(columns)
                .arg(kXlsMaxColumns));
    const int sheets = xlsSheetCount(rows);
    constexpr int kDataRowsPerSheet = kXlsMaxRows - 1;

    // Cells and their shared strings, sheet by sheet and row by row. Every sheet starts with the
    // header row; sheet k's row i (i >= 1) is the table's row k * kDataRowsPerSheet + i.
    struct CellRef {
        quint16 row;
        quint16 column;
        quint32 string;
    };
    std::vector<std::vector<CellRef>> sheetCells(sheets);
    std::vector<int> sheetRows(sheets);
    std::vector<QString> strings;
    QHash<QString, quint32> stringIndex;
    quint32 references = 0;
    int rowsDone = 0;
    for (int k = 0; k < sheets; ++k) {
        // Rows in sheet k, header included: the header plus the data rows still left, capped at a
        // full sheet.
        const int end = std::min(rows - k * kDataRowsPerSheet, kXlsMaxRows);
        sheetRows[k] = end;
        for (int i = 0; i < end; ++i) {
            const int r = i == 0 ? 0 : k * kDataRowsPerSheet + i;
            for (int c = 0; c < columns; ++c) {
                QString text = table.cell(c, r);
                // Carriage returns are removed. Cells that end up empty get no record and no
                // string.
                text.remove(u'\r');
                if (text.isEmpty())
                    continue;
                // Truncation comes before the lookup, so texts that agree up to the limit share
                // one string.
                text.truncate(kXlsMaxTextLength);
                // Distinct texts get increasing indices in first-seen order; references counts
                // every cell, and both counts go into the SST header.
                auto it = stringIndex.constFind(text);
                if (it == stringIndex.constEnd()) {
                    it = stringIndex.insert(text, static_cast<quint32>(strings.size()));
                    strings.push_back(text);
                }
                sheetCells[k].push_back({static_cast<quint16>(i), static_cast<quint16>(c), it.value()});
                ++references;
            }
            // Progress is reported every 4000 rows across all sheets, each sheet's header row
            // included; a false return abandons the work with no result.
            if (progress && ++rowsDone % 4000 == 0 && !progress(rowsDone, rows))
                return std::nullopt;
        }
    }

    // Workbook globals.
    QByteArray stream;
    record(stream, kBof, bofBody(0x0005));
    record(stream, kCodePage, Bytes().u16(1200).data());
    record(stream, kWindow1,
           Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).data());
    for (int i = 0; i < 4; ++i)
        record(stream, kFont, fontBody());
    // Only the first style format passes 0 as its used attributes; the other fifteen pass 0xF4.
    for (int i = 0; i < kStyleXfCount; ++i)
        record(stream, kXf, xfBody(true, i == 0 ? 0x00 : 0xF4));
    record(stream, kXf, xfBody(false, 0x00));
    record(stream, kStyle, Bytes().u16(0x8000).u8(0).u8(0xFF).data());
    // A BOUNDSHEET's first field is its sheet's stream offset, which is not known yet. It is
    // written as zero and its position remembered.
    std::vector<qsizetype> sheetPositionAt;
    for (int k = 0; k < sheets; ++k) {
        const QString sheetName = xlsSheetName(k, sheets);
        Bytes boundSheet;
        boundSheet.u32(0).u8(0).u8(0).u8(static_cast<quint8>(sheetName.size())).u8(0);
        appendChars(boundSheet, sheetName, false);
        sheetPositionAt.push_back(stream.size() + 4); // first field of the record's body
        record(stream, kBoundSheet, boundSheet.data());
    }
    appendSst(stream, strings, references);
    record(stream, kEof, {});

    // The sheets.
    for (int k = 0; k < sheets; ++k) {
        // The sheet starts at the current stream end; that offset replaces the zero in its
        // BOUNDSHEET.
        qToLittleEndian(static_cast<quint32>(stream.size()), stream.data() + sheetPositionAt[k]);
        record(stream, kBof, bofBody(0x0010));
        record(stream, kDimensions,
               Bytes()
                   .u32(0)
                   .u32(static_cast<quint32>(sheetRows[k]))
                   .u16(0)
                   .u16(static_cast<quint16>(columns))
                   .u16(0)
                   .data());
        // Each label record takes 14 bytes, a 4-byte header and a 10-byte body, plus slack for the
        // closing records.
        stream.reserve(stream.size() + static_cast<qsizetype>(sheetCells[k].size()) * 14 + 64);
        for (const CellRef& cell : sheetCells[k])
            record(stream, kLabelSst,
                   Bytes().u16(cell.row).u16(cell.column).u16(kCellXf).u32(cell.string).data());
        // Only the first sheet is selected.
        record(
            stream, kWindow2,
            Bytes().u16(k == 0 ? 0x06B6 : 0x04B6).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0).data());
        record(stream, kEof, {});
    }
    return stream;
}

std::optional<QByteArray> xlsFileBytes(const LogTable& table, const WorkProgress& progress) {
    auto stream = xlsWorkbookStream(table, progress);
    if (!stream)
        return std::nullopt;
    return compoundFileBytes(QStringLiteral("Workbook"), *stream);
}

// Returns 0 when the progress callback cancels; otherwise the number of sheets, computed from the
// same row count the stream was built from.
int exportXls(const LogTable& table, const QString& fileName, const WorkProgress& progress) {
    const auto bytes = xlsFileBytes(table, progress);
    if (!bytes)
        return 0;
    writeFileAtomically(fileName, *bytes);
    return xlsSheetCount(table.rowCount());
}

} // namespace vora
