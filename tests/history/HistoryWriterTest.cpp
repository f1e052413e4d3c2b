/*
 * Exercises HistoryWriter against a real SQLite file in a temporary directory and checks the
 * results through HistoryReader, which reads samples, minute and hour summaries and labels. Each
 * test follows the same order: open(), a run of add() calls, then commit() before anything is
 * read, with a fresh reader opened on the same path. A second writer opened on that path stands
 * for a restart. The fixture's path nests a subdirectory that does not exist yet, so open() must
 * create it. The last test overwrites bytes of a file to check that open() moves a damaged file
 * aside and starts a new one.
 */
#include "HistoryRig.h"

#include "history/HistoryWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <sys/stat.h>

namespace vora {
namespace {

using test::queryText;
using test::rigFrame;
using test::rigSamples;
using test::rigValue;

constexpr qint64 kBase = 1'800'000'000; // a Monday in 2027, on a minute boundary

class HistoryWriterTest : public ::testing::Test {
protected:
    // The file sits one directory below the temporary root, so the writer has to make that
    // directory, and the mode check on the parent covers it.
    QString path() const { return dir_.path() + QStringLiteral("/Tavrel/history.sqlite3"); }
    // QTemporaryDir deletes the whole tree, including the database and its side files, when each
    // test's fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(HistoryWriterTest, CreatesAPrivateWalFile) {
    HistoryWriter w(path());
    w.open();
    // The POSIX mode bits are masked to 0777 and must be owner-only: 0600 on the file and 0700 on
    // its directory. The journal mode is read back over a separate connection and must be WAL.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(queryText(path(), "PRAGMA journal_mode"), QStringLiteral("wal"));
}

TEST_F(HistoryWriterTest, LastFrameOfASecondWinsAndEachSecondIsStoredOnce) {
    HistoryWriter w(path());
    w.open();
    // The same second arrives three times, across two commits; a restart then adds to the minute.
    w.add(HistoryFrame{kBase + 5, 3600, rigSamples(kBase + 5, 100)});
    w.add(rigFrame(kBase + 4, 3600));
    w.commit();
    w.add(HistoryFrame{kBase + 5, 3600, rigSamples(kBase + 5)});
    w.commit();
    {
        HistoryWriter again(path());
        again.open();
        again.add(rigFrame(kBase + 6, 3600));
        again.commit();
    }
    // For every channel, the window [kBase, kBase + 60) holds exactly seconds +4, +5 and +6. The
    // two later writes of +5 replaced its row instead of adding one, and the value kept is the
    // unbiased one from the second commit, not the frame with bias 100.
    HistoryReader r(path());
    for (int ch = 1; ch <= kHistoryChannels; ++ch) {
        const auto got = r.samples(ch, kBase, kBase + 60);
        ASSERT_EQ(got.size(), 3u) << "channel " << ch;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].second, kBase + 4 + i);
            EXPECT_EQ(got[i].value, rigValue(kBase + 4 + i, ch));
            EXPECT_EQ(got[i].utcOffset, 3600);
        }
    }
    // Since kBase starts a minute, all three seconds fall in one minute row. A count of 3, rather
    // than 4 or 5, shows that the minute counts each stored second once, also across the restart.
    const auto minute = r.minutes(2, kBase, kBase + 60);
    ASSERT_EQ(minute.size(), 1u);
    EXPECT_EQ(minute[0].count, 3);
}

