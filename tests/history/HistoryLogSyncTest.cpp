// When the history's commits reach the disk: each commit reaches the operating system at once,
// the write-ahead log is synced a few seconds later at most (also when nothing follows the
// commit), and whatever waits is synced when the writer closes. The syncs are counted by an
// SQLite file layer of the test's own laid over the default one.
#include "HistoryRig.h"

#include "history/HistoryReader.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"
#include "support/Waiting.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

namespace vora {
namespace {

using namespace std::chrono_literals;
using test::rigSamples;

constexpr qint64 kBase = 1'800'000'000;

// A file layer that passes everything to the default one and counts the syncs of WAL files.
class SyncCountingFiles {
public:
    SyncCountingFiles() {
        base_ = sqlite3_vfs_find(nullptr);
        vfs_ = *base_;
        vfs_.zName = "sync-counting";
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + base_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &SyncCountingFiles::open;
        sqlite3_vfs_register(&vfs_, 1);
        instance_ = this;
    }
    ~SyncCountingFiles() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(base_, 1);
        instance_ = nullptr;
    }
    SyncCountingFiles(const SyncCountingFiles&) = delete;
    SyncCountingFiles& operator=(const SyncCountingFiles&) = delete;

    int logSyncs() const { return logSyncs_.load(); }

private:
    struct File {
        sqlite3_file file;
        sqlite3_file* real;
        bool isLog;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

    static int open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        auto* self = static_cast<SyncCountingFiles*>(vfs->pAppData);
        auto* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        file->isLog = (flags & SQLITE_OPEN_WAL) != 0;
        const int rc = self->base_->xOpen(self->base_, name, file->real, flags, outFlags);
        file->file.pMethods = file->real->pMethods ? &kMethods : nullptr;
        return rc;
    }

    static int sync(sqlite3_file* f, int flags) {
        if (reinterpret_cast<File*>(f)->isLog && instance_)
            ++instance_->logSyncs_;
        return real(f)->pMethods->xSync(real(f), flags);
    }

    static constexpr sqlite3_io_methods kMethods = {
        3,
        [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), b, n, o);
        },
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); },
        &SyncCountingFiles::sync,
        [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); },
        [](sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int i, int n, int w, void volatile** p) {
            return real(f)->pMethods->xShmMap(real(f), i, n, w, p);
        },
        [](sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            return real(f)->pMethods->xFetch(real(f), o, n, p);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); },
    };

    static inline SyncCountingFiles* instance_ = nullptr;
    sqlite3_vfs* base_ = nullptr;
    sqlite3_vfs vfs_{};
    std::atomic<int> logSyncs_{0};
};

HistoryFrame frameAt(qint64 second) {
    return HistoryFrame{second, 0, rigSamples(second)};
}

// Commits a second at each of the given steady times (ms) on a writer whose log waits 5 s at
// most: the syncs that brings, and the ones its closing adds.
struct PaceCase {
    const char* what;
    std::vector<qint64> commitsAtMs;
    int syncsWhileOpen;
    int syncsInAll; // after the writer is closed
};

TEST(HistoryLogSync, CommitsReachTheDiskWithinTheIntervalAndAtClosing) {
    const std::vector<PaceCase> cases = {
        {"one commit: synced only at closing", {0}, 0, 1},
        {"a second apart: a sync once the oldest waiting commit is 5 s old",
         {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 11000, 12000},
         2,
         3},
        {"the commit that comes due syncs, and the next waits afresh", {0, 4999, 5000, 5001}, 1, 2},
        {"a commit long after the last sync waits its own interval", {0, 5000, 60000}, 1, 2},
        {"all synced before closing: nothing left to sync", {0, 5000}, 1, 1},
    };
    for (const PaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        SyncCountingFiles files;
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/history.sqlite3");
        qint64 nowMs = 0;
        std::optional<HistoryReader> reader;
        int atOpen = 0;
        {
            HistoryWriter w(path);
            w.setLogSync(5000ms, [&nowMs] { return nowMs; });
            w.open();
            atOpen = files.logSyncs();
            for (std::size_t i = 0; i < c.commitsAtMs.size(); ++i) {
                nowMs = c.commitsAtMs[i];
                w.add(frameAt(kBase + static_cast<qint64>(i)));
                w.commit();
                w.syncLogIfDue();
            }
            EXPECT_EQ(files.logSyncs() - atOpen, c.syncsWhileOpen);
            // A reader still open keeps the closing writer from checkpointing (which would sync
            // the log by itself): only the writer's own sync at closing counts.
            reader.emplace(path);
            EXPECT_EQ(reader->samples(1, kBase, kBase + 100).size(), c.commitsAtMs.size());
            nowMs += 1; // closing does not wait for the interval
        }
        EXPECT_EQ(files.logSyncs() - atOpen, c.syncsInAll);
    }
}

TEST(HistoryLogSync, TheRecorderLeavesCommitsToTheSystemAndSyncsThemAlsoWhenNothingFollows) {
    SyncCountingFiles files;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder::Options o;
    o.path = path;
    o.logSyncInterval = 60s; // nothing comes due while the seconds below are committed
    int beforeEnd = 0;
    {
        HistoryRecorder rec(o);
        // The first commit into a new log also syncs the log's header: counted from after it.
        rec.onFrame(kBase * 1000, 0, rigSamples(kBase));
        ASSERT_TRUE(rec.flush());
        const int afterFirst = files.logSyncs();
        for (qint64 s = kBase + 1; s < kBase + 10; ++s) {
            rec.onFrame(s * 1000, 0, rigSamples(s));
            ASSERT_TRUE(rec.flush());
        }
        // Each commit is on the operating system (another connection reads it) and none waited
        // for the disk: a sync a second is what this pacing saves.
        HistoryReader reader(path);
        EXPECT_EQ(reader.samples(1, kBase, kBase + 10).size(), 10u);
        EXPECT_EQ(files.logSyncs(), afterFirst);
        beforeEnd = files.logSyncs();
    }
    EXPECT_GT(files.logSyncs(), beforeEnd) << "the recorder's end syncs what waits";

    o.logSyncInterval = 50ms;
    HistoryRecorder rec(o);
    const int before = files.logSyncs();
    rec.onFrame((kBase + 20) * 1000, 0, rigSamples(kBase + 20));
    ASSERT_TRUE(rec.flush());
    // No frame follows and nothing asks: the writer wakes for the sync by itself.
    EXPECT_TRUE(test::waitUntil([&] { return files.logSyncs() > before; }));
}

} // namespace
} // namespace vora
