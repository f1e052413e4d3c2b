/*
 * Tests how the history file stores energy counts and events and reads them back. Increments go in
 * per minute through HistoryWriter::addEnergy or HistoryRecorder::recordEnergy. The reader sums
 * them into local-time bars for days, months and years, gives today's and lifetime totals for a
 * restore even after pruning, and returns events in a half-open millisecond range. The EnergyFile
 * fixture gives each test a fresh file in a temporary directory, plus a seed helper that writes
 * one increment per minute and commits. The parameterized bar cases rely on that seed falling
 * across Berlin's two daylight-saving changes.
 */
#include "HistoryRig.h"

#include "channels/AlarmEvaluator.h"
#include "history/HistoryEnergy.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace vora {
namespace {

using namespace std::chrono_literals;
using Dir = EnergyCounter::Direction;
using Kind = EnergyCounterId::Kind;

// Berlin is used for its clock changes, which give local days of 23 and 25 hours.
const QTimeZone kBerlin("Europe/Berlin");
const EnergyCounterId kPower1{Kind::Energy, 1};
const EnergyCounterId kCharge2{Kind::Charge, 2};

// Every string passed here ends in Z, so it is read as UTC and the result is an absolute instant
// in milliseconds.
qint64 utcMs(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// Only increments of direction `d` are summed, so a signed counter's In and Out parts can be
// checked apart.
double sumOf(const std::vector<EnergyIncrement>& v, Dir d = Dir::In) {
    double s = 0;
    for (const EnergyIncrement& i : v)
        if (i.direction == d)
            s += i.amount;
    return s;
}

// `dir` is declared before `path` and so is built first; `path` needs it, and swapping the two
// members would read an empty pointer.
struct EnergyFile : ::testing::Test {
    std::unique_ptr<QTemporaryDir> dir = test::memoryTempDir();
    QString path = dir->path() + QStringLiteral("/history.sqlite3");

    // `amount` in every minute of [from, to) (UTC), written as a live count would.
    void seed(HistoryWriter& w, EnergyCounterId id, Dir d, const char* from, const char* to, double amount) {
        std::vector<EnergyIncrement> v;
        // Half open: 27 March to 2 April 00:00 gives 6 × 1440 = 8640 minute starts, the last at 1
        // April 23:59.
        for (qint64 m = utcMs(from); m < utcMs(to); m += 60000)
            v.push_back({id, m, d, amount});
        w.addEnergy(v);
        // Each seed call is committed on its own, so later seeds add to a file already holding
        // earlier ones.
        w.commit();
    }
};

TEST_F(EnergyFile, AnOldFileGainsTheNewTablesAndKeepsItsSamples) {
    // Seconds near 1.8e9, so the 180 frames lie in one contiguous block the reader can query by
    // second.
    constexpr qint64 kStart = 1'800'000'000;
    {
        HistoryWriter w(path);
        w.open();
        for (qint64 s = kStart; s < kStart + 180; ++s)
            w.add(test::rigFrame(s));
        w.commit();
    }
    // What an earlier version left: the sample tables only.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE energy_minute; DROP TABLE energy_quarter; DROP TABLE history_event",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(test::queryText(path, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'energy%'"),
              QStringLiteral("0"));

    {
        // The window may read it before the writer has added the tables: nothing to show, no error.
        HistoryReader early(path);
        // Reading before any writer has added the tables must give empty results and zero totals
        // rather than throw.
        EXPECT_TRUE(early.events(0, (kStart + 180) * 1000).empty());
        EXPECT_TRUE(early.readEnergyRestore({2027, 1, 15}, kBerlin).empty());
        EXPECT_EQ(early.energyBars({kPower1, EnergySpan::Year, {2027, 1, 15}}, kBerlin).total.in, 0.0);
    }

    HistoryRecorder::Options o;
    o.path = path;
    // Opening the recorder on the old file must add the missing tables in place; the checks below
    // expect no set-aside text and no damaged copy beside it.
    HistoryRecorder rec(o);
    rec.recordEnergy({{kPower1, kStart * 1000, Dir::In, 2.5}});
    rec.recordRelayCommand(2, true, QStringLiteral("Home Assistant"),
                           QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC));
    ASSERT_TRUE(rec.flush());
    EXPECT_TRUE(rec.setAsideText().isEmpty());
    EXPECT_EQ(QDir(dir->path()).entryList({QStringLiteral("history-damaged*")}).size(), 0);