TEST_F(HistoryWriterTest, SummariesFollowTheSamples) {
    HistoryWriter w(path());
    w.open();
    // Two hours with a hole: the second hour has only its first 30 minutes.
    for (qint64 s = kBase; s < kBase + 5400; ++s) {
        FrameSamples samples;
        samples[0] =
            HistorySample{static_cast<float>(s - kBase), 0, QStringLiteral("A"), QStringLiteral("Sun")};
        w.add(HistoryFrame{s, 0, samples});
        // kBase is a multiple of 600, so commits land after the first second and then every tenth
        // minute; the final commit flushes the last 599 seconds.
        if (s % 600 == 0)
            w.commit();
    }
    w.commit();
    HistoryReader r(path());
    const auto hours = r.hours(1, kBase, kBase + 7200);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].count, 3600);
    EXPECT_DOUBLE_EQ(hours[0].min, 0);
    EXPECT_DOUBLE_EQ(hours[0].max, 3599);
    EXPECT_DOUBLE_EQ(hours[0].mean, 1799.5);
    EXPECT_EQ(hours[1].count, 1800);
    EXPECT_DOUBLE_EQ(hours[1].mean, 3600 + 899.5);
    // hoursOfAll is indexed from zero by channel. all[0] is channel 1, and all[1] (channel 2) is
    // empty because each frame set only samples[0].
    const auto all = r.hoursOfAll(kBase, kBase + 7200);
    ASSERT_EQ(all[0].size(), 2u);
    EXPECT_EQ(all[0][1].count, 1800);
    EXPECT_DOUBLE_EQ(all[0][1].max, 5399);
    EXPECT_TRUE(all[1].empty());
    const auto minutes = r.minutes(1, kBase, kBase + 7200);
    ASSERT_EQ(minutes.size(), 90u);
    EXPECT_DOUBLE_EQ(minutes[89].min, 89 * 60);
    EXPECT_DOUBLE_EQ(minutes[89].max, 89 * 60 + 59);
    EXPECT_TRUE(r.samples(2, kBase, kBase + 7200).empty());
}

// Committed every second, as the window does, each hour's sums stay those of its minutes:
// through new minutes and a new hour, a clock set back into an earlier minute of the hour (with
// other values), seconds of two minutes in one commit, and a restart in the middle of a minute.
TEST_F(HistoryWriterTest, HourSumsFollowTheirMinutesWhenEverySecondIsCommitted) {
    // Stores one second and commits it at once, with the given bias added to the rig's values, so
    // rewritten seconds carry different numbers.
    const auto second = [](HistoryWriter& w, qint64 s, float bias) {
        w.add(HistoryFrame{s, 0, rigSamples(s, bias)});
        w.commit();
    };
    // Every stored hour against the sum of its stored minutes.
    const auto expectHoursOfTheirMinutes = [&](const char* after) {
        HistoryReader r(path());
        for (int ch = 1; ch <= kHistoryChannels; ++ch) {
            const auto minutes = r.minutes(ch, kBase, kBase + 7200);
            for (const SummaryPoint& hour : r.hours(ch, kBase, kBase + 7200)) {
                // Rebuilds the hour from its minutes: counts add, min and max combine, and the
                // mean is the count-weighted average of the minute means.
                SummaryPoint sum;
                sum.min = std::numeric_limits<double>::infinity();
                sum.max = -sum.min;
                double total = 0;
                for (const SummaryPoint& m : minutes) {
                    if (m.second < hour.second || m.second >= hour.second + 3600)
                        continue;
                    sum.count += m.count;
                    sum.min = std::min(sum.min, m.min);
                    sum.max = std::max(sum.max, m.max);
                    total += m.mean * m.count;
                }
                const std::string where = std::string(after) + ", channel " + std::to_string(ch) + ", hour " +
                                          std::to_string(hour.second);
                EXPECT_EQ(hour.count, sum.count) << where;
                EXPECT_DOUBLE_EQ(hour.min, sum.min) << where;
                EXPECT_DOUBLE_EQ(hour.max, sum.max) << where;
                // Means use a relative tolerance of 1e-9 plus an absolute 1e-9, since this
                // weighted sum need not round the same way as the stored hour.
                EXPECT_NEAR(hour.mean, total / sum.count, 1e-9 * std::abs(hour.mean) + 1e-9) << where;
            }
        }
    };
    HistoryWriter w(path());
    w.open();
    // kBase is a multiple of 3600, so seconds 3500..3699 straddle the hour boundary at kBase +
    // 3600, 100 seconds in each hour.
    for (qint64 s = kBase + 3500; s < kBase + 3700; ++s) // into the second hour
        second(w, s, 0);
    expectHoursOfTheirMinutes("a new hour");
    for (qint64 s = kBase + 3605; s < kBase + 3615; ++s) // the clock set back a minute
        second(w, s, 500);
    expectHoursOfTheirMinutes("the clock set back");
    for (qint64 s = kBase + 3700; s < kBase + 3745; ++s)
        second(w, s, -50);
    for (qint64 s = kBase + 3745; s < kBase + 3790; ++s) // two minutes at once
        w.add(HistoryFrame{s, 0, rigSamples(s, 7)});
    // The single commit covers seconds 3745..3789, which cross the minute boundary at kBase +
    // 3780.
    w.commit();
    expectHoursOfTheirMinutes("two minutes in one commit");
    // The first writer stays open while a second one opens the same file and continues from second
    // 3790, in the middle of the minute that began at 3780.
    HistoryWriter again(path());
    again.open();
    for (qint64 s = kBase + 3790; s < kBase + 3850; ++s)
        second(again, s, 3);
    expectHoursOfTheirMinutes("a restart");
    // The second hour stores seconds 3600..3849, which is 250 distinct seconds; the rewritten
    // 3605..3614 do not add to that.
    EXPECT_EQ(HistoryReader(path()).hours(4, kBase, kBase + 7200).back().count, 250)
        << "the second hour's seconds, each once";
}

