#include "HistoryRig.h"

#include "history/HistoryRecorder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace vora {
namespace {

using namespace std::chrono_literals;
using test::queryText;
using test::rigSamples;
using test::rigValue;

constexpr qint64 kBase = 1'800'000'000;

// The newest stored second of channel 1, or kBase when nothing is stored yet.
qint64 lastStoredSecond(const QString& path) {
    try {
        HistoryReader r(path);
        const auto [from, to] = r.span();
        const auto tail = r.samples(1, std::max(from, to - 120), to);
        return tail.empty() ? kBase : tail.back().second;
    } catch (const HistoryDbError&) {
        return kBase;
    }
}

// Appends seconds from where the file ends, three frames a second (the last one true), and
// after every commit it waited for writes the committed second to `out` as a line.
[[noreturn]] void appendUntilKilled(const QString& path, int out) {
    HistoryRecorder::Options o;
    o.path = path;
    HistoryRecorder rec(o);
    // The last stored second is written again: it may hold an earlier frame of its second.
    for (qint64 s = lastStoredSecond(path);; ++s) {
        for (int rep = 0; rep < 3; ++rep)
            rec.onFrame(s * 1000 + rep * 300, 3600, rigSamples(s, rep == 2 ? 0.0f : 25.0f));
        if (s % 10 == 0 && rec.flush()) {
            const QByteArray line = QByteArray::number(s) + '\n';
            if (::write(out, line.constData(), static_cast<size_t>(line.size())) < 0)
                ::_exit(3);
        }
    }
}

// Reads committed seconds from the child: until `lines` lines have come (or the pipe ends) when
// `lines` is set, else to the end. Returns the newest one, or -1.
qint64 readReported(int in, std::optional<int> lines, qint64 newest = -1) {
    QByteArray pending;
    char buf[4096];
    int seen = 0;
    while (!lines || seen < *lines) {
        const ssize_t n = ::read(in, buf, lines ? 1 : sizeof buf);
        if (n <= 0)
            break;
        pending.append(buf, n);
        for (qsizetype nl; (nl = pending.indexOf('\n')) >= 0; pending.remove(0, nl + 1)) {
            newest = std::max(newest, pending.left(nl).toLongLong());
            ++seen;
        }
    }
    return newest;
}

// Runs `writeUntilKilled(path, fd)` in a forked child, lets it report `commitsBefore` commits,
// kills it `delayUs` later and gives the last second it reported committed (-1: none).
qint64 killAfterCommits(void (*writeUntilKilled)(const QString&, int), const QString& path, int commitsBefore,
                        int delayUs) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "no pipe";
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "no child";
        return -1;
    }
    if (child == 0) {
        ::close(fds[0]);
        writeUntilKilled(path, fds[1]);
    }
    ::close(fds[1]);
    qint64 committed = readReported(fds[0], commitsBefore);
    ::usleep(static_cast<useconds_t>(delayUs));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    committed = readReported(fds[0], std::nullopt, committed);
    ::close(fds[0]);
    return committed;
}

