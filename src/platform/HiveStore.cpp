/*
 * Keeps settings as a tree of backslash-separated keys with named values in an SQLite file, or in
 * memory when the file cannot be used. open inspects the file by reading only and then opens it,
 * copies a read-only or full-disk file into memory, sets a damaged or foreign file aside and
 * starts afresh, or runs on empty temporary settings, leaving a notice text for each fallback.
 * Writes run in Transaction objects that nest as savepoints and, before the outermost write, check
 * that the file at the path is still the one opened. Prepared statements live in Statements and
 * are reset by StatementUse after each use; revision and changedElsewhere tell readers when the
 * data moved.
 */
#include "platform/HiveStore.h"

#include "platform/PrivateFile.h"
#include "platform/SqliteFile.h"
#include "platform/Utf8Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vora {

namespace {

// Numbers every connection any store opens, so that revisions of two stores never compare equal.
std::atomic<quint64> connectionsOpened{0};

// Names compare case-insensitively in both tables, so "Software\X" and "software\x" are one key;
// vals has no foreign key, so setValue adds the key's rows itself before writing a value.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS keys(path TEXT PRIMARY KEY COLLATE NOCASE);"
                                "CREATE TABLE IF NOT EXISTS vals(path TEXT COLLATE NOCASE, name TEXT COLLATE "
                                "NOCASE, type INTEGER, data, PRIMARY KEY(path, name));";

// Resets a statement after use: a statement left un-reset would pin an old read snapshot.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s)
        : s_(s) {}
    ~StatementUse() {
        if (s_) {
            // Reset ends the statement's read; clearing the bindings keeps a value bound by one
            // call from carrying into the next use.
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }
    void bind(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when bind returns.
        sqlite3_bind_text(s_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 v) { sqlite3_bind_int64(s_, i, v); }
    int step() { return sqlite3_step(s_); }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        const int n = sqlite3_column_bytes(s_, col);
        // sqlite3_column_text is called before sqlite3_column_bytes so the byte count is that of
        // the UTF-8 form just fetched.
        return utf8Text(p, n);
    }

private:
    sqlite3_stmt* s_;
};

// How long opening waits for a lock another program holds before it reports the file in use.
constexpr int kOpenBusyWaitMs = 1000;

QString sqliteMessage(sqlite3* db, int rc) {
    // Without a connection there is no per-connection message, so the generic text of the result
    // code is used.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

bool isBusy(int rc) {
    // Masking to the low byte turns an extended code into its primary one, so every variant of
    // busy or locked counts.
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// What an existing file is, found by reading only: nothing is written to it here, and the
// connection neither checkpoints nor removes its write-ahead log when it closes.
struct Inspection {
    enum State { Missing, Sound, NotDatabase, Damaged, OtherLayout, Busy, Unreadable };
    State state = Missing;
    QString detail;
    bool readOnly = false;
    bool fileAlone = false; // read as the database file alone, without its log and index
};

// `fileAlone` reads the database file without its write-ahead log and without creating the log's
// index, which needs room on the disk: right only when the log holds nothing.
sqlite3* openForReading(const QByteArray& native, int* rc, bool fileAlone = false) {
    // The file-alone read goes through a URI so it can carry the immutable flag.
    sqlite3* db = nullptr;
    if (fileAlone) {
        // immutable=1 tells SQLite the file cannot change, so it takes no locks and does not read
        // the log; the path is percent-encoded with '/' kept as it is.
        const QByteArray uri =
            "file:" + QUrl::toPercentEncoding(QFile::decodeName(native), "/") + "?immutable=1";
        *rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    } else {
        *rc = sqlite3_open_v2(native.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (db) {
        // Keeps a reading connection from checkpointing the log into the file when it closes, so
        // inspecting writes nothing.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // A lock held by another program is waited on for up to kOpenBusyWaitMs before a step
        // reports busy.
        sqlite3_busy_timeout(db, kOpenBusyWaitMs);
    }
    return db;
}

// One text result of a query; `rc` gets the failing result code, SQLITE_OK otherwise.
QString queryText(sqlite3* db, const char* sql, const QString& bound, int* rc) {
    sqlite3_stmt* s = nullptr;
    *rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (*rc != SQLITE_OK)
        return {};
    const QByteArray utf8 = bound.toUtf8();
    // A null bound leaves parameter 1 unbound, for statements that take none; SQLITE_STATIC is
    // enough because utf8 outlives the finalize below.
    if (!bound.isNull())
        sqlite3_bind_text(s, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    QString text;
    const int step = sqlite3_step(s);
    // Only the first row is read; a query with no row counts as success and leaves the text null.
    if (step == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        text = utf8Text(p, sqlite3_column_bytes(s, 0));
        *rc = SQLITE_OK;
    } else {
        *rc = step == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(s);
    return text;
}

// True when the folder's file system has no room left for an ordinary user.
bool diskIsFull(const QString& folder) {
    struct statvfs fs {};
    // f_bavail counts blocks free to unprivileged users; a failing statvfs counts as not full.
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0;
}

// True when the store's write-ahead log is missing or empty: the database file alone is whole.
bool logIsEmpty(const QString& path) {
    const QFileInfo log(path + QStringLiteral("-wal"));
    // The log is the file's path with "-wal" appended.
    return !log.exists() || log.size() == 0;
}

Inspection inspect(const QString& path, bool fileAlone = false) {
    Inspection result;
    result.fileAlone = fileAlone;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // A missing file (ENOENT) stays Missing with no detail; any other stat failure makes it
    // Unreadable.
    if (::stat(native.constData(), &st) != 0) {
        if (errno != ENOENT) {
            result.state = Inspection::Unreadable;
            result.detail = QString::fromLocal8Bit(std::strerror(errno));
        }
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.state = Inspection::Unreadable;
        result.detail = QStringLiteral("it is not a plain file");
        return result;
    }
    // The owner's write bit counts even where the system would let us write (as root).
    result.readOnly = (st.st_mode & S_IWUSR) == 0 || ::access(native.constData(), W_OK) != 0;
    result.state = Inspection::Sound;
    // A zero-length file is one SQLite takes as a new database, so it is Sound and the schema is
    // created when it is opened.
    if (st.st_size == 0)
        return result;
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.state = Inspection::Unreadable;
        result.detail = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    char header[16] = {};
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    // A database file starts with this 16-byte header, terminating NUL included; a file shorter
    // than 16 bytes fails the same way.
    if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0) {
        result.state = Inspection::NotDatabase;
        result.detail = QStringLiteral("it is not a settings database");
        return result;
    }
    int rc = SQLITE_OK;
    sqlite3* db = openForReading(native, &rc, fileAlone);
    if (rc != SQLITE_OK) {
        // An open that fails is Busy only when a lock is the cause, otherwise Unreadable.
        result.state = isBusy(rc) ? Inspection::Busy : Inspection::Unreadable;
        result.detail = sqliteMessage(db, rc);
        sqlite3_close_v2(db);
        return result;
    }
    // quick_check yields the single row "ok" for a whole database; otherwise its first row names a
    // problem, which becomes the detail.
    const QString verdict = queryText(db, "PRAGMA quick_check;", QString(), &rc);
    if (rc != SQLITE_OK || verdict != QStringLiteral("ok")) {
        // Access errors rather than content errors count as Unreadable, so such a file is run on
        // temporary settings and not set aside as damaged.
        result.state = isBusy(rc) ? Inspection::Busy : Inspection::Damaged;
        if (rc == SQLITE_CANTOPEN || rc == SQLITE_IOERR || rc == SQLITE_PERM)
            result.state = Inspection::Unreadable;
        result.detail = rc != SQLITE_OK ? sqliteMessage(db, rc) : verdict;
        sqlite3_close_v2(db);
        return result;
    }
    // Our two tables with their exact columns, or none yet; anything else is another program's.
    const QString tables = queryText(db,
                                     "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                                     "WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!' "
                                     "ORDER BY name)",
                                     QString(), &rc);
    // The LIKE with '!' as escape leaves out SQLite's own sqlite_ tables; the names are joined in
    // sorted order, so both tables read as "keys,vals".
    bool ours =
        rc == SQLITE_OK && (tables.isEmpty() || tables == QStringLiteral("keys") ||
                            tables == QStringLiteral("vals") || tables == QStringLiteral("keys,vals"));
    // Only the tables present have their columns checked; one table with other columns makes the
    // whole file another program's.
    const std::pair<const char*, const char*> columns[] = {{"keys", "path"}, {"vals", "path,name,type,data"}};
    for (const auto& [table, expected] : columns) {
        if (!ours || !tables.split(u',').contains(QLatin1String(table)))
            continue;
        const QString found = queryText(
            db, "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info(?1) ORDER BY cid)",
            QString::fromLatin1(table), &rc);
        // The list must match exactly and in column order: vals must read "path,name,type,data".
        ours = rc == SQLITE_OK && found == QLatin1String(expected);
    }
    if (!ours) {
        // The last query's code decides Busy, so a lock met while reading columns is not taken for
        // a foreign layout.
        result.state = isBusy(rc) ? Inspection::Busy : Inspection::OtherLayout;
        result.detail =
            isBusy(rc) ? sqliteMessage(db, rc) : QStringLiteral("it holds the tables of another program");
    }
    sqlite3_close_v2(db);
    return result;
}

// Device and inode describe the file rather than its path, so checkFileStillThere can tell a file
// put at the same path from the one opened.
bool fileIdentity(const QString& path, quint64& device, quint64& inode) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = static_cast<quint64>(st.st_dev);
    inode = static_cast<quint64>(st.st_ino);
    return true;
}

} // namespace

// One statement of each kind per connection, prepared by prepareStatements and finalized by
// closeConnection before the connection closes.
struct HiveStore::Statements {
    sqlite3_stmt* readValue = nullptr;
    sqlite3_stmt* keyExists = nullptr;
    sqlite3_stmt* insertKey = nullptr;
    sqlite3_stmt* upsertValue = nullptr;
    sqlite3_stmt* deleteValue = nullptr;
    sqlite3_stmt* listValues = nullptr;
    sqlite3_stmt* keyTree = nullptr;
    sqlite3_stmt* allKeys = nullptr;
    sqlite3_stmt* deleteKeyTree = nullptr;
    sqlite3_stmt* deleteValuesTree = nullptr;
    sqlite3_stmt* savepoint = nullptr;
    sqlite3_stmt* release = nullptr;
    sqlite3_stmt* rollbackTo = nullptr;
    sqlite3_stmt* dataVersion = nullptr;

    // The array's size must match the member count so that finalizeAll and prepareStatements see
    // every statement.
    std::array<sqlite3_stmt**, 14> all() {
        return {&readValue,  &keyExists, &insertKey,  &upsertValue,   &deleteValue,
                &listValues, &keyTree,   &allKeys,    &deleteKeyTree, &deleteValuesTree,
                &savepoint,  &release,   &rollbackTo, &dataVersion};
    }
    void finalizeAll() {
        for (sqlite3_stmt** s : all()) {
            // Finalizing a null statement does nothing, so a partly prepared set is finalized
            // without special cases.
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }
};

HiveStore::HiveStore(QString filePath)
    : filePath_(std::move(filePath))
    , st_(std::make_unique<Statements>()) {}

HiveStore::~HiveStore() {
    closeConnection();
}

void HiveStore::closeConnection() {
    // Statements are finalized first; sqlite3_close_v2 would otherwise keep the connection alive
    // until they were.
    st_->finalizeAll();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
    // A closed connection has no transaction, so the next one starts at depth 0.
    transactionDepth_ = 0;
}

QString HiveStore::defaultPath() {
    // XDG_CONFIG_HOME counts only when absolute, as the XDG base directory rule asks; with it
    // unset and home /home/u the path is /home/u/.config/Tavrel/hkcu.sqlite3.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Tavrel/hkcu.sqlite3");
}

std::unique_ptr<HiveStore> HiveStore::open(const QString& filePath, QString* notice) {
    // The folder is made first so that openFile can create the file in it.
    makePrivateFolder(filePath);
    auto say = [notice](const QString& text) {
        if (notice)
            *notice = text;
    };
    std::unique_ptr<HiveStore> store(new HiveStore(filePath));
    // This run's settings only, the file left exactly as it is.
    auto temporary = [&](const QString& why) {
        // The temporary store is named ":memory:" and opened by openTemporary, so nothing at
        // filePath is touched.
        store.reset(new HiveStore(QStringLiteral(":memory:")));
        store->openTemporary(nullptr);
        say(QStringLiteral("The settings file %1 could not be opened (%2). The program starts with default "
                           "settings; changes made now will not be kept after the program ends.")
                .arg(filePath, why));
        // Moves the store out of the captured pointer; the returned pointer is the only owner.
        return std::move(store);
    };

    // Read once and used both to retry inspection without the log and to keep a sound file from
    // being written.
    const bool full = diskIsFull(QFileInfo(filePath).absolutePath());
    Inspection found = inspect(filePath);
    // On a full disk even reading can fail, for want of room for the log's index: a store whose
    // log is empty is then read from its database file alone.
    if (found.state == Inspection::Unreadable && full && logIsEmpty(filePath))
        found = inspect(filePath, true);
    // A sound file that cannot be written is read into memory for this run, the file left as it is.
    auto readOnlyCopy = [&](const QString& why) {
        // This store keeps filePath as its path, though its data lives in memory.
        store.reset(new HiveStore(filePath));
        int rc = SQLITE_OK;
        // Read the same way inspection succeeded: file alone when the full disk left no room for
        // the log's index.
        sqlite3* source = openForReading(QFile::encodeName(filePath), &rc, found.fileAlone);
        // openTemporary copies every page from source before source is closed below.
        const bool copied = rc == SQLITE_OK && store->openTemporary(source);
        sqlite3_close_v2(source);
        if (!copied)
            return temporary(QStringLiteral("it %1, and reading it failed").arg(why));
        say(QStringLiteral(
                "The settings file %1 %2: the settings are read from it, but changes made now will "
                "not be kept after the program ends.")
                .arg(filePath, why));
        return std::move(store);
    };
    switch (found.state) {
    case Inspection::Busy:
        return temporary(QStringLiteral("the settings are in use by another program"));
    case Inspection::Unreadable:
        return temporary(found.detail);
    case Inspection::Missing:
    case Inspection::Sound: {
        // Read-only files and full disks go to memory before openFile is tried, since openFile
        // writes to the file: it sets journal_mode=WAL and creates the schema.
        if (found.state == Inspection::Sound && found.readOnly)
            return readOnlyCopy(QStringLiteral("is read-only"));
        if (found.state == Inspection::Sound && full)
            return readOnlyCopy(QStringLiteral("cannot be written: the disk is full"));
        QString error;
        if (store->openFile(&error))
            return store;
        // It looked sound when read: leave it for the next start rather than set it aside, and
        // run on what it holds.
        if (found.state == Inspection::Sound)
            return readOnlyCopy(QStringLiteral("cannot be written (%1)")
                                    .arg(full ? QStringLiteral("the disk is full") : error));
        // A missing file that cannot be created leaves only temporary settings.
        return temporary(error);
    }
    case Inspection::NotDatabase:
    case Inspection::Damaged:
    case Inspection::OtherLayout:
        break;
    }

    // Keep the unusable file for the user, byte for byte with its log, and start afresh beside it.
    const QString aside =
        filePath + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss");
    // The aside name is the path with ".unreadable-" and the local time as yyyyMMdd-HHmmss, so
    // each attempt gets its own name down to the second; when the move fails nothing is written to
    // the file.
    if (!moveDatabaseAside(filePath, aside))
        return temporary(found.detail + QStringLiteral("; it could not be moved aside"));
    QString error;
    // The store still holds filePath, so the fresh file is created where the unusable one was.
    if (!store->openFile(&error))
        return temporary(error);
    say(QStringLiteral(
            "The settings file %1 could not be read (%2). It was kept as %3 and the program starts "
            "with fresh settings.")
            .arg(filePath, found.detail, aside));
    return store;
}

bool HiveStore::openFile(QString* error) {
    // Set first; a failed open is followed by a switch to a temporary store.
    keepsChanges_ = true;
    // The file is created by createPrivateFile before SQLite opens it; on failure errno gives the
    // reason.
    if (!createPrivateFile(filePath_)) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray native = QFile::encodeName(filePath_);
    // On most failures SQLite still returns a connection carrying the message; only a failed
    // allocation leaves db_ null.
    if (sqlite3_open_v2(native.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        *error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        return false;
    }
    // Writers wait up to kBusyWaitMs for another connection's lock before a statement reports
    // busy.
    sqlite3_busy_timeout(db_, kBusyWaitMs);
    // WAL lets readers go on while another connection writes; synchronous=FULL syncs each commit;
    // every step must succeed before the file's identity is recorded.
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA synchronous=FULL;") || !exec(kSchema) ||
        !prepareStatements()) {
        *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    // Recorded once the file is open, so checkFileStillThere compares the path against this file.
    fileIdentity(filePath_, fileDevice_, fileInode_);
    return true;
}

bool HiveStore::openTemporary(sqlite3* copyFrom) {
    keepsChanges_ = false;
    if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return false;
    if (copyFrom) {
        // Copies the whole source in one step (-1 means all pages); the backup is finished even
        // when the step failed.
        sqlite3_backup* backup = sqlite3_backup_init(db_, "main", copyFrom, "main");
        const int rc = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE)
            return false;
    }
    // The schema runs after the copy too, adding a table the copied file lacked.
    return exec(kSchema) && prepareStatements();
}

bool HiveStore::prepareStatements() {
    st_->readValue = prepare("SELECT type, data, name FROM vals WHERE path = ?1 AND name = ?2");
    st_->keyExists = prepare("SELECT 1 FROM keys WHERE path = ?1");
    st_->insertKey = prepare("INSERT OR IGNORE INTO keys(path) VALUES(?1)");
    st_->upsertValue =
        prepare("INSERT INTO vals(path, name, type, data) VALUES(?1, ?2, ?3, ?4) "
                "ON CONFLICT(path, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    st_->deleteValue = prepare("DELETE FROM vals WHERE path = ?1 AND name = ?2");
    st_->listValues = prepare("SELECT name, type, data FROM vals WHERE path = ?1 ORDER BY rowid");
    st_->keyTree = prepare("SELECT path FROM keys WHERE path = ?1 OR substr(path, 1, length(?1) + 1) = ?1 || "
                           "'\\' COLLATE NOCASE ORDER BY path COLLATE NOCASE");
    st_->allKeys = prepare("SELECT path FROM keys ORDER BY path COLLATE NOCASE");
    st_->deleteKeyTree =
        prepare("DELETE FROM keys WHERE path = ?1 OR substr(path, 1, length(?1) + 1) = ?1 || "
                "'\\' COLLATE NOCASE");
    st_->deleteValuesTree =
        prepare("DELETE FROM vals WHERE path = ?1 OR substr(path, 1, length(?1) + 1) = ?1 "
                "|| '\\' COLLATE NOCASE");
    st_->savepoint = prepare("SAVEPOINT nested");
    st_->release = prepare("RELEASE nested");
    st_->rollbackTo = prepare("ROLLBACK TO nested");
    st_->dataVersion = prepare("PRAGMA data_version");
    // Each round of preparing takes a new serial from the process-wide counter, so a Revision
    // taken before a reopen never equals one taken after, even when the change counts coincide.
    connectionSerial_ = ++connectionsOpened; // a new connection: revisions start afresh
    // Any null statement fails the whole preparation; those already prepared stay for
    // closeConnection to finalize.
    for (sqlite3_stmt** s : st_->all())
        if (!*s)
            return false;
    return true;
}

bool HiveStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt* HiveStore::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    // SQLITE_PREPARE_PERSISTENT marks the statements as kept for the connection's whole life.
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        return nullptr;
    return s;
}

bool HiveStore::stepSavepoint(sqlite3_stmt* s) {
    // Reset through StatementUse as well, so the same savepoint statement can run again.
    StatementUse use(s);
    return use.step() == SQLITE_DONE;
}

void HiveStore::tell(const QString& notice) {
    if (noticeHandler_)
        noticeHandler_(notice);
}

void HiveStore::checkFileStillThere() {
    quint64 device = 0;
    quint64 inode = 0;
    const bool present = fileIdentity(filePath_, device, inode);
    // Same device and inode: the opened file is still at its path.
    if (present && device == fileDevice_ && inode == fileInode_)
        return;
    if (present) {
        // Another file took its place (restored by the user, or created again by another
        // instance): that one is the store now.
        closeConnection();
        // The replacement is opened like a fresh start, which records its identity.
        QString error;
        if (openFile(&error)) {
            tell(QStringLiteral(
                     "The settings file %1 was replaced while the program ran; the program now uses "
                     "the new file.")
                     .arg(filePath_));
            return;
        }
        // The new file could not be opened: whatever was half opened is closed and the run goes on
        // with empty settings in memory.
        closeConnection();
        openTemporary(nullptr);
        tell(QStringLiteral(
                 "The settings file %1 was replaced while the program ran and the new file could not be "
                 "opened (%2). Changes made now will not be kept after the program ends.")
                 .arg(filePath_, error));
        return;
    }
    // Deleted: the connection still reads the unlinked file, so its pages can be written into a
    // new one.
    if (recreateFile()) {
        tell(QStringLiteral(
                 "The settings file %1 was deleted while the program ran. It was created again with "
                 "the current settings.")
                 .arg(filePath_));
        return;
    }
    // Not recreated: the connection stays on the deleted file, and keepsChanges_ set to false
    // stops begin from checking again.
    keepsChanges_ = false;
    fileDevice_ = fileInode_ = 0;
    tell(QStringLiteral(
             "The settings file %1 was deleted while the program ran and could not be created again. "
             "Changes made now will not be kept after the program ends.")
             .arg(filePath_));
}

bool HiveStore::recreateFile() {
    makePrivateFolder(filePath_);
    // The copy is built under a side name and renamed into place, so the store's path never holds
    // a half-written file; leftovers of an earlier attempt and their log files are removed first.
    const QString fresh = filePath_ + QStringLiteral(".recreating");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(fresh + QLatin1String(suffix));
    if (!createPrivateFile(fresh))
        return false;
    // The open connection still reads the deleted file: copy every page into the new one.
    sqlite3* target = nullptr;
    bool copied = sqlite3_open_v2(QFile::encodeName(fresh).constData(), &target, SQLITE_OPEN_READWRITE,
                                  nullptr) == SQLITE_OK;
    if (copied) {
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
        copied = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        sqlite3_backup_finish(backup);
    }
    sqlite3_close_v2(target);
    if (!copied) {
        QFile::remove(fresh);
        return false;
    }
    // A log left under the old name belongs to the deleted file; the new file must not replay it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Closing now lets the log and index files under the old name be removed before the new file
    // takes that name.
    closeConnection();
    // Removed before the rename so the renamed file opens with no log beside it.
    QFile::remove(filePath_ + QStringLiteral("-wal"));
    QFile::remove(filePath_ + QStringLiteral("-shm"));
    QString error;
    // rename replaces in one step within a file system; openFile then records the new file's
    // identity.
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(filePath_).constData()) == 0 &&
        openFile(&error))
        return true;
    // The old connection is already closed, so a failure here leaves only an empty store in
    // memory.
    closeConnection();
    openTemporary(nullptr);
    return false;
}

bool HiveStore::begin(bool write) {
    // Each nested begin adds one level that commit or rollback must take off again.
    if (transactionDepth_ > 0) {
        // Nested: a savepoint inside the open transaction. Should that transaction have ended
        // (the file refused it), nothing may go on to commit write by write.
        if (sqlite3_get_autocommit(db_) || !stepSavepoint(st_->savepoint))
            return false;
        ++transactionDepth_;
        return true;
    }
    // Only the outermost write of a store that keeps changes checks the file, once per
    // transaction.
    if (write && keepsChanges_)
        checkFileStillThere();
    // BEGIN IMMEDIATE takes the write lock at once, so a busy file fails here after the busy wait
    // rather than at the first write inside.
    if (!exec(write ? "BEGIN IMMEDIATE;" : "BEGIN;"))
        return false;
    transactionDepth_ = 1;
    return true;
}

bool HiveStore::changedElsewhere() {
    // During this connection's own transaction no outside change is reported.
    if (!db_ || transactionDepth_ > 0)
        return false;
    const auto read = dataVersion();
    if (!read)
        return false;
    const qint64 version = *read;
    // data_version compares only within one connection: after a reopen db_ differs from
    // versionDb_, so that call records the value and returns false; a later call after another
    // connection committed returns true.
    const bool changed = versionDb_ == db_ && version != dataVersion_;
    versionDb_ = db_;
    dataVersion_ = version;
    return changed;
}

std::optional<qint64> HiveStore::dataVersion() {
    if (!db_ || !st_->dataVersion)
        return std::nullopt;
    StatementUse use(st_->dataVersion);
    if (use.step() != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(st_->dataVersion, 0);
}

std::optional<HiveStore::Revision> HiveStore::revision() {
    // Inside a transaction, what is read may still be rolled back.
    if (transactionDepth_ > 0)
        return std::nullopt;
    // Two revisions equal in serial, change count and version mean that neither this connection
    // nor any other wrote in between.
    const auto version = dataVersion();
    if (!version)
        return std::nullopt;
    // Own writes leave data_version alone; the connection's change count covers them.
    return Revision{connectionSerial_, sqlite3_total_changes64(db_), *version};
}

bool HiveStore::beginRead() {
    return begin(false);
}

// One read transaction for the batch's lifetime, so its reads see one snapshot; when begin fails
// each read runs in its own autocommit.
HiveStore::ReadBatch::ReadBatch(HiveStore& store)
    : store_(store)
    , open_(store.beginRead()) {}

HiveStore::ReadBatch::~ReadBatch() {
    // A read transaction has nothing to keep; committing ends it and releases the snapshot.
    if (open_)
        store_.commit();
}

bool HiveStore::commit() {
    if (transactionDepth_ == 0)
        return false;
    // An inner level releases its savepoint only while the outer transaction still exists, since
    // SQLite can roll it back on an error.
    if (--transactionDepth_ > 0)
        return !sqlite3_get_autocommit(db_) && stepSavepoint(st_->release);
    if (exec("COMMIT;"))
        return true;
    // A failed COMMIT, such as a busy one, can leave the transaction open; it is rolled back so
    // the connection does not stay in it.
    if (!sqlite3_get_autocommit(db_))
        exec("ROLLBACK;");
    return false;
}

void HiveStore::rollback() {
    if (transactionDepth_ == 0)
        return;
    if (--transactionDepth_ > 0) {
        // ROLLBACK TO undoes the savepoint's changes but keeps it on the stack; RELEASE then
        // removes it.
        if (!sqlite3_get_autocommit(db_) && stepSavepoint(st_->rollbackTo))
            stepSavepoint(st_->release);
        return;
    }
    if (!sqlite3_get_autocommit(db_))
        exec("ROLLBACK;");
}

HiveStore::Transaction::Transaction(HiveStore& store)
    : store_(store)
    , open_(store.begin(true)) {}

HiveStore::Transaction::~Transaction() {
    // A transaction never committed, as on an early return, has its changes undone.
    if (open_)
        store_.rollback();
}

bool HiveStore::Transaction::commit() {
    if (!open_)
        return false;
    // Cleared first so the destructor never rolls back what commit already ended, even when the
    // commit failed.
    open_ = false;
    return store_.commit();
}

// Every level must be 1 to kMaxKeyNameLength characters and there may be at most kMaxKeyLevels
// levels; a leading, trailing or doubled backslash gives an empty level and fails.
bool HiveStore::isValidKeyPath(const QString& path) {
    if (path.isEmpty())
        return false;
    int levels = 1;
    qsizetype length = 0;
    for (const QChar c : path) {
        if (c != u'\\') {
            if (++length > kMaxKeyNameLength)
                return false;
            continue;
        }
        if (length == 0 || ++levels > kMaxKeyLevels)
            return false;
        length = 0;
    }
    return length > 0;
}

// Runs within an open Transaction of the caller, so all levels are added together or not at all.
bool HiveStore::createKeyUnlocked(const QString& path) {
    if (keyExists(path))
        return true;
    // Every level from the top, each bound as a prefix of the one UTF-8 text: the walk copies
    // the path once, not once per level.
    const QByteArray utf8 = path.toUtf8();
    // Each backslash and the text's end close a prefix: "A\B\C" inserts "A", "A\B" and "A\B\C";
    // INSERT OR IGNORE skips levels that are already there.
    for (qsizetype end = 0; end <= utf8.size(); ++end) {
        if (end < utf8.size() && utf8[end] != '\\')
            continue;
        StatementUse s(st_->insertKey);
        // SQLITE_STATIC is enough since utf8 lives through the loop, and a backslash byte never
        // occurs inside a multi-byte UTF-8 character, so each prefix is whole text.
        sqlite3_bind_text(s.get(), 1, utf8.constData(), static_cast<int>(end), SQLITE_STATIC);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

bool HiveStore::createKey(const QString& path) {
    if (!isValidKeyPath(path))
        return false;
    // An existing key needs no write transaction, so there is no file check and no write lock.
    if (keyExists(path))
        return true;
    Transaction t(*this);
    // Short-circuit order: nothing is inserted without the transaction, and a failed insert leaves
    // t uncommitted for its destructor to roll back.
    return t.isOpen() && createKeyUnlocked(path) && t.commit();
}

bool HiveStore::keyExists(const QString& path) {
    StatementUse s(st_->keyExists);
    s.bind(1, path);
    return s.step() == SQLITE_ROW;
}

std::optional<HiveStore::Value> HiveStore::value(const QString& key, const QString& name) {
    StatementUse s(st_->readValue);
    s.bind(1, key);
    s.bind(2, name);
    if (s.step() != SQLITE_ROW)
        return std::nullopt;
    Value v;
    v.type = sqlite3_column_int(s.get(), 0);
    v.name = s.text(2);
    // The data column keeps the storage class it was bound with: an integer reads back as integer,
    // anything else as text.
    if (sqlite3_column_type(s.get(), 1) == SQLITE_INTEGER)
        v.integer = sqlite3_column_int64(s.get(), 1);
    else
        v.text = s.text(1);
    return v;
}

bool HiveStore::setValue(const QString& key, const QString& name, int type, const QString* text,
                         qint64 integer) {
    if (!isValidKeyPath(key))
        return false;
    // A write that did not get its transaction must not go on outside one.
    Transaction t(*this);
    // The key's levels are created in the same transaction as the value.
    if (!t.isOpen() || !createKeyUnlocked(key))
        return false;
    StatementUse s(st_->upsertValue);
    s.bind(1, key);
    s.bind(2, name);
    // The type is stored apart from the data, so it is read back as it was given whatever the
    // data's storage class.
    s.bind(3, static_cast<qint64>(type));
    if (text)
        s.bind(4, *text);
    else
        s.bind(4, integer);
    // A failed upsert returns without committing; t's destructor rolls back the key levels just
    // added too.
    if (s.step() != SQLITE_DONE)
        return false;
    return t.commit();
}

bool HiveStore::setText(const QString& key, const QString& name, const QString& text) {
    return setValue(key, name, static_cast<int>(Type::Text), &text, 0);
}

bool HiveStore::setInteger(const QString& key, const QString& name, qint32 value) {
    return setValue(key, name, static_cast<int>(Type::Integer), nullptr, value);
}

// Removing a value that is not there still succeeds, since the DELETE finishes with SQLITE_DONE.
bool HiveStore::removeValue(const QString& key, const QString& name) {
    Transaction t(*this);
    if (!t.isOpen())
        return false;
    {
        // The inner block resets the statement before commit, so no pending statement is left when
        // the transaction ends.
        StatementUse s(st_->deleteValue);
        s.bind(1, key);
        s.bind(2, name);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    return t.commit();
}

// Removes the key and every key below it, case-insensitively: for "A" that takes "A" and "A\B" but
// not "AB"; values go first, then keys, in one transaction.
bool HiveStore::removeKey(const QString& key) {
    Transaction t(*this);
    if (!t.isOpen())
        return false;
    {
        StatementUse s(st_->deleteValuesTree);
        s.bind(1, key);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    {
        StatementUse s(st_->deleteKeyTree);
        s.bind(1, key);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    return t.commit();
}

// The key itself and every key below it, sorted case-insensitively, so a parent comes before its
// children.
QStringList HiveStore::keyTree(const QString& key) {
    QStringList keys;
    StatementUse s(st_->keyTree);
    s.bind(1, key);
    while (s.step() == SQLITE_ROW)
        keys << s.text(0);
    return keys;
}

// Every key, sorted the same case-insensitive way as keyTree.
QStringList HiveStore::allKeys() {
    QStringList keys;
    StatementUse s(st_->allKeys);
    while (s.step() == SQLITE_ROW)
        keys << s.text(0);
    return keys;
}

// In rowid order, which follows the order names were first written; an upsert of an existing name
// keeps its row and so its place.
std::vector<HiveStore::Value> HiveStore::values(const QString& key) {
    std::vector<Value> result;
    StatementUse s(st_->listValues);
    s.bind(1, key);
    while (s.step() == SQLITE_ROW) {
        Value v;
        v.name = s.text(0);
        v.type = sqlite3_column_int(s.get(), 1);
        if (sqlite3_column_type(s.get(), 2) == SQLITE_INTEGER)
            v.integer = sqlite3_column_int64(s.get(), 2);
        else
            v.text = s.text(2);
        result.push_back(std::move(v));
    }
    return result;
}

} // namespace vora