TEST_F(HistoryWriterTest, NamesAndUnitsAreKeptAsTheyChange) {
    HistoryWriter w(path());
    w.open();
    // Channel 3's unit is "V" for two seconds and "mV" from kBase + 100. The repeated "V" yields a
    // single period, so two periods are expected, each starting at the second it took effect, and
    // the name stays the same throughout.
    w.add(HistoryFrame{kBase, 0, rigSamples(kBase, 0, QStringLiteral("V"))});
    w.add(HistoryFrame{kBase + 1, 0, rigSamples(kBase + 1, 0, QStringLiteral("V"))});
    w.add(HistoryFrame{kBase + 100, 0, rigSamples(kBase + 100, 0, QStringLiteral("mV"))});
    w.commit();
    HistoryReader r(path());
    const auto all = r.labels(3, kBase, kBase + 200);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].since, kBase);
    EXPECT_EQ(all[0].unitName, QStringLiteral("V"));
    EXPECT_EQ(all[1].since, kBase + 100);
    EXPECT_EQ(all[1].unitName, QStringLiteral("mV"));
    EXPECT_EQ(all[1].name, QStringLiteral("Ch3"));
    // A range inside the second period sees only the label then in force.
    const auto later = r.labels(3, kBase + 150, kBase + 200);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].unitName, QStringLiteral("mV"));
}

TEST_F(HistoryWriterTest, RetentionPrunesWholeOldDays) {
    HistoryWriter w(path());
    w.open();
    // Five days of 120 seconds each, and each day starts on the same minute offset as kBase.
    for (int day = 0; day < 5; ++day)
        for (qint64 s = 0; s < 120; ++s)
            w.add(rigFrame(kBase + day * 86400 + s));
    w.commit();
    // Pruning with 2 at a moment early in the fifth day keeps only days 3 and 4. That is 240
    // samples starting at kBase + 3·86400, one hour row per day and two minute rows per day.
    w.prune(2, kBase + 4 * 86400 + 200);
    HistoryReader r(path());
    const auto kept = r.samples(1, kBase - 86400, kBase + 6 * 86400);
    ASSERT_EQ(kept.size(), 240u);
    EXPECT_EQ(kept.front().second, kBase + 3 * 86400);
    EXPECT_EQ(r.hours(1, kBase - 86400, kBase + 6 * 86400).size(), 2u);
    EXPECT_EQ(r.minutes(1, kBase - 86400, kBase + 6 * 86400).size(), 4u);
}

