/*
 * Checks that history periods run between local midnights in the Berlin zone, so a daylight-saving
 * day lasts 23 or 25 hours. Each such day is written second by second with the zone's offset of
 * that moment, then read back and checked for its length, its offsets and its hourly summaries.
 * Weeks, months, years and a range between two dates are checked the same way. The last test
 * checks which stored level each period length reads.
 */
#include "HistoryRig.h"

#include "history/HistoryPeriod.h"
#include "history/HistoryWriter.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vora {
namespace {

const QTimeZone kBerlin("Europe/Berlin");

struct DayCase {
    const char* name;
    QDate date;
    qint64 seconds;
    int offsetAtStart;
    int offsetAtEnd;
    // Example: the spring day runs from local 00:00 to 03:00 at +3600, which is two real hours, so
    // 2 * 3600.
    qint64 secondsAtStartOffset; // how long the day runs at its first offset
};

class DaylightSavingDayTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(DaylightSavingDayTest, ADayIsStoredAndReadWithItsRealLengthAndOffsets) {
    const DayCase& c = GetParam();
    const HistoryPeriod day = periodOf(PeriodKind::Day, c.date, kBerlin);
    ASSERT_EQ(day.length(), c.seconds);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(day.from, kBerlin).time(), QTime(0, 0));

    const auto dir = test::memoryTempDir();
    const QString path = dir->path() + QStringLiteral("/history.sqlite3");
    HistoryWriter w(path);
    w.open();
    // One channel at every second of the day, and an hour either side, with the zone's offset.
    for (qint64 s = day.from - 3600; s < day.to + 3600; ++s) {
        FrameSamples samples;
        // Index 4 is the slot read back below as channel 5.
        samples[4] =
            HistorySample{static_cast<float>(s % 1000), 0, QStringLiteral("A"), QStringLiteral("Pv")};
        w.add(HistoryFrame{s, kBerlin.offsetFromUtc(QDateTime::fromSecsSinceEpoch(s, Qt::UTC)), samples});
        // Commits every two hours of UTC seconds, so the day is spread over several transactions
        // rather than one.
        if (s % 7200 == 0)
            w.commit();
    }
    w.commit();

    HistoryReader r(path);
    const auto got = r.samples(5, day.from, day.to);
    // The range is half-open, [from, to), so the hour on either side is excluded.
    ASSERT_EQ(static_cast<qint64>(got.size()), c.seconds);
    EXPECT_EQ(got.front().utcOffset, c.offsetAtStart);
    EXPECT_EQ(got.back().utcOffset, c.offsetAtEnd);
    const auto atStart = std::count_if(got.begin(), got.end(),
                                       [&](const StoredSample& s) { return s.utcOffset == c.offsetAtStart; });
    EXPECT_EQ(atStart, c.secondsAtStartOffset);
    // Every local wall-clock time shown for a sample is the one the zone had then.
    for (const StoredSample& s : got)
        ASSERT_EQ(QDateTime::fromSecsSinceEpoch(s.second + s.utcOffset, Qt::UTC).date(), c.date);
    // The day's hours: 23 or 25 summaries.
    EXPECT_EQ(static_cast<qint64>(r.hours(5, day.from, day.to).size()), c.seconds / 3600);
}

INSTANTIATE_TEST_SUITE_P(
    Berlin, DaylightSavingDayTest,
    ::testing::Values(DayCase{"spring_23_hours", QDate(2026, 3, 29), 23 * 3600, 3600, 7200, 2 * 3600},
                      DayCase{"autumn_25_hours", QDate(2026, 10, 25), 25 * 3600, 7200, 3600, 3 * 3600},
                      DayCase{"plain_day", QDate(2026, 7, 1), 24 * 3600, 7200, 7200, 24 * 3600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryPeriodTest, WeeksMonthsAndYearsRunFromLocalMidnightToLocalMidnight) {
    // 29 October 2026 is a Thursday. Its week starts on Monday 26 October at local midnight.
    const QDate thursday(2026, 10, 29);
    const HistoryPeriod week = periodOf(PeriodKind::Week, thursday, kBerlin);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(week.from, kBerlin),
              QDateTime(QDate(2026, 10, 26), QTime(0, 0), kBerlin));
    EXPECT_EQ(week.length(), 7 * 86400);
    // October 2026 holds the autumn change: one hour longer.
    EXPECT_EQ(periodOf(PeriodKind::Month, thursday, kBerlin).length(), 31 * 86400 + 3600);
    EXPECT_EQ(periodOf(PeriodKind::Year, thursday, kBerlin).length(), 365 * 86400);
    // The later date comes first, and the span still covers 28, 29 and 30 March whole, less the
    // hour lost on the 29th.
    EXPECT_EQ(periodBetween(QDate(2026, 3, 30), QDate(2026, 3, 28), kBerlin).length(), 3 * 86400 - 3600);
}

TEST(HistoryPeriodTest, LongerPeriodsReadCoarserForms) {
    // A day reads single samples, a week reads minutes, and a month or more reads hours.
    EXPECT_EQ(levelFor(86400), HistoryLevel::Samples);
    EXPECT_EQ(levelFor(7 * 86400), HistoryLevel::Minutes);
    EXPECT_EQ(levelFor(31 * 86400), HistoryLevel::Hours);
    EXPECT_EQ(levelFor(366 * 86400), HistoryLevel::Hours);
}

} // namespace
} // namespace vora
