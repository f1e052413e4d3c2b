// The store under the faults a real machine brings: another program holding the file's lock,
// a read-only file, a database of another layout, a file deleted while running, failed writes
// inside a larger transaction and very deep key paths.

#include "platform/HiveStore.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vora;

namespace {

// A second connection to a file, as another program would hold it.
class RawConnection {
public:
    // A failed open counts as a test failure, not an abort, so the test still runs to its later
    // checks.
    explicit RawConnection(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
    }
    ~RawConnection() { close(); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    // On failure the message carries the SQL and SQLite's error text; sqlite3_free takes the null
    // that is left when there was no error.
    void exec(const char* sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
        sqlite3_free(error);
    }
    // Leaves the write-ahead log in place on close, as a crashed program would.
    void keepLogOnClose() { sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr); }
    // The handle is cleared, so the destructor does not close it again after an explicit close().
    void close() {
        if (db_)
            sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // Gives the first column of the first row, or -1 when the statement can't be prepared or
    // returns no row, so a missing table shows up as -1.
    int count(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            return -1;
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        return n;
    }

private:
    sqlite3* db_ = nullptr;
};

// Gives an empty array when the file can't be opened.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sorting by name puts a set-aside database before its "-wal" copy, and the layout test depends on
// that order.
QStringList setAside(const QString& dir) {
    return QDir(dir).entryList({"hkcu.sqlite3.unreadable-*"}, QDir::Files, QDir::Name);
}

// A store with one value, written and closed, in its own folder.
QString storeWithValue(const QString& dir) {
    QDir().mkpath(dir);
    const QString path = dir + "/hkcu.sqlite3";
    // The store is released on return, so the file is closed before the caller opens it again.
    auto store = HiveStore::open(path);
    EXPECT_TRUE(store->setText("Tavrel", "Port", "2345"));
    return path;
}

} // namespace

TEST(HiveStoreFaults, AStoreLockedByAnotherProgramIsReportedNotSetAside) {
    test::TestEnv env;
    const QString dir = env.dir() + "/locked";
    const QString path = storeWithValue(dir);
    const QByteArray before = bytesOf(path);
    {
        RawConnection other(path);
        // In exclusive locking mode this connection keeps its lock after the commit, so the
        // store's open finds the file locked.
        other.exec("PRAGMA locking_mode=EXCLUSIVE;");
        other.exec("BEGIN EXCLUSIVE; INSERT OR IGNORE INTO keys(path) VALUES('Other'); COMMIT;");
        QString notice;
        QElapsedTimer timer;
        timer.start();
        auto store = HiveStore::open(path, &notice);
        // The open must give up on the lock within three seconds instead of waiting.
        EXPECT_LT(timer.elapsed(), 3000);
        EXPECT_TRUE(notice.contains("the settings are in use by another program")) << notice.toStdString();
        EXPECT_FALSE(store->keepsChanges());
        // A locked file is no reason to set it aside.
        EXPECT_TRUE(setAside(dir).isEmpty());
        // Changes made meanwhile stay in this run; the file is not touched.
        EXPECT_TRUE(store->setText("Tavrel", "Port", "1"));
    }
    // Once the other connection is gone, a reopened store sees the original 2345, not this run's
    // "1", and also sees the other program's key.
    auto store = HiveStore::open(path);
    EXPECT_TRUE(store->keepsChanges());
    ASSERT_TRUE(store->value("Tavrel", "Port"));
    EXPECT_EQ(store->value("Tavrel", "Port")->text, "2345");
    EXPECT_TRUE(store->keyExists("Other"));
    EXPECT_TRUE(setAside(dir).isEmpty());
    EXPECT_FALSE(before.isEmpty());
}

TEST(HiveStoreFaults, AReadOnlyStoreIsReadAndLeftUnchangedWithOneNotice) {
    test::TestEnv env;
    const QString dir = env.dir() + "/readonly";
    const QString path = storeWithValue(dir);
    {
        RawConnection checkpoint(path); // fold the log in, so the file alone holds the value
        checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // 0400 leaves the file readable by its owner only.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    const QByteArray before = bytesOf(path);
    QString notice;
    auto store = HiveStore::open(path, &notice);
    EXPECT_TRUE(notice.contains("read-only")) << notice.toStdString();
    EXPECT_TRUE(notice.contains("will not be kept")) << notice.toStdString();
    EXPECT_FALSE(store->keepsChanges());
    ASSERT_TRUE(store->value("Tavrel", "Port"));
    EXPECT_EQ(store->value("Tavrel", "Port")->text, "2345");
    EXPECT_TRUE(store->setText("Tavrel", "Port", "9")); // kept for this run only
    EXPECT_EQ(store->value("Tavrel", "Port")->text, "9");
    store.reset();
    // After the store is released, the file's bytes are exactly as before and its mode is still
    // 0400.
    EXPECT_EQ(bytesOf(path), before);
    EXPECT_TRUE(setAside(dir).isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
}

// A small tmpfs of its own, mounted by the test (root only) and unmounted at the end.
class SmallFilesystem {
public:
    SmallFilesystem(const QString& dir, const char* size)
        : dir_(dir) {
        QDir().mkpath(dir);
        // The mount is only tried as root; otherwise mounted_ stays false and the test skips.
        mounted_ = ::geteuid() == 0 &&
                   QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1,mode=0700").arg(size),
                                               "tmpfs", dir}) == 0;
    }
    ~SmallFilesystem() {
        if (mounted_)
            QProcess::execute("umount", {"-l", dir_});
    }
    bool mounted() const { return mounted_; }
    // Takes every free block with one file.
    void fill() const {
        QFile filler(dir_ + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // 4096-byte blocks are written until a write or flush falls short, which leaves no free
        // space.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

private:
    QString dir_;
    bool mounted_ = false;
};

// A disk full at start: the sound store is read (the stored address and all), nothing of it is
// set aside or changed, one notice names the cause, and this run's changes live in memory.
TEST(HiveStoreFaults, AStoreOnAFullDiskIsReadAndLeftUnchangedWithOneNotice) {
    // Runs twice: once with the log folded into the file and once with the write-ahead log left
    // behind, so the store must also read a value held only in the log on a disk with no room.
    for (const bool logLeft : {false, true}) {
        SCOPED_TRACE(logLeft ? "its log left by a crash" : "closed cleanly");
        test::TestEnv env;
        const QString dir = env.dir() + "/full";
        SmallFilesystem fs(dir, "256k");
        if (!fs.mounted())
            GTEST_SKIP() << "needs root to mount a small tmpfs";
        const QString path = dir + "/hkcu.sqlite3";
        {
            RawConnection other(storeWithValue(dir));
            // The row is stored under the lowercase path 'tavrel', yet the store must find it
            // under "Tavrel".
            other.exec(
                "INSERT INTO vals(path, name, type, data) VALUES ('tavrel', 'Interface IP', 1, '127.0.0.7')");
            if (logLeft)
                other.keepLogOnClose();
            else
                other.exec("PRAGMA wal_checkpoint(TRUNCATE);");
        }
        // The disk is filled only after the store and this connection are closed, so the open
        // meets a full disk.
        fs.fill();
        const QByteArray before = bytesOf(path);

        QString notice;
        auto store = HiveStore::open(path, &notice);
        EXPECT_TRUE(notice.contains(path)) << notice.toStdString();
        EXPECT_TRUE(notice.contains("read from it")) << notice.toStdString();
        EXPECT_TRUE(notice.contains("will not be kept")) << notice.toStdString();
        EXPECT_FALSE(store->keepsChanges());
        ASSERT_TRUE(store->value("Tavrel", "Interface IP")) << notice.toStdString();
        EXPECT_EQ(store->value("Tavrel", "Interface IP")->text, "127.0.0.7");
        EXPECT_EQ(store->value("Tavrel", "Port")->text, "2345");
        EXPECT_TRUE(store->setText("Tavrel", "Port", "9")); // kept for this run only
        EXPECT_EQ(store->value("Tavrel", "Port")->text, "9");
        store.reset();
        EXPECT_EQ(bytesOf(path), before);
        EXPECT_TRUE(setAside(dir).isEmpty());
    }
}

TEST(HiveStoreFaults, ADatabaseOfAnotherLayoutIsSetAsideByteForByteWithItsLog) {
    struct Case {
        const char* name;
        const char* schema;
        const char* lastUpdate; // left in the write-ahead log only
    };
    const Case cases[] = {
        {"unrelated table", "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);",
         "INSERT INTO notes(body) VALUES('last words');"},
        {"keys table of other columns", "CREATE TABLE keys(id INTEGER PRIMARY KEY, k TEXT);",
         "INSERT INTO keys(k) VALUES('last words');"},
        {"vals table of other columns", "CREATE TABLE vals(a, b);", "INSERT INTO vals VALUES(1, 2);"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        const QString dir = env.dir() + QString("/other%1").arg(++n);
        QDir().mkpath(dir);
        const QString path = dir + "/hkcu.sqlite3";
        {
            RawConnection other(path);
            // WAL mode, then a truncating checkpoint and autocheckpoint 0, so the case's last
            // update stays in the -wal file only, and keepLogOnClose leaves it there.
            other.exec("PRAGMA journal_mode=WAL;");
            other.exec(c.schema);
            other.exec("PRAGMA wal_checkpoint(TRUNCATE);");
            other.exec("PRAGMA wal_autocheckpoint=0;");
            other.exec(c.lastUpdate);
            other.keepLogOnClose();
        }
        const QByteArray db = bytesOf(path);
        const QByteArray wal = bytesOf(path + "-wal");
        // Makes sure the log really holds the last update before the store opens it.
        ASSERT_FALSE(wal.isEmpty());
        QString notice;
        auto store = HiveStore::open(path, &notice);
        EXPECT_FALSE(notice.isEmpty());
        // After setting the old file aside, the store keeps its changes in a new database of its
        // own.
        EXPECT_TRUE(store->keepsChanges());
        EXPECT_TRUE(store->setText("Tavrel", "Port", "1"));
        const QStringList aside = setAside(dir);
        ASSERT_EQ(aside.size(), 2) << aside.join(' ').toStdString(); // the file and its log
        // Both copies must match the bytes captured before the open.
        EXPECT_EQ(bytesOf(dir + "/" + aside[0]), db);
        EXPECT_EQ(bytesOf(dir + "/" + aside[1]), wal);
        EXPECT_TRUE(aside[1].endsWith("-wal"));
        // Opened where it was kept, the set-aside database still holds its last update.
        RawConnection kept(dir + "/" + aside[0]);
        // Exactly one of the names keys, vals and notes must be in the copy's schema: the case's
        // own table.
        EXPECT_EQ(kept.count("SELECT count(*) FROM sqlite_master WHERE name IN ('keys','vals','notes')"), 1);
    }
}

TEST(HiveStoreFaults, AWriteUnderAHeldWriteLockFailsQuicklyAndChangesNothing) {
    test::TestEnv env;
    ASSERT_TRUE(env.store().setText("Tavrel", "Port", "2000"));
    RawConnection other(env.storePath());
    // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT.
    other.exec("BEGIN IMMEDIATE;");
    QElapsedTimer timer;
    timer.start();
    // A new value, a value under a new key and a new key alone are each refused while the lock is
    // held.
    EXPECT_FALSE(env.store().setText("Tavrel", "Port", "3000"));
    EXPECT_FALSE(env.store().setText("Tavrel\\new", "x", "y"));
    EXPECT_FALSE(env.store().createKey("Tavrel\\another"));
    EXPECT_LT(timer.elapsed(), 1500); // two short busy waits, not seconds each
    other.exec("COMMIT;");
    // Once the lock is released, none of the refused writes has left a trace, and the same write
    // now succeeds.
    EXPECT_EQ(env.store().value("Tavrel", "Port")->text, "2000");
    EXPECT_FALSE(env.store().keyExists("Tavrel\\new"));
    EXPECT_FALSE(env.store().keyExists("Tavrel\\another"));
    EXPECT_TRUE(env.store().setText("Tavrel", "Port", "3000"));
}

TEST(HiveStoreFaults, AFailedWriteInsideATransactionLeavesTheRestOneUnit) {
    test::TestEnv env;
    auto& s = env.store();
    ASSERT_TRUE(s.setText("Tavrel", "before", "0"));
    RawConnection other(env.storePath());
    // The trigger is stored in the database, so it also fires for the store's own inserts of a
    // value named 'refused'.
    other.exec("CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.name = 'refused' "
               "BEGIN SELECT RAISE(ABORT, 'refused by a trigger'); END;");
    {
        // Leaving this scope without commit rolls back every write made inside it, as the checks
        // after it show.
        HiveStore::Transaction t(s);
        ASSERT_TRUE(t.isOpen());
        EXPECT_TRUE(s.setText("Tavrel", "a", "1"));
        EXPECT_FALSE(s.setText("Tavrel\\sub", "refused", "x"));
        EXPECT_TRUE(s.setText("Tavrel", "b", "2"));
        // Not committed: the writes after the failure must not have been committed on their own.
    }
    EXPECT_FALSE(s.value("Tavrel", "a"));
    EXPECT_FALSE(s.value("Tavrel", "b"));
    EXPECT_FALSE(s.keyExists("Tavrel\\sub"));
    {
        HiveStore::Transaction t(s);
        EXPECT_TRUE(s.setText("Tavrel", "a", "1"));
        EXPECT_FALSE(s.setText("Tavrel\\sub", "refused", "x"));
        EXPECT_TRUE(s.setText("Tavrel", "b", "2"));
        // Committing after a failed write still succeeds and keeps the writes made before and
        // after it.
        EXPECT_TRUE(t.commit());
    }
    EXPECT_EQ(s.value("Tavrel", "a")->text, "1");
    EXPECT_EQ(s.value("Tavrel", "b")->text, "2");
    EXPECT_FALSE(s.keyExists("Tavrel\\sub")); // the failed write's key went with it
    // Values written before the transactions are untouched.
    EXPECT_EQ(s.value("Tavrel", "before")->text, "0");
}

TEST(HiveStoreFaults, AStoreFileDeletedWhileRunningIsCreatedAgainWithTheCurrentSettings) {
    struct Case {
        const char* name;
        QStringList removed; // suffixes of the store path
        bool folder;
    };
    const Case cases[] = {
        {"the file alone", {""}, false},
        {"the file with its log", {"", "-wal", "-shm"}, false},
        {"the whole folder", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        const QString dir = env.dir() + "/gone";
        QDir().mkpath(dir);
        const QString path = dir + "/hkcu.sqlite3";
        auto store = HiveStore::open(path);
        QStringList notices;
        // The notices are collected so the test can check that the deletion is reported exactly
        // once.
        store->setNoticeHandler([&notices](const QString& n) { notices << n; });
        ASSERT_TRUE(store->setText("Tavrel", "Port", "2345"));
        ASSERT_TRUE(store->setInteger("Software\\Tavrel\\ComPort1", "CustomBaudRate", 250000));
        if (c.folder) {
            // Removing the whole folder means the store must create the folder again as well as
            // the file.
            ASSERT_TRUE(QDir(dir).removeRecursively());
        }
        for (const QString& suffix : c.removed)
            QFile::remove(path + suffix);
        ASSERT_FALSE(QFileInfo::exists(path));
        // The first write after the deletion creates the file again with every current setting;
        // the second write adds no notice.
        EXPECT_TRUE(store->setText("Tavrel", "Interface IP", "127.0.0.1"));
        EXPECT_TRUE(store->setText("Tavrel", "later", "x"));
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].contains("deleted")) << notices[0].toStdString();
        ASSERT_TRUE(QFileInfo::exists(path));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The new file is readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Another connection, as the next start would open it, sees everything.
        auto next = HiveStore::open(path);
        ASSERT_TRUE(next->value("Tavrel", "Port"));
        EXPECT_EQ(next->value("Tavrel", "Port")->text, "2345");
        ASSERT_TRUE(next->value("Software\\Tavrel\\ComPort1", "CustomBaudRate"));
        EXPECT_EQ(next->value("Software\\Tavrel\\ComPort1", "CustomBaudRate")->integer, 250000);
        ASSERT_TRUE(next->value("Tavrel", "later"));
        EXPECT_EQ(next->value("Tavrel", "Interface IP")->text, "127.0.0.1");
        // Both connections now share the new file.
        EXPECT_TRUE(next->setText("Tavrel", "from next", "1"));
        // The first store now reads a write made by the second connection, so it is no longer
        // working on the deleted file.
        ASSERT_TRUE(store->value("Tavrel", "from next"));
    }
}

TEST(HiveStoreFaults, KeyPathsAreLimitedAsTheRegistryLimitsThem) {
    // Builds count levels of length characters each, with the letters cycling from a to z, joined
    // by backslashes.
    auto levels = [](int count, int length) {
        QStringList parts;
        for (int i = 0; i < count; ++i)
            parts << QString(length, QChar(u'a' + i % 26));
        return parts.join(u'\\');
    };
    struct Case {
        int count;
        int length;
        bool valid;
    };
    // A level may hold 255 characters and a path 512 levels; one more of either, or 60000 or
    // 600×300 levels, is refused.
    const Case cases[] = {{1, 255, true},  {1, 256, false},   {512, 1, true},   {513, 1, false},
                          {512, 20, true}, {60000, 1, false}, {600, 300, false}};
    test::TestEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " levels of " << c.length);
        const QString path = levels(c.count, c.length);
        EXPECT_EQ(HiveStore::isValidKeyPath(path), c.valid);
        // An invalid path is refused by setText, so no key is created for it.
        EXPECT_EQ(env.store().setText(path, "v", "1"), c.valid);
        EXPECT_EQ(env.store().keyExists(path), c.valid);
    }
    // The deepest key holds every level above it as a key of its own.
    const QString deepest = levels(512, 1);
    EXPECT_TRUE(env.store().keyExists(deepest.left(deepest.lastIndexOf(u'\\'))));
    // For the 512-level path, keyTree of its top level lists 512 keys.
    EXPECT_EQ(env.store().keyTree("a").size(), 512);
}

// The revision moves with every commit, this program's or another's, and stays while only reads
// happen; inside a transaction it cannot be told.
TEST(HiveStoreFaults, RevisionMovesWithEveryCommitAndStaysWhileReading) {
    test::TestEnv env;
    auto& s = env.store();
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Own"));
    struct Step {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const Step steps[] = {
        {"reading a value", [&] { s.value("Tavrel\\names", "Meter1 name"); }, false},
        {"reading a missing value of an existing key", [&] { s.value("Tavrel\\names", "None"); }, false},
        {"an own write", [&] { s.setText("Tavrel\\names", "Meter2 name", "Pump"); }, true},
        {"an own write of the same text", [&] { s.setText("Tavrel\\names", "Meter2 name", "Pump"); }, true},
        {"creating a key", [&] { s.createKey("Tavrel\\fresh"); }, true},
        {"another program's commit",
         [&] {
             // This connection closes at the end of the lambda, after its update has been
             // committed.
             RawConnection other(env.storePath());
             other.exec("UPDATE vals SET data = 'Fan' WHERE name = 'Meter1 name';");
         },
         true},
        {"a rolled-back transaction",
         [&] {
             HiveStore::Transaction t(s);
             s.setText("Tavrel\\names", "Meter3 name", "Gone");
         },
         true}, // taken as a change: a reader reads again, which is always safe
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Outside a transaction the revision always has a value.
        const auto before = s.revision();
        ASSERT_TRUE(before.has_value());
        step.act();
        const auto after = s.revision();
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*before != *after, step.moves);
    }
    HiveStore::Transaction open(s);
    EXPECT_FALSE(s.revision().has_value()) << "what an open transaction reads may be rolled back";
}

// Another program's commit is noticed, this program's own writes are not.
TEST(HiveStoreFaults, ChangesByAnotherProgramAreNoticedOwnWritesAreNot) {
    test::TestEnv env;
    auto& s = env.store();
    EXPECT_FALSE(s.changedElsewhere()) << "the first look only takes note";
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Own"));
    // The store's own write is not reported as a change from elsewhere.
    EXPECT_FALSE(s.changedElsewhere());
    {
        RawConnection other(env.storePath());
        other.exec("UPDATE vals SET data = 'Pump' WHERE name = 'Meter1 name';");
    }
    // The update from the other connection, committed and closed above, is reported on the next
    // look.
    EXPECT_TRUE(s.changedElsewhere());
    EXPECT_FALSE(s.changedElsewhere()) << "noticed once";
    // After the change is noticed, the store reads the other program's value.
    EXPECT_EQ(s.value("Tavrel\\names", "Meter1 name")->text, "Pump");
}