TEST_F(HistoryWriterTest, ADayOfNineChannelsStaysCompact) {
    const auto dir = test::memoryTempDir();
    const QString path = dir->path() + QStringLiteral("/history.sqlite3");
    HistoryWriter w(path);
    w.open();
    // Committed every 20 seconds, so the newest minute's rows are rewritten as they grow.
    for (qint64 s = kBase; s < kBase + 86400; ++s) {
        w.add(rigFrame(s));
        if (s % 20 == 0)
            w.commit();
    }
    w.commit();
    // The TRUNCATE checkpoint moves the WAL content into the main file, so the size is taken when
    // nothing remains only in the log.
    w.db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const double bytes = static_cast<double>(w.db().sizeOnDisk());
    // Per-sample cost divides the size by 86400 seconds times kHistoryChannels. RecordProperty
    // puts that figure into the test report, and both bounds must hold: 5 MiB in total and 6 bytes
    // per sample.
    RecordProperty("bytes_per_sample", std::to_string(bytes / (86400.0 * kHistoryChannels)));
    EXPECT_LE(bytes, 5.0 * 1024 * 1024);
    EXPECT_LE(bytes / (86400.0 * kHistoryChannels), 6.0);
    EXPECT_EQ(queryText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
}

struct DamageCase {
    const char* name;
    QByteArray content;
};

class HistoryDamageTest : public HistoryWriterTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(HistoryDamageTest, ADamagedFileIsSetAsideAndANewOneStarted) {
    QDir().mkpath(QFileInfo(path()).absolutePath());
    {
        HistoryWriter w(path());
        w.open();
        // Ten minutes of frames are committed and the writer is closed before any bytes are
        // overwritten.
        for (qint64 s = kBase; s < kBase + 600; ++s)
            w.add(rigFrame(s));
        w.commit();
    }
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray& junk = GetParam().content;
    // Overwrites the header or a page in the middle.
    f.seek(junk.startsWith("SQLite") ? 0 : 8192);
    // The junk is repeated to just over 4096 bytes: 24 × 171 = 4104 bytes at offset 0 for the
    // header case, and 4 × 1025 = 4100 bytes at 8192 for the other. left(8192) cuts neither.
    f.write(junk.repeated(4096 / junk.size() + 1).left(4096 * 2));
    f.close();
    // Deleting the WAL leaves the damaged main file as the only content open() can read.
    QFile::remove(path() + QStringLiteral("-wal"));

    HistoryWriter w(path());
    QString setAside;
    // Given a QString pointer, open() reports where the damaged file went. The file must exist
    // there under a name starting with history-damaged- and holding today's ISO date. The new file
    // at the old path must hold only the one sample written afterwards.
    w.open(&setAside);
    ASSERT_FALSE(setAside.isEmpty());
    EXPECT_TRUE(QFileInfo(setAside).fileName().startsWith(QStringLiteral("history-damaged-")));
    EXPECT_TRUE(QFileInfo(setAside).fileName().contains(QDate::currentDate().toString(Qt::ISODate)));
    EXPECT_TRUE(QFileInfo::exists(setAside));
    w.add(rigFrame(kBase));
    w.commit();
    EXPECT_EQ(HistoryReader(path()).samples(1, kBase, kBase + 600).size(), 1u);
    EXPECT_EQ(queryText(path(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// The explicit lengths keep every byte, including those after the zero in the second pattern. The
// name generator turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(Damage, HistoryDamageTest,
                         ::testing::Values(DamageCase{"header",
                                                      QByteArray("SQLite garbage header \x01\x02", 24)},
                                           DamageCase{"pages", QByteArray("\xff\x00\x13\x37", 4)}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vora
