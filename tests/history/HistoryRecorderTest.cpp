#include "HistoryRig.h"

#include "history/HistoryRecorder.h"
#include "support/Waiting.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

namespace vora {
namespace {

using namespace std::chrono_literals;
using test::queryText;
using test::rigSamples;
using test::rigValue;

constexpr qint64 kBase = 1'800'000'000;

HistoryRecorder::Options fastOptions(const QString& path, int capacity = HistoryRecorder::kQueueCapacity) {
    HistoryRecorder::Options o;
    o.path = path;
    o.retryInterval = 30ms;
    o.queueCapacity = capacity;
    return o;
}

TEST(HistoryRecorderTest, FramesReachTheFileThroughTheWriterThread) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder rec(fastOptions(path));
    // Four frames a second; the last of each second carries the true value.
    for (qint64 s = kBase; s < kBase + 180; ++s)
        for (int rep = 0; rep < 4; ++rep)
            rec.onFrame(s * 1000 + rep * 250, 7200, rigSamples(s, rep == 3 ? 0.0f : 50.0f));
    ASSERT_TRUE(rec.flush());
    HistoryReader r(path);
    for (int ch = 1; ch <= kHistoryChannels; ++ch) {
        const auto got = r.samples(ch, kBase, kBase + 180);
        ASSERT_EQ(got.size(), 180u);
        for (const StoredSample& s : got)
            ASSERT_EQ(s.value, rigValue(s.second, ch)) << s.second;
    }
}

TEST(HistoryRecorderTest, CommitsWithoutBeingAskedWithinASecond) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder::Options o;
    o.path = path; // default intervals
    HistoryRecorder rec(o);
    // The promise of a commit within a second rests on the hand-over waking the writer.
    rec.onFrame(kBase * 1000, 0, rigSamples(kBase));
    HistoryReader r(path);
    std::size_t seen = 0;
    // Nothing asks for a commit; the sample arrives by the writer's own interval. (How soon is
    // up to the machine's load, so the test waits for it, patiently.)
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kPatientMs);
    while (std::chrono::steady_clock::now() < deadline && seen == 0) {
        std::this_thread::sleep_for(50ms);
        try {
            seen = r.samples(1, kBase, kBase + 1).size();
        } catch (const HistoryDbError&) {
            // the schema may not be there yet
        }
    }
    EXPECT_EQ(seen, 1u);
}

TEST(HistoryRecorderTest, UnwritablePlaceIsReportedOnceQueueStaysBoundedAndCatchesUp) {
    QTemporaryDir dir;
    // The history's folder is taken by a plain file: nothing can be created there (also for root).
    const QString blocker = dir.path() + QStringLiteral("/Tavrel");
    QFile(blocker).open(QIODevice::WriteOnly);
    const QString path = blocker + QStringLiteral("/history.sqlite3");
    constexpr int kCapacity = 100;
    HistoryRecorder rec(fastOptions(path, kCapacity));
    QSignalSpy problems(&rec, &HistoryRecorder::problem);
    QSignalSpy recovered(&rec, &HistoryRecorder::recovered);
    for (qint64 s = kBase; s < kBase + 250; ++s) {
        rec.onFrame(s * 1000, 0, rigSamples(s));
        if (s % 50 == 0)
            std::this_thread::sleep_for(40ms);
    }
    EXPECT_FALSE(rec.flush(2s));
    ASSERT_TRUE(test::waitUntil([&] { return problems.count() >= 1; }));
    // Another failed attempt, waited for: still the one message.
    EXPECT_FALSE(rec.flush(std::chrono::milliseconds(test::kPatientMs)));
    QCoreApplication::processEvents();
    EXPECT_EQ(problems.count(), 1);
    EXPECT_LE(rec.queuedSeconds(), kCapacity);
    EXPECT_EQ(rec.droppedSeconds(), 150);
    EXPECT_TRUE(problems.at(0).at(0).toString().contains(QStringLiteral("100 seconds")));

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    ASSERT_TRUE(rec.flush(5s));
    QCoreApplication::processEvents();
    EXPECT_EQ(recovered.count(), 1);
    // The newest seconds that the queue held are all there, each once.
    const auto got = HistoryReader(path).samples(4, kBase, kBase + 250);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(kCapacity));
    EXPECT_EQ(got.front().second, kBase + 150);
    EXPECT_EQ(got.back().second, kBase + 249);
}

// A small tmpfs mounted by the test (root only), made bigger later.
class TmpfsStore {
public:
    explicit TmpfsStore(const QString& dir, const char* size)
        : dir_(dir) {
        ok_ =
            ::geteuid() == 0 && run({"-t", "tmpfs", "-o", QStringLiteral("size=%1").arg(size), "tmpfs", dir});
    }
    ~TmpfsStore() {
        if (ok_)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir_});
    }
    bool ok() const { return ok_; }
    bool remount(const QString& options) { return run({"-o", QStringLiteral("remount,") + options, dir_}); }

private:
    static bool run(const QStringList& args) { return QProcess::execute(QStringLiteral("mount"), args) == 0; }
    QString dir_;
    bool ok_ = false;
};