    HistoryReader r(path);
    const auto samples = r.samples(4, kStart, kStart + 180);
    ASSERT_EQ(samples.size(), 180u);
    for (const StoredSample& s : samples)
        ASSERT_EQ(s.value, test::rigValue(s.second, 4));
    // The single 2.5 Wh increment at kStart falls in the first minute queried.
    EXPECT_EQ(sumOf(r.energyMinutes(kPower1, 0, (kStart + 60) * 1000)), 2.5);
    EXPECT_EQ(r.events(0, (kStart + 1) * 1000).size(), 1u);
}

TEST_F(EnergyFile, PartsOfAMinuteAddUpWithinAndAcrossCommits) {
    const qint64 m = utcMs("2026-06-01T10:07:00Z");
    HistoryRecorder::Options o;
    o.path = path;
    HistoryRecorder rec(o);
    // A minute handed over in three parts (two of them in one batch), a second minute whole, and
    // a signed counter's two directions kept apart.
    rec.recordEnergy(
        {{kPower1, m, Dir::In, 1.25}, {kPower1, m, Dir::In, 0.5}, {kCharge2, m, Dir::Out, 0.125}});
    ASSERT_TRUE(rec.flush());
    rec.recordEnergy(
        {{kPower1, m, Dir::In, 0.25}, {kPower1, m + 60000, Dir::In, 4}, {kCharge2, m, Dir::In, 1}});
    ASSERT_TRUE(rec.flush());

    HistoryReader r(path);
    const std::vector<EnergyIncrement> power = r.energyMinutes(kPower1, m, m + 120000);
    ASSERT_EQ(power.size(), 2u);
    // 1.25 + 0.5 from the first batch plus 0.25 from the second give 2.0 for one row of minute
    // `m`.
    EXPECT_EQ(power[0], (EnergyIncrement{kPower1, m, Dir::In, 2.0}));
    EXPECT_EQ(power[1], (EnergyIncrement{kPower1, m + 60000, Dir::In, 4.0}));
    const std::vector<EnergyIncrement> charge = r.energyMinutes(kCharge2, m, m + 60000);
    // Charge 2 has In and Out in the same minute: one row per direction, two in all.
    ASSERT_EQ(charge.size(), 2u);
    EXPECT_EQ(sumOf(charge, Dir::In), 1.0);
    EXPECT_EQ(sumOf(charge, Dir::Out), 0.125);
    // The quarters the bars read agree with the minutes.
    const EnergyBars day = r.energyBars({kPower1, EnergySpan::Day, QDate(2026, 6, 1)}, kBerlin);
    EXPECT_EQ(day.total.in, 6.0);
    EXPECT_EQ(day.in[12], 6.0); // 10:07 UTC is 12:07 in Berlin
}

// One expected result of energyBars for the seeded file. For example, Berlin's 29 March runs from
// 23:00 UTC on the 28th to 22:00 UTC on the 29th, which is 23 bars of 60 Wh, 1380 in all.
struct BarsCase {
    const char* name;
    EnergySpan span;
    QDate date;
    std::size_t bars;
    // Sum over all bars. For example, March in Berlin takes the seed from 27 March 00:00 UTC to 31
    // March 22:00 UTC: 118 hours, which is 7080 minutes at 1 Wh.
    double total;
    // Total of the span just before. For example, on 24 October the seed starts at 00:00 UTC, two
    // hours into the local day, so 22 h × 120 = 2640.
    double previous;
    std::vector<std::pair<std::size_t, double>> someBars; // index, amount
    std::vector<std::pair<std::size_t, const char*>> someLabels;
};

