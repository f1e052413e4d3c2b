/*
 * Turns calendar choices into spans of UTC seconds and picks a stored level for a span's length.
 * periodOf and periodBetween first settle the local boundary dates, then convert each date's local
 * midnight in the zone into UTC seconds, so spans follow daylight-saving changes. levelFor and
 * levelStep map a length to a level and to its spacing between points.
 */
#include "history/HistoryPeriod.h"

#include <QDateTime>

namespace vora {

namespace {

qint64 localMidnight(const QDate& date, const QTimeZone& zone) {
    return QDateTime(date, QTime(0, 0), zone).toSecsSinceEpoch();
}

} // namespace

HistoryPeriod periodOf(PeriodKind kind, const QDate& date, const QTimeZone& zone) {
    QDate first = date;
    QDate next = date.addDays(1);
    switch (kind) {
    case PeriodKind::Day:
        break;
    case PeriodKind::Week:
        // dayOfWeek counts Monday as 1 and Sunday as 7, so a Thursday (4) steps back 3 days to its
        // Monday.
        first = date.addDays(1 - date.dayOfWeek());
        next = first.addDays(7);
        break;
    case PeriodKind::Month:
        first = QDate(date.year(), date.month(), 1);
        next = first.addMonths(1);
        break;
    case PeriodKind::Year:
        first = QDate(date.year(), 1, 1);
        next = first.addYears(1);
        break;
    }
    return {localMidnight(first, zone), localMidnight(next, zone)};
}

HistoryPeriod periodBetween(const QDate& first, const QDate& last, const QTimeZone& zone) {
    const QDate a = std::min(first, last);
    const QDate b = std::max(first, last);
    return {localMidnight(a, zone), localMidnight(b.addDays(1), zone)};
}

HistoryLevel levelFor(qint64 seconds) {
    // Both bounds are inclusive: exactly 172800 seconds still reads samples, while 172801 reads
    // minutes.
    if (seconds <= 2 * 86400)
        return HistoryLevel::Samples;
    if (seconds <= 16 * 86400)
        return HistoryLevel::Minutes;
    return HistoryLevel::Hours;
}

qint64 levelStep(HistoryLevel level) {
    switch (level) {
    case HistoryLevel::Samples:
        return 1;
    case HistoryLevel::Minutes:
        return 60;
    case HistoryLevel::Hours:
        return 3600;
    }
    return 1;
}

} // namespace vora
