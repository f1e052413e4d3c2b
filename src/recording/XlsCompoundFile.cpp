/*
 * Builds the bytes of a compound file holding one stream. The file is laid out as the header, the
 * stream sectors, one directory sector, the FAT sectors and then the DIFAT sectors, in that order.
 * The sector counts are settled first by iterating until they stop changing. The FAT chain is then
 * filled, and each region is written into a zero-filled buffer at its sector's offset. The header
 * lists the first 109 FAT sectors; any further ones are chained through DIFAT sectors.
 */
#include "recording/XlsCompoundFile.h"

#include "platform/VoraError.h"

#include <QtEndian>

#include <vector>

namespace vora {

namespace {

constexpr int kSectorSize = 512;
constexpr int kIdsPerSector = kSectorSize / 4;
constexpr int kHeaderDifatEntries = 109;
constexpr int kMiniStreamCutoff = 4096;
constexpr int kDirEntrySize = 128;

// Markers kept in FAT entries (free, end of chain, a FAT sector, a DIFAT sector); kNoStream marks
// an absent sibling or child link in a directory entry.
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

// Rounds up for positive b: ceilDiv(4096, 512) is 8 and ceilDiv(4097, 512) is 9.
qint64 ceilDiv(qint64 a, qint64 b) {
    return (a + b - 1) / b;
}

// Writes in place, so `out` must already be large enough at `at`; every caller sizes its buffer
// first.
void put16(QByteArray& out, qsizetype at, quint16 value) {
    qToLittleEndian(value, out.data() + at);
}

void put32(QByteArray& out, qsizetype at, quint32 value) {
    qToLittleEndian(value, out.data() + at);
}

// One 128-byte directory entry.
QByteArray dirEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    // An unused entry (type 0) stays all zeros except its three links, which are set to kNoStream.
    QByteArray e(kDirEntrySize, '\0');
    put32(e, 68, kNoStream); // left sibling
    put32(e, 72, kNoStream); // right sibling
    put32(e, 76, kNoStream); // child
    if (type == 0)
        return e;
    // At most 31 UTF-16 units are kept, so the terminating zero fits in the 64-byte name field.
    // The length field counts that terminator in bytes, so "Workbook" gives 18.
    const QString shortName = name.left(31);
    for (qsizetype i = 0; i < shortName.size(); ++i)
        put16(e, 2 * i, shortName[i].unicode());
    put16(e, 64, static_cast<quint16>((shortName.size() + 1) * 2));
    e[66] = static_cast<char>(type);
    e[67] = 1; // black
    // Replaces the kNoStream default: the root entry points at entry 1, the stream.
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

} // namespace

QByteArray compoundFileBytes(const QString& streamName, const QByteArray& stream) {
    if (stream.size() > 0x7FFFFFFF)
        throw VoraError(QStringLiteral("The workbook is too large"));
    // Padding makes a 100-byte stream take 4096 bytes, which is 8 sectors. The directory records
    // this padded size.
    const qint64 streamSize = std::max<qint64>(stream.size(), kMiniStreamCutoff);
    const qint64 streamSectors = ceilDiv(streamSize, kSectorSize);
    constexpr qint64 dirSectors = 1;

    // The FAT also maps its own sectors and the DIFAT's: grow both until they fit.
    qint64 fatSectors = 0;
    qint64 difatSectors = 0;
    // The FAT must map every sector, its own sectors and the DIFAT sectors included, so adding FAT
    // sectors can raise the total. For example, 10000 stream sectors plus 1 directory sector need
    // 79 FAT sectors; the new total of 10080 still needs 79, so the loop stops with no DIFAT
    // sectors.
    for (;;) {
        const qint64 total = streamSectors + dirSectors + fatSectors + difatSectors;
        const qint64 needFat = ceilDiv(total, kIdsPerSector);
        const qint64 needDifat =
            needFat > kHeaderDifatEntries ? ceilDiv(needFat - kHeaderDifatEntries, kIdsPerSector - 1) : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const quint32 dirStart = static_cast<quint32>(streamSectors);
    const quint32 fatStart = dirStart + dirSectors;
    const quint32 difatStart = fatStart + static_cast<quint32>(fatSectors);
    const qint64 totalSectors = streamSectors + dirSectors + fatSectors + difatSectors;

    // The FAT has whole sectors of 128 entries; entries beyond the last used sector stay free.
    std::vector<quint32> fat(static_cast<size_t>(fatSectors * kIdsPerSector), kFreeSector);
    // Chains the stream's sectors in order from sector 0; its last sector ends the chain.
    for (quint32 s = 0; s < dirStart; ++s)
        fat[s] = s + 1 == dirStart ? kEndOfChain : s + 1;
    fat[dirStart] = kEndOfChain;
    for (qint64 i = 0; i < fatSectors; ++i)
        fat[fatStart + i] = kFatSector;
    for (qint64 i = 0; i < difatSectors; ++i)
        fat[difatStart + i] = kDifatSector;

    // One more sector for the header, which is not numbered: sector n starts at byte 512 × (n +
    // 1).
    QByteArray out(kSectorSize * (1 + totalSectors), '\0');

    // Header.
    out.replace(0, 8, QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    put16(out, 24, 0x003E); // minor version
    put16(out, 26, 0x0003); // major version: 512-byte sectors
    put16(out, 28, 0xFFFE); // little-endian
    put16(out, 30, 9);      // sector shift
    put16(out, 32, 6);      // mini sector shift
    put32(out, 44, static_cast<quint32>(fatSectors));
    put32(out, 48, dirStart);
    put32(out, 56, kMiniStreamCutoff);
    put32(out, 60, kEndOfChain); // no mini FAT
    // With no DIFAT sectors the header's DIFAT start holds the end-of-chain marker.
    put32(out, 68, difatSectors ? difatStart : kEndOfChain);
    put32(out, 72, static_cast<quint32>(difatSectors));
    // The header's 109 slots name the first FAT sectors; unused slots are marked free.
    for (int i = 0; i < kHeaderDifatEntries; ++i)
        put32(out, 76 + 4 * i, i < fatSectors ? fatStart + i : kFreeSector);

    auto sectorOffset = [](qint64 sector) { return static_cast<qsizetype>(kSectorSize * (1 + sector)); };

    // Stream, padded with zeros up to its sectors' end.
    out.replace(sectorOffset(0), stream.size(), stream);

    // Directory: the root entry, the stream, two unused entries.
    QByteArray dir = dirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dir += dirEntry(streamName, 2, kNoStream, 0, static_cast<quint32>(streamSize));
    dir += dirEntry({}, 0, 0, 0, 0);
    dir += dirEntry({}, 0, 0, 0, 0);
    out.replace(sectorOffset(dirStart), dir.size(), dir);

    // FAT.
    const qsizetype fatAt = sectorOffset(fatStart);
    // The FAT sectors are consecutive, so the whole array is written as one run.
    for (size_t i = 0; i < fat.size(); ++i)
        put32(out, fatAt + 4 * static_cast<qsizetype>(i), fat[i]);

    // DIFAT sectors: 127 FAT sector numbers each, then the next DIFAT sector.
    for (qint64 d = 0; d < difatSectors; ++d) {
        const qsizetype at = sectorOffset(difatStart + d);
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            const qint64 fatIndex = kHeaderDifatEntries + d * (kIdsPerSector - 1) + i;
            put32(out, at + 4 * i,
                  fatIndex < fatSectors ? fatStart + static_cast<quint32>(fatIndex) : kFreeSector);
        }
        put32(out, at + 4 * (kIdsPerSector - 1),
              d + 1 < difatSectors ? difatStart + static_cast<quint32>(d + 1) : kEndOfChain);
    }
    return out;
}

} // namespace vora