// Seeded: 1 Wh every minute of 27 March to 1 April 2026 (UTC days) and 2 Wh every minute of 24 to
// 26 October 2026. Berlin moves to summer time on 29 March and back on 25 October.
const BarsCase kBarsCases[] = {
    {"SpringDayHas23Hours",
     EnergySpan::Day,
     {2026, 3, 29},
     23,
     1380,
     1440,
     {{0, 60}, {22, 60}},
     {{1, "01:00"}, {2, "03:00"}, {22, "23:00"}}},
    {"AutumnDayHas25Hours",
     EnergySpan::Day,
     {2026, 10, 25},
     25,
     3000,
     2640,
     {{0, 120}, {24, 120}},
     {{2, "02:00"}, {3, "02:00"}, {4, "03:00"}}},
    {"DayTheSeedStarts", EnergySpan::Day, {2026, 3, 27}, 24, 1380, 0, {{0, 0}, {1, 60}}, {}},
    {"MonthOfTheSpringChange",
     EnergySpan::Month,
     {2026, 3, 10},
     31,
     7080,
     0,
     {{25, 0}, {26, 1380}, {27, 1440}, {28, 1380}, {30, 1440}},
     {{0, "1"}, {30, "31"}}},
    {"MonthAfterIt", EnergySpan::Month, {2026, 4, 30}, 30, 1560, 7080, {{0, 1440}, {1, 120}}, {}},
    {"Year",
     EnergySpan::Year,
     {2026, 7, 1},
     12,
     17280,
     0,
     {{2, 7080}, {3, 1560}, {9, 8640}, {10, 0}},
     {{0, "Jan"}, {11, "Dec"}}},
    {"YearAfter", EnergySpan::Year, {2027, 1, 1}, 12, 0, 17280, {}, {}},
};

// Combines the per-test file with one BarsCase per instantiation.
class EnergyBarsTest : public EnergyFile, public ::testing::WithParamInterface<BarsCase> {};

TEST_P(EnergyBarsTest, SumsLocalHoursDaysAndMonths) {
    const BarsCase& c = GetParam();
    {
        HistoryWriter w(path);
        w.open();
        seed(w, kPower1, Dir::In, "2026-03-27T00:00:00Z", "2026-04-02T00:00:00Z", 1.0);
        seed(w, kPower1, Dir::In, "2026-10-24T00:00:00Z", "2026-10-27T00:00:00Z", 2.0);
    }
    HistoryReader r(path);
    const EnergyBars bars = r.energyBars({kPower1, c.span, c.date}, kBerlin);
    ASSERT_EQ(bars.size(), c.bars);
    ASSERT_EQ(bars.labels.size(), c.bars);
    // `starts` must hold one entry more than there are bars.
    ASSERT_EQ(bars.starts.size(), c.bars + 1);
    EXPECT_EQ(bars.total.in, c.total);
    EXPECT_EQ(bars.previous.in, c.previous);
    // Only In increments were seeded, so every Out total is zero.
    EXPECT_EQ(bars.total.out, 0.0);
    double sum = 0;
    for (double v : bars.in)
        sum += v;
    // The bars must account for the whole total, with nothing lost at clock changes.
    EXPECT_EQ(sum, c.total);
    for (const auto& [i, amount] : c.someBars)
        EXPECT_EQ(bars.in.at(i), amount) << "bar " << i;
    for (const auto& [i, label] : c.someLabels)
        EXPECT_EQ(bars.labels.at(i), QLatin1String(label)) << "bar " << i;
}

