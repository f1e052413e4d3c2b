// libFuzzer target: reading a log file into the history. The first byte picks the regional
// format and the time zone; any further bytes, read as a log file, must end in samples that
// are finite, dated and of the history's channels, or in a VoraError, never in a crash.
#include "history/HistoryImport.h"
#include "platform/VoraError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const QTimeZone zones[] = {QTimeZone("Europe/Berlin"), QTimeZone::utc(),
                                      QTimeZone("America/New_York"), QTimeZone("Australia/Lord_Howe")};
    static const char* const dates[] = {"dd.MM.yyyy", "dd.MM.yy", "M/d/yy", "yyyy-MM-dd"};
    vora::RegionalFormat format;
    format.shortDateFormat = QString::fromLatin1(dates[data[0] & 3]);
    format.decimalSeparator = data[0] & 4 ? QChar(u'.') : QChar(u',');
    const QTimeZone& zone = zones[(data[0] >> 3) & 3];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    vora::LogImport got;
    try {
        got = vora::readLogImport(bytes, QStringLiteral("fuzz.log"), format, zone);
    } catch (const vora::VoraError&) {
        return 0;
    }
    int total = 0;
    for (const auto& channel : got.samples)
        for (const vora::StoredSample& s : channel) {
            if (!std::isfinite(s.value) || std::abs(s.utcOffset) > 18 * 3600)
                __builtin_trap();
            ++total;
        }
    if (total != got.sampleCount() || got.undatedRows > got.rowsWithValues)
        __builtin_trap();
    return 0;
}