TEST(HistoryRecorderTest, FullDiskIsReportedOnceQueueStaysBoundedAndNothingStoredIsLost) {
    QTemporaryDir dir;
    TmpfsStore fs(dir.path(), "160k");
    if (!fs.ok())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    const QString path = dir.path() + QStringLiteral("/history.sqlite3");
    constexpr int kCapacity = 200;
    HistoryRecorder rec(fastOptions(path, kCapacity));
    QSignalSpy problems(&rec, &HistoryRecorder::problem);
    QSignalSpy recovered(&rec, &HistoryRecorder::recovered);
    qint64 s = kBase;
    // Fills the disk: about 40 bytes a sample cannot fit 3000 seconds of nine channels in 160 kB.
    for (; s < kBase + 3000; ++s) {
        rec.onFrame(s * 1000, 0, rigSamples(s));
        if (s % 100 == 0)
            rec.flush(1s);
    }
    rec.flush(1s);
    ASSERT_TRUE(test::waitUntil([&] { return problems.count() >= 1; }));
    ASSERT_EQ(problems.count(), 1);
    EXPECT_TRUE(rec.failing());
    EXPECT_LE(rec.queuedSeconds(), kCapacity);
    // Still full: still the one message, still bounded.
    for (; s < kBase + 4000; ++s)
        rec.onFrame(s * 1000, 0, rigSamples(s));
    // Written for, and failed, before the count is read: still the one message.
    EXPECT_FALSE(rec.flush(std::chrono::milliseconds(test::kPatientMs)));
    QCoreApplication::processEvents();
    EXPECT_EQ(problems.count(), 1);
    EXPECT_LE(rec.queuedSeconds(), kCapacity);
    EXPECT_GT(rec.droppedSeconds(), 0);

    ASSERT_TRUE(fs.remount(QStringLiteral("size=8m")));
    ASSERT_TRUE(rec.flush(5s));
    QCoreApplication::processEvents();
    EXPECT_EQ(recovered.count(), 1);
    EXPECT_EQ(queryText(path, "PRAGMA integrity_check"), QStringLiteral("ok"));
    // Every second is either stored once with its value, or counted as dropped.
    const auto got = HistoryReader(path).samples(9, kBase, s);
    std::set<qint64> seconds;
    for (const StoredSample& x : got) {
        EXPECT_EQ(x.value, rigValue(x.second, 9));
        seconds.insert(x.second);
    }
    EXPECT_EQ(seconds.size(), got.size());
    EXPECT_EQ(static_cast<qint64>(got.size()) + rec.droppedSeconds(), s - kBase);
    EXPECT_EQ(got.back().second, s - 1);
}

} // namespace
} // namespace vora

namespace vora {
namespace {

// A history file whose tables have another layout (an older or foreign program's) cannot be
// written: it is set aside as a damaged one is, once, and recording goes on in a new file
// instead of failing and retrying for ever.
TEST(HistoryRecorderTest, AFileOfAnotherLayoutIsSetAsideAndRecordingGoesOn) {
    const char* const layouts[] = {
        "CREATE TABLE block(key INTEGER PRIMARY KEY, value REAL);",
        "CREATE TABLE hour_summary(key INTEGER PRIMARY KEY, n INTEGER, mn REAL, mx REAL);",
        "CREATE TABLE channel_label(channel INTEGER, since INTEGER, name TEXT, unit_index INTEGER, "
        "unit_name TEXT, colour TEXT);",
        "CREATE TABLE setting(key TEXT PRIMARY KEY, value INTEGER);",
    };
    for (const char* layout : layouts) {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/history.sqlite3");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, layout, nullptr, nullptr, nullptr), SQLITE_OK) << layout;
        sqlite3_close(db);

        HistoryRecorder rec(fastOptions(path));
        QSignalSpy problems(&rec, &HistoryRecorder::problem);
        QSignalSpy setAside(&rec, &HistoryRecorder::fileSetAside);
        for (qint64 s = kBase; s < kBase + 5; ++s)
            rec.onFrame(s * 1000, 0, rigSamples(s));
        ASSERT_TRUE(rec.flush()) << layout;
        ASSERT_TRUE(setAside.count() == 1 || setAside.wait(5000)) << layout;
        EXPECT_EQ(setAside.count(), 1) << layout;
        EXPECT_TRUE(setAside.at(0).at(0).toString().contains(QStringLiteral("history-damaged-"))) << layout;
        EXPECT_EQ(problems.count(), 0) << layout;
        EXPECT_EQ(HistoryReader(path).samples(1, kBase, kBase + 5).size(), 5u) << layout;
        // The set-aside file keeps its tables as they were.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("history-damaged-*.sqlite3")});
        ASSERT_EQ(aside.size(), 1) << layout;
        EXPECT_EQ(queryText(dir.filePath(aside[0]), "SELECT sql FROM sqlite_master WHERE type='table'"),
                  QString::fromLatin1(layout).chopped(1))
            << layout;
    }
}

} // namespace
} // namespace vora