// Each instantiation is named after its case, so a failure shows which span and date broke.
INSTANTIATE_TEST_SUITE_P(Berlin, EnergyBarsTest, ::testing::ValuesIn(kBarsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnergyFile, DaysStartAtLocalMidnightInZonesOffByPartsOfAnHour) {
    // A minute on each side of local midnight lands in its own day: on a quarter of an hour in
    // India (5:30) and Nepal (5:45), off any quarter in a zone 5:10 ahead.
    struct Case {
        QTimeZone zone;
        const char* midnight; // local midnight starting 2 May, UTC
    };
    const Case cases[] = {{QTimeZone("Asia/Kolkata"), "2026-05-01T18:30:00Z"},
                          {QTimeZone("Asia/Kathmandu"), "2026-05-01T18:15:00Z"},
                          {QTimeZone(5 * 3600 + 600), "2026-05-01T18:50:00Z"}};
    for (const Case& c : cases) {
        const auto d = test::memoryTempDir();
        const QString file = d->path() + QStringLiteral("/h.sqlite3");
        {
            HistoryWriter w(file);
            w.open();
            const qint64 m = utcMs(c.midnight);
            // One minute before local midnight belongs to the previous day (previous = 1). The
            // minute at midnight goes to bar 0 and the minute an hour later to bar 1, giving a
            // total of 10 + 100 = 110.
            w.addEnergy({{kPower1, m - 60000, Dir::In, 1},
                         {kPower1, m, Dir::In, 10},
                         {kPower1, m + 3600000, Dir::In, 100}});
            w.commit();
        }
        HistoryReader r(file);
        const EnergyBars day = r.energyBars({kPower1, EnergySpan::Day, {2026, 5, 2}}, c.zone);
        const QByteArray id = c.zone.id();
        EXPECT_EQ(day.total.in, 110.0) << id.constData();
        EXPECT_EQ(day.previous.in, 1.0) << id.constData();
        ASSERT_EQ(day.size(), 24u) << id.constData();
        EXPECT_EQ(day.in[0], 10.0) << id.constData();
        EXPECT_EQ(day.in[1], 100.0) << id.constData();
        EXPECT_EQ(day.labels[1], QStringLiteral("01:00")) << id.constData();
    }
}

TEST_F(EnergyFile, RestoreGivesTodayAndLifetimePerCounterAndSurvivesPruning) {
    HistoryWriter w(path);
    w.open();
    seed(w, kPower1, Dir::In, "2026-10-24T00:00:00Z", "2026-10-27T00:00:00Z", 2.0);
    seed(w, kCharge2, Dir::In, "2026-10-25T10:00:00Z", "2026-10-25T10:10:00Z", 0.5);
    seed(w, kCharge2, Dir::Out, "2026-10-24T21:50:00Z", "2026-10-24T22:10:00Z", 0.25);

    struct Expect {
        EnergyCounterId id;
        EnergyCounter::Totals today;
        EnergyCounter::Totals lifetime;
    };
    // 25 October in Berlin runs from 22:00 UTC on the 24th to 23:00 UTC on the 25th.
    const std::vector<Expect> expected{
        {kPower1, {3000, 0}, {8640, 0}},
        {kCharge2, {5, 2.5}, {5, 5}},
    };
    auto check = [&](const char* when) {
        // A fresh reader each call, and results are compared by index, so readEnergyRestore must
        // list counters in the order Power 1 then Charge 2.
        const std::vector<EnergyRestore> got = HistoryReader(path).readEnergyRestore({2026, 10, 25}, kBerlin);
        ASSERT_EQ(got.size(), expected.size()) << when;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].counter, expected[i].id) << when;
            EXPECT_DOUBLE_EQ(got[i].today.in, expected[i].today.in) << when << " counter " << i;
            EXPECT_DOUBLE_EQ(got[i].today.out, expected[i].today.out) << when << " counter " << i;
            EXPECT_DOUBLE_EQ(got[i].lifetime.in, expected[i].lifetime.in) << when << " counter " << i;
            EXPECT_DOUBLE_EQ(got[i].lifetime.out, expected[i].lifetime.out) << when << " counter " << i;
        }
    };
    check("as written");
    // Keeping one day of samples drops older minutes; the totals stay whole.
    w.prune(1, utcMs("2026-10-26T12:07:00Z") / 1000);
    const QByteArray before = "SELECT count(*) FROM energy_minute WHERE minute_ms<" +
                              QByteArray::number(utcMs("2026-10-25T12:00:00Z"));
    // No minute rows older than the cut remain, yet some newer ones do; the same restore totals
    // must still come out.
    EXPECT_EQ(test::queryText(path, before.constData()), QStringLiteral("0"));
    EXPECT_NE(test::queryText(path, "SELECT count(*) FROM energy_minute"), QStringLiteral("0"));
    check("after pruning");
}

