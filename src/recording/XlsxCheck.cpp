/*
 * Reads back a finished zip archive through a memory mapping and reports the first problem it
 * finds as text. It first locates the end-of-central-directory record, or the zip64 records when
 * fields are saturated, and then walks every central directory entry. Each .xml or .rels part is
 * inflated with zlib by inflatePart and checked against the size and CRC recorded for it. The last
 * bytes of each such part must be a closing tag. Bytes bounds-checks every read of the mapping,
 * and Entry carries one directory record's fields into inflatePart.
 */
#include "recording/XlsxCheck.h"

#include <QFile>

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace vora {

namespace {

// Record signatures of the ZIP format, compared as little-endian 32-bit values; kSaturated32 marks
// a 32-bit field whose real value lives in zip64 records.
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64EndRecord = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::uint32_t kCentralEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kSaturated32 = 0xFFFFFFFF;

// Little-endian fields of the mapped file, refusing any read beyond its end.
class Bytes {
public:
    Bytes(const uchar* data, qint64 size)
        : data_(data)
        , size_(size) {}
    // Written as at <= size_ - n rather than at + n <= size_ so the sum cannot overflow; n = 0 at
    // the very end is allowed.
    bool has(qint64 at, qint64 n) const { return at >= 0 && n >= 0 && at <= size_ - n; }
    // Assembles n bytes from the highest address down, so bytes 01 02 give 0x0201; callers must
    // have checked has() for the same range first.
    std::uint64_t le(qint64 at, int n) const {
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | data_[at + i];
        return v;
    }
    const uchar* at(qint64 offset) const { return data_ + offset; }
    qint64 size() const { return size_; }

private:
    const uchar* data_;
    qint64 size_;
};

// One central directory record; packed is the compressed size, size the inflated size, offset the
// position of the part's local header.
struct Entry {
    QString name;
    std::uint32_t crc = 0;
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// The part's bytes inflated, checked against its recorded size and checksum; returns the
// problem or an empty text, and the part's last bytes in `tail`.
QString inflatePart(const Bytes& zip, const Entry& e, QByteArray& tail) {
    // The local header's fixed part is 30 bytes, and its own name and extra lengths (at +26 and
    // +28) decide where the data starts; they may differ from the directory's.
    if (!zip.has(static_cast<qint64>(e.offset), 30) ||
        zip.le(static_cast<qint64>(e.offset), 4) != kLocalHeader)
        return QStringLiteral("part %1 is missing").arg(e.name);
    const qint64 method = static_cast<qint64>(zip.le(static_cast<qint64>(e.offset) + 8, 2));
    const qint64 start = static_cast<qint64>(e.offset) + 30 +
                         static_cast<qint64>(zip.le(static_cast<qint64>(e.offset) + 26, 2)) +
                         static_cast<qint64>(zip.le(static_cast<qint64>(e.offset) + 28, 2));
    if (!zip.has(start, static_cast<qint64>(e.packed)))
        return QStringLiteral("part %1 is cut short").arg(e.name);
    // crc and total cover the inflated bytes; tail keeps only the last 64, carried across chunks
    // so a closing tag split over two chunks is still seen whole.
    uLong crc = crc32(0, nullptr, 0);
    std::uint64_t total = 0;
    auto take = [&](const uchar* p, std::size_t n) {
        crc = crc32(crc, p, static_cast<uInt>(n));
        total += n;
        const qsizetype keep = std::min<qsizetype>(static_cast<qsizetype>(n), 64);
        // Up to 64 new bytes are appended and the result cut to its last 64: a full 64-byte tail
        // plus a 10-byte chunk gives 74 bytes, of which the last 64 stay.
        tail = (tail + QByteArray(reinterpret_cast<const char*>(p + n - keep), keep)).right(64);
    };
    // Method 0 (stored): the bytes are hashed straight from the mapping in 1 MiB pieces.
    if (method == 0) {
        for (std::uint64_t done = 0; done < e.packed;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(e.packed - done, 1u << 20));
            take(zip.at(start + static_cast<qint64>(done)), n);
            done += n;
        }
    } else if (method == 8) {
        z_stream z{};
        // Negative window bits select raw deflate, since zip parts carry no zlib header.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return QStringLiteral("part %1 cannot be read").arg(e.name);
        std::uint64_t fed = 0;
        uchar out[1 << 16];
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            // New input is handed over 1 MiB at a time, only once inflate has used up the previous
            // slice.
            if (z.avail_in == 0 && fed < e.packed) {
                const std::uint64_t n = std::min<std::uint64_t>(e.packed - fed, 1u << 20);
                z.next_in = const_cast<uchar*>(zip.at(start + static_cast<qint64>(fed)));
                z.avail_in = static_cast<uInt>(n);
                fed += n;
            }
            z.next_out = out;
            z.avail_out = sizeof out;
            rc = inflate(&z, Z_NO_FLUSH);
            take(out, sizeof out - z.avail_out);
            if (rc != Z_OK && rc != Z_STREAM_END)
                break;
            // Input exhausted and output room left without reaching the stream's end means the
            // data stops early; leaving here keeps rc at Z_OK, which is reported as damage instead
            // of looping forever.
            if (rc == Z_OK && z.avail_in == 0 && fed >= e.packed && z.avail_out != 0)
                break;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            return QStringLiteral("part %1 is damaged").arg(e.name);
    } else {
        return QStringLiteral("part %1 is stored in an unknown way").arg(e.name);
    }
    if (total != e.size || crc != e.crc)
        return QStringLiteral("part %1 does not match its checksum").arg(e.name);
    return {};
}

} // namespace

QString xlsxDamage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read back: %1").arg(file.errorString());
    const qint64 size = file.size();
    if (size < 22)
        return QStringLiteral("it is cut short (%1 bytes)").arg(size);
    const uchar* mapped = file.map(0, size);
    if (!mapped)
        return QStringLiteral("it cannot be read back: %1").arg(file.errorString());
    const Bytes zip(mapped, size);

    qint64 end = -1;
    // Scans backwards from the last offset where the 22-byte end record fits, reaching at most
    // 65535 bytes further to step over an archive comment.
    for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at)
        if (zip.le(at, 4) == kEndRecord) {
            end = at;
            break;
        }
    if (end < 0)
        return QStringLiteral("its end record is missing: the file is cut short");
    // A count of 0xFFFF or a saturated directory offset sends the reader to the zip64 end record,
    // found through the 20-byte locator just before the end record.
    std::uint64_t count = zip.le(end + 10, 2);
    std::uint64_t directory = zip.le(end + 16, 4);
    if (directory == kSaturated32 || count == 0xFFFF) {
        const qint64 locator = end - 20;
        if (!zip.has(locator, 20) || zip.le(locator, 4) != kZip64Locator)
            return QStringLiteral("its end record is damaged");
        const qint64 end64 = static_cast<qint64>(zip.le(locator + 8, 8));
        if (!zip.has(end64, 56) || zip.le(end64, 4) != kZip64EndRecord)
            return QStringLiteral("its end record is damaged");
        count = zip.le(end64 + 32, 8);
        directory = zip.le(end64 + 48, 8);
    }
    bool sawSheet = false;
    qint64 at = static_cast<qint64>(directory);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!zip.has(at, 46) || zip.le(at, 4) != kCentralEntry)
            return QStringLiteral("its directory is damaged");
        Entry e;
        e.crc = static_cast<std::uint32_t>(zip.le(at + 16, 4));
        e.packed = zip.le(at + 20, 4);
        e.size = zip.le(at + 24, 4);
        e.offset = zip.le(at + 42, 4);
        const qint64 nameLength = static_cast<qint64>(zip.le(at + 28, 2));
        const qint64 extraLength = static_cast<qint64>(zip.le(at + 30, 2));
        const qint64 commentLength = static_cast<qint64>(zip.le(at + 32, 2));
        if (!zip.has(at + 46, nameLength + extraLength))
            return QStringLiteral("its directory is damaged");
        e.name = QString::fromUtf8(reinterpret_cast<const char*>(zip.at(at + 46)), nameLength);
        // Sizes too big for their field are in the zip64 extra field, in this order.
        for (qint64 x = at + 46 + nameLength; x + 4 <= at + 46 + nameLength + extraLength;) {
            const std::uint64_t id = zip.le(x, 2);
            const qint64 length = static_cast<qint64>(zip.le(x + 2, 2));
            // Only the zip64 field (id 1) is read; f advances only past values that were
            // saturated, so when only the offset is saturated it comes from the first 8 bytes.
            if (id == 1) {
                qint64 f = x + 4;
                for (std::uint64_t* field : {&e.size, &e.packed, &e.offset})
                    if (*field == kSaturated32 && f + 8 <= x + 4 + length) {
                        *field = zip.le(f, 8);
                        f += 8;
                    }
            }
            x += 4 + length;
        }
        // The position moves to the next record before any part is skipped, so skipped entries
        // still keep the walk aligned.
        at += 46 + nameLength + extraLength + commentLength;
        if (!e.name.endsWith(QLatin1StringView(".xml")) && !e.name.endsWith(QLatin1StringView(".rels")))
            continue;
        QByteArray tail;
        if (const QString problem = inflatePart(zip, e, tail); !problem.isEmpty())
            return problem;
        // Trailing whitespace and newlines are dropped so the test sees the last tag itself.
        tail = tail.trimmed();
        const bool sheet = e.name.startsWith(QLatin1StringView("xl/worksheets/sheet"));
        sawSheet = sawSheet || sheet;
        if (!tail.endsWith('>') || (sheet && !tail.endsWith("</worksheet>")))
            return QStringLiteral("part %1 is cut short").arg(e.name);
    }
    // An archive whose parts are all intact but which holds no worksheet part is still refused.
    if (!sawSheet)
        return QStringLiteral("it holds no worksheet");
    return {};
}

} // namespace vora
