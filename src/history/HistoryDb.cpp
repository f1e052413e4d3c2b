#include "history/HistoryDb.h"

#include "platform/PrivateFile.h"
#include "platform/Utf8Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vora {

namespace {

// Rows are keyed by time * 16 + channel, so a row's key grows with time and new rows are appended
// at the end of their table, which keeps its pages full.
const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS block(
  key INTEGER PRIMARY KEY, utc_offset INTEGER NOT NULL, missing INTEGER NOT NULL, vals BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS minute_summary(key INTEGER PRIMARY KEY, n INTEGER NOT NULL, s BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS hour_summary(
  key INTEGER PRIMARY KEY, n INTEGER NOT NULL, mn REAL, mx REAL, mean REAL);
CREATE TABLE IF NOT EXISTS channel_label(
  channel INTEGER NOT NULL, since INTEGER NOT NULL, name TEXT NOT NULL,
  unit_index INTEGER NOT NULL, unit_name TEXT NOT NULL, PRIMARY KEY(channel, since)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS link_event(at_ms INTEGER PRIMARY KEY, connected INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS setting(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS energy_minute(
  kind INTEGER NOT NULL, number INTEGER NOT NULL, direction INTEGER NOT NULL, minute_ms INTEGER NOT NULL,
  amount REAL NOT NULL, PRIMARY KEY(kind, number, direction, minute_ms)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS energy_quarter(
  kind INTEGER NOT NULL, number INTEGER NOT NULL, direction INTEGER NOT NULL, quarter_ms INTEGER NOT NULL,
  amount REAL NOT NULL, PRIMARY KEY(kind, number, direction, quarter_ms)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS history_event(
  id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, type TEXT NOT NULL, channel INTEGER NOT NULL,
  value REAL, threshold REAL, text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS history_event_at ON history_event(at_ms);
)sql";

// The columns of each table of that layout, in order. A file holding one of these tables with
// other columns is not a history this program can write: it is treated as damaged.
const std::pair<const char*, const char*> kLayout[] = {
    {"block", "key,utc_offset,missing,vals"},
    {"minute_summary", "key,n,s"},
    {"hour_summary", "key,n,mn,mx,mean"},
    {"channel_label", "channel,since,name,unit_index,unit_name"},
    {"link_event", "at_ms,connected"},
    {"setting", "name,value"},
    {"energy_minute", "kind,number,direction,minute_ms,amount"},
    {"energy_quarter", "kind,number,direction,quarter_ms,amount"},
    {"history_event", "id,at_ms,type,channel,value,threshold,text"},
};

} // namespace

QString HistoryDb::defaultPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Tavrel/history.sqlite3");
}

HistoryDb::HistoryDb(QString path)
    : path_(std::move(path)) {}

HistoryDb::~HistoryDb() {
    close();
}

void HistoryDb::close() {
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

void HistoryDb::exec(const char* sql) {
    execSqlite(db_, sql, QStringLiteral("the history file"));
}

void HistoryDb::syncLog() {
    if (!db_)
        return;
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        !log->pMethods)
        return; // no log open: nothing committed waits for the disk
    if (const int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
        throw HistoryDbError(rc, QStringLiteral("Cannot put the history file %1 on the disk: %2")
                                     .arg(path_, QString::fromUtf8(sqlite3_errstr(rc))));
}

void HistoryDb::openConnection() {
    makePrivateFolder(path_);
    if (!QFileInfo::exists(path_) && !createPrivateFile(path_))
        throw HistoryDbError(SQLITE_CANTOPEN, QStringLiteral("Cannot create the history file %1: %2")
                                                  .arg(path_, QString::fromLocal8Bit(strerror(errno))));
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString reason = QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        close();
        throw HistoryDbError(rc, QStringLiteral("Cannot open the history file %1: %2").arg(path_, reason));
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
}

void HistoryDb::createSchema() {
    // Freed pages go back to the file system after pruning; only possible before the first table.
    exec("PRAGMA auto_vacuum=INCREMENTAL");
    exec("PRAGMA journal_mode=WAL");
    // A commit reaches the operating system before it returns, not the disk: the writer syncs
    // the log itself (syncLog) a few seconds apart, where a sync every second cost more CPU than
    // anything else the history does. In WAL mode this never leaves the file inconsistent.
    exec("PRAGMA synchronous=NORMAL");
    exec(kSchema);
}

bool HistoryDb::layoutMatches() {
    HistoryStatement columns(db_, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    for (const auto& [table, expected] : kLayout) {
        columns.bind(1, QString::fromLatin1(table));
        QStringList names;
        while (columns.step())
            names << columns.text(0);
        columns.reset();
        // A missing table is created with the schema: a file of an earlier version gains the
        // tables it lacks and keeps everything it holds.
        if (!names.isEmpty() && names.join(u',') != QLatin1String(expected))
            return false;
    }
    return true;
}

bool HistoryDb::looksHealthy() {
    try {
        exec("PRAGMA journal_mode=WAL");
        if (!layoutMatches())
            return false;
        const qint64 size = QFileInfo(path_).size();
        if (size <= kFullCheckLimit) {
            HistoryStatement check(db_, "PRAGMA quick_check");
            return check.step() && check.text(0) == QStringLiteral("ok");
        }
        // A big file: the header and schema are read above; now the newest rows of every table,
        // which are where an interrupted write would have left its mark.
        static const char* const newest[] = {
            "SELECT count(*) FROM (SELECT * FROM block ORDER BY key DESC LIMIT 512)",
            "SELECT count(*) FROM (SELECT * FROM minute_summary ORDER BY key DESC LIMIT 512)",
            "SELECT count(*) FROM (SELECT * FROM hour_summary ORDER BY key DESC LIMIT 512)",
            "SELECT count(*) FROM channel_label", "SELECT count(*) FROM link_event"};
        for (const char* sql : newest) {
            HistoryStatement s(db_, sql);
            s.run();
        }
        HistoryStatement pages(db_, "PRAGMA page_count");
        HistoryStatement pageSize(db_, "PRAGMA page_size");
        pages.step();
        pageSize.step();
        return pages.integer(0) * pageSize.integer(0) <= sizeOnDisk();
    } catch (const HistoryDbError& e) {
        if (e.damaged())
            return false;
        throw;
    }
}

QString HistoryDb::setDamagedFileAside() {
    close();
    const QFileInfo info(path_);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    QString target = info.absolutePath() + QStringLiteral("/history-damaged-%1.sqlite3").arg(stamp);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.absolutePath() + QStringLiteral("/history-damaged-%1-%2.sqlite3").arg(stamp).arg(n);
    if (!moveDatabaseAside(path_, target))
        throw HistoryDbError(
            SQLITE_CANTOPEN,
            QStringLiteral("The history file %1 is damaged and cannot be moved aside").arg(path_));
    return target;
}

void HistoryDb::open(QString* setAside) {
    close();
    openConnection();
    bool healthy = false;
    try {
        healthy = looksHealthy();
    } catch (...) {
        close();
        throw;
    }
    if (!healthy) {
        const QString target = setDamagedFileAside();
        if (setAside)
            *setAside = target;
        openConnection();
    }
    try {
        createSchema();
    } catch (const HistoryDbError&) {
        close();
        throw;
    }
}

void HistoryDb::openForReading() {
    close();
    openConnection();
}

qint64 HistoryDb::sizeOnDisk() const {
    return QFileInfo(path_).size() + QFileInfo(path_ + QStringLiteral("-wal")).size();
}

} // namespace vora