TEST_F(EnergyFile, EventsRoundTrip) {
    HistoryRecorder::Options o;
    o.path = path;
    HistoryRecorder rec(o);
    // 00:59:59.250 UTC on 29 March is a quarter second before Berlin skips from 02:00 to 03:00,
    // and the milliseconds must survive the round trip.
    const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(utcMs("2026-03-29T00:59:59.250Z"), Qt::UTC);
    // Relay commands store their on flag as value 1 or 0. The energy gap stores its length, 300 s,
    // as value. Alarms keep value and threshold and get a text from their kind.
    const std::vector<HistoryEvent> expected{
        {t0, HistoryEvent::Type::AlarmRise, 3, 11.75, 11.8, QStringLiteral("low")},
        {t0.addSecs(30), HistoryEvent::Type::RelayCommand, 2, 0, 0,
         QStringLiteral("Alarm: Battery below 11.8 V")},
        {t0.addSecs(60), HistoryEvent::Type::EnergyGap, 0, 300, 0, QString()},
        {t0.addSecs(90), HistoryEvent::Type::AlarmClear, 0, 12, 10, QStringLiteral("no frame")},
        {t0.addSecs(120), HistoryEvent::Type::RelayCommand, 4, 1, 0, QStringLiteral("Home Assistant (mqtt)")},
    };
    // Each through the entry point its producer calls; the alarm's time is local, stored as UTC.
    rec.recordAlarm(AlarmEvent{t0.toTimeZone(kBerlin), 3, AlarmKind::Low, true, 11.75, 11.8});
    rec.recordRelayCommand(2, false, expected[1].text, expected[1].time);
    rec.recordEnergyGap(EnergyGap{expected[2].time, expected[2].time.addSecs(300)});
    rec.recordAlarm(AlarmEvent{expected[3].time, 0, AlarmKind::NoFrame, false, 12, 10});
    rec.recordRelayCommand(4, true, expected[4].text, expected[4].time);
    ASSERT_TRUE(rec.flush());

    HistoryReader r(path);
    const std::vector<HistoryEvent> got =
        r.events(t0.toMSecsSinceEpoch(), t0.addSecs(121).toMSecsSinceEpoch());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], expected[i]) << "event " << i << " " << historyEventKindText(got[i]).toStdString();
        EXPECT_EQ(got[i].time.toMSecsSinceEpoch(), expected[i].time.toMSecsSinceEpoch());
    }
    // Values that are not numbers, and amounts that are not countable, neither stop the batch
    // nor reach the sums.
    const qint64 later = t0.addSecs(600).toMSecsSinceEpoch();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A NaN value and an infinite threshold on an event are stored as they are, as the checks on
    // `odd` show.
    rec.recordEvent({QDateTime::fromMSecsSinceEpoch(later, Qt::UTC), HistoryEvent::Type::AlarmRise, 5, nan,
                     inf, QStringLiteral("high")});
    // Infinite, NaN and negative amounts are dropped, so only 0.5 reaches the minute.
    rec.recordEnergy({{{Kind::Energy, 2}, later, Dir::In, inf},
                      {{Kind::Energy, 2}, later, Dir::In, nan},
                      {{Kind::Energy, 2}, later, Dir::In, -1},
                      {{Kind::Energy, 2}, later, Dir::In, 0.5}});
    rec.recordRelayCommand(1, true, QStringLiteral("after"),
                           QDateTime::fromMSecsSinceEpoch(later + 1, Qt::UTC));
    ASSERT_TRUE(rec.flush());
    // Dropping those amounts must not be reported as a problem.
    EXPECT_TRUE(rec.problemText().isEmpty());
    const std::vector<HistoryEvent> odd = r.events(later, later + 2);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_TRUE(std::isnan(odd[0].value));
    EXPECT_EQ(odd[0].threshold, inf);
    EXPECT_EQ(odd[1].text, QStringLiteral("after"));
    // later / 60000 * 60000 rounds down to the start of the minute holding `later`.
    EXPECT_EQ(sumOf(r.energyMinutes({Kind::Energy, 2}, later / 60000 * 60000, later + 60000)), 0.5);

    // The range is half open.
    EXPECT_EQ(r.events(t0.toMSecsSinceEpoch() + 1, t0.addSecs(120).toMSecsSinceEpoch()).size(), 3u);
}

} // namespace
} // namespace vora
