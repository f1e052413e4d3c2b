#pragma once

#include <QDate>
#include <QTimeZone>

namespace vora {

// A span of time in UTC seconds, `from` included, `to` excluded.
struct HistoryPeriod {
    qint64 from = 0;
    qint64 to = 0;
    qint64 length() const { return to - from; }
    bool operator==(const HistoryPeriod&) const = default;
};

enum class PeriodKind { Day, Week, Month, Year };

// The local day, week (Monday to Sunday), month or year holding `date`, from local midnight to
// local midnight in `zone`: a day of a daylight-saving change lasts 23 or 25 hours.
HistoryPeriod periodOf(PeriodKind kind, const QDate& date, const QTimeZone& zone);
// From the start of `first` to the end of `last` (local days).
HistoryPeriod periodBetween(const QDate& first, const QDate& last, const QTimeZone& zone);

// Which stored form a chart reads: every sample, minute summaries or hour summaries.
enum class HistoryLevel { Samples, Minutes, Hours };
// Samples up to two days, minutes up to sixteen, hours beyond.
HistoryLevel levelFor(qint64 seconds);
// Seconds between two neighbouring points of a level.
qint64 levelStep(HistoryLevel level);

} // namespace vora
