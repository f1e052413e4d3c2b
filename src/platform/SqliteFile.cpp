/*
 * Thin wrappers over the SQLite C API that turn every failing result code into a thrown
 * SqliteError. SqliteStatement owns one prepared statement: bind, then step until it returns
 * false, then reset. run() does all three for statements without rows. The remaining helpers
 * prepare a private folder for a database and move a broken database, with its side files, out of
 * the way.
 */
#include "platform/SqliteFile.h"

#include "platform/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

namespace vora {

bool SqliteError::damaged() const {
    // Extended result codes keep the primary code in the low byte, so for example
    // SQLITE_CORRUPT_VTAB also counts as damaged.
    const int primary = code_ & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void failSqlite(sqlite3* db, int code, const QString& what) {
    const QString reason =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw SqliteError(code, what + QStringLiteral(": ") + reason);
}

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql, const QString& subject)
    : db_(db)
    , subject_(subject) {
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
    if (rc != SQLITE_OK)
        failSqlite(db, rc, QStringLiteral("Cannot prepare a query on ") + subject_);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(s_);
}

SqliteStatement& SqliteStatement::bind(int i, qint64 v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
}
SqliteStatement& SqliteStatement::bind(int i, double v) {
    sqlite3_bind_double(s_, i, v);
    return *this;
}
SqliteStatement& SqliteStatement::bind(int i, const QString& v) {
    const QByteArray utf8 = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local UTF-8 buffer is gone when bind
    // returns.
    sqlite3_bind_text(s_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}
SqliteStatement& SqliteStatement::bindBlob(int i, const QByteArray& v) {
    sqlite3_bind_blob(s_, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Resetting before throwing releases the statement's read or write state, so the next use
    // starts fresh.
    sqlite3_reset(s_);
    failSqlite(db_, rc, QStringLiteral("Cannot use ") + subject_);
}

void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(s_);
    // Bindings are cleared as well, so a later use that forgets one binds NULL instead of the
    // previous value.
    sqlite3_clear_bindings(s_);
}

qint64 SqliteStatement::integer(int col) const {
    return sqlite3_column_int64(s_, col);
}
double SqliteStatement::real(int col) const {
    return sqlite3_column_double(s_, col);
}
QString SqliteStatement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    // utf8Text keeps a leading U+FEFF that QString::fromUtf8 would drop.
    return utf8Text(p, sqlite3_column_bytes(s_, col));
}
QByteArray SqliteStatement::blob(int col) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, col));
    // SQLite returns a null pointer for NULL and for an empty blob; both give an empty QByteArray.
    return p ? QByteArray(p, sqlite3_column_bytes(s_, col)) : QByteArray();
}
bool SqliteStatement::isNull(int col) const {
    return sqlite3_column_type(s_, col) == SQLITE_NULL;
}

void execSqlite(sqlite3* db, const char* sql, const QString& subject) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    // SQLite's own message is freed unused; failSqlite reads the reason from the connection
    // instead.
    sqlite3_free(err);
    if (rc != SQLITE_OK)
        failSqlite(db, rc, QStringLiteral("Cannot use ") + subject);
}

void makePrivateFolder(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    // chmod runs even when the folder already existed, so its mode is narrowed to 0700 each time.
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

bool moveDatabaseAside(const QString& filePath, const QString& target) {
    if (!QFile::rename(filePath, target))
        return false;
    for (const char* suffix : {"-wal", "-journal"})
        if (QFile::exists(filePath + QLatin1String(suffix)))
            QFile::rename(filePath + QLatin1String(suffix), target + QLatin1String(suffix));
    // The shared-memory index is deleted, not renamed, because SQLite rebuilds it from the
    // write-ahead log.
    QFile::remove(filePath + QStringLiteral("-shm"));
    return true;
}

} // namespace vora