TEST(HistoryCrashTest, WriterKilledAtRandomMomentsKeepsEveryCommittedSecondExactlyOnce) {
    const auto dir = test::memoryTempDir();
    const QString path = dir->path() + QStringLiteral("/history.sqlite3");
    std::mt19937 random(20261213);
    // The kill comes after 0 to 4 reported commits (0: often while the file is being opened)
    // and then 0 to 3 ms later: at any point of a write or a commit, whatever the machine's load.
    std::uniform_int_distribution<int> commits(0, 4);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int killedAfterACommit = 0;
    for (int run = 0; run < 200; ++run) {
        const int before = commits(random);
        const qint64 committed = killAfterCommits(appendUntilKilled, path, before, delayUs(random));
        ASSERT_FALSE(::testing::Test::HasFailure()) << "run " << run;
        if (committed >= 0) {
            ++killedAfterACommit;
            ASSERT_GE(lastStoredSecond(path), committed) << "run " << run;
        }
        if (run % 20 == 19) {
            ASSERT_EQ(queryText(path, "PRAGMA integrity_check"), QStringLiteral("ok")) << "run " << run;
        }
    }
    EXPECT_GT(killedAfterACommit, 50);

    // A last, clean run rewrites the second the last kill may have cut short.
    const qint64 end = lastStoredSecond(path) + 5;
    {
        HistoryRecorder::Options o;
        o.path = path;
        HistoryRecorder rec(o);
        for (qint64 s = lastStoredSecond(path); s < end; ++s)
            rec.onFrame(s * 1000, 3600, rigSamples(s));
        ASSERT_TRUE(rec.flush());
    }
    ASSERT_EQ(queryText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    HistoryReader r(path);
    for (int ch = 1; ch <= kHistoryChannels; ++ch) {
        const auto got = r.samples(ch, kBase - 60, end + 60);
        ASSERT_EQ(static_cast<qint64>(got.size()), end - kBase) << "channel " << ch;
        for (qint64 i = 0; i < static_cast<qint64>(got.size()); ++i) {
            ASSERT_EQ(got[i].second, kBase + i);
            ASSERT_EQ(got[i].value, rigValue(kBase + i, ch)) << "second " << got[i].second;
        }
        // Summaries agree with the samples they sum up.
        qint64 counted = 0;
        for (const SummaryPoint& m : r.minutes(ch, kBase - 60, end + 60))
            counted += m.count;
        EXPECT_EQ(counted, end - kBase);
        counted = 0;
        for (const SummaryPoint& h : r.hours(ch, kBase - 3600, end + 3600))
            counted += h.count;
        EXPECT_EQ(counted, end - kBase);
    }
}

// Counts one Wh a second with each second's frame, as the live count hands its increments over,
// and reports every tenth second once it is committed.
[[noreturn]] void countUntilKilled(const QString& path, int out) {
    HistoryRecorder::Options o;
    o.path = path;
    HistoryRecorder rec(o);
    for (qint64 s = kBase;; ++s) {
        rec.onFrame(s * 1000, 3600, rigSamples(s));
        rec.recordEnergy(
            {{{EnergyCounterId::Kind::Energy, 1}, s / 60 * 60000, EnergyCounter::Direction::In, 1.0}});
        if (s % 10 == 0 && rec.flush()) {
            const QByteArray line = QByteArray::number(s) + '\n';
            if (::write(out, line.constData(), static_cast<size_t>(line.size())) < 0)
                ::_exit(3);
        }
        if (s % 50 == 0)
            ::usleep(1000);
    }
}

TEST(HistoryCrashTest, EnergyOfCommittedSecondsSurvivesAKillAndGoesWithItsSamples) {
    const auto dir = test::memoryTempDir();
    std::mt19937 random(1213);
    std::uniform_int_distribution<int> commits(1, 6);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    for (int run = 0; run < 20; ++run) {
        const QString path = dir->path() + QStringLiteral("/history-%1.sqlite3").arg(run);
        const int before = commits(random);
        const qint64 committed = killAfterCommits(countUntilKilled, path, before, delayUs(random));
        ASSERT_FALSE(::testing::Test::HasFailure()) << "run " << run;
        ASSERT_GE(committed, kBase) << "run " << run;

        HistoryReader r(path);
        const qint64 seconds = static_cast<qint64>(r.samples(1, kBase, kBase + 86400).size());
        double wh = 0;
        for (const EnergyIncrement& i :
             r.energyMinutes({EnergyCounterId::Kind::Energy, 1}, 0, (kBase + 86400) * 1000))
            wh += i.amount;
        // Every second reported as committed is counted; what the kill cut short is at most the
        // second being handed over, which samples and energy lose together.
        EXPECT_GE(wh, static_cast<double>(committed - kBase + 1)) << "run " << run;
        EXPECT_LE(std::abs(wh - static_cast<double>(seconds)), 1.0) << "run " << run;
        EXPECT_EQ(r.energyBars({{EnergyCounterId::Kind::Energy, 1}, EnergySpan::Year, QDate(2027, 1, 15)},
                               QTimeZone::utc())
                      .total.in,
                  wh)
            << "run " << run;
    }
}

} // namespace
} // namespace vora
