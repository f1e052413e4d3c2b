/*
 * Converts local-time QDateTime values to epoch milliseconds, caching the zone offset in shared
 * members keyed by local wall-clock minute; offsetFromUtc reuses that cache.
 */
#include "platform/LocalEpoch.h"

namespace vora {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMsPerMinute = 60'000;
const qint64 kEpochDay = QDate(1970, 1, 1).toJulianDay();

qint64 floorDiv(qint64 a, qint64 b) {
    // Rounds toward negative infinity, so floorDiv(-1, 60000) gives -1, not 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

qint64 LocalEpoch::msecs(const QDateTime& time) {
    if (time.timeSpec() != Qt::LocalTime || !time.isValid())
        return time.toMSecsSinceEpoch(); // UTC and fixed offsets convert without the zone
    const qint64 local =
        (time.date().toJulianDay() - kEpochDay) * kMsPerDay + time.time().msecsSinceStartOfDay();
    const qint64 minute = floorDiv(local, kMsPerMinute);
    // Qt is asked for the offset only when the local minute changes.
    if (minute != minute_) {
        offsetMs_ = local - time.toMSecsSinceEpoch();
        minute_ = minute;
    }
    return local - offsetMs_;
}

int LocalEpoch::offsetFromUtc(const QDateTime& time) {
    if (time.timeSpec() != Qt::LocalTime || !time.isValid())
        return time.offsetFromUtc();
    // Called to refresh offsetMs_ for this time's minute.
    msecs(time);
    return static_cast<int>(offsetMs_ / 1000);
}

} // namespace vora
