#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace vora {

// An SQLite failure with its result code, so a caller can tell a full or read-only disk (retry
// later) from a damaged file (set aside).
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const QString& message)
        : std::runtime_error(message.toStdString())
        , code_(code)
        , message_(message) {}
    int code() const { return code_; }
    const QString& message() const { return message_; }
    // The file is not a database or is corrupt.
    bool damaged() const;

private:
    int code_;
    QString message_;
};

// Raises SqliteError "<what>: <SQLite's reason>".
[[noreturn]] void failSqlite(sqlite3* db, int code, const QString& what);

// One prepared statement, reset after every use so it never holds an old snapshot. Failures
// raise SqliteError naming `subject` ("Cannot use the history file: disk I/O error").
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql, const QString& subject);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int i, qint64 v);
    SqliteStatement& bind(int i, double v);
    SqliteStatement& bind(int i, const QString& v);
    SqliteStatement& bindBlob(int i, const QByteArray& v);
    // True while a row is there; raises SqliteError on failure.
    bool step();
    // Steps to the end and resets.
    void run();
    void reset();

    qint64 integer(int col) const;
    double real(int col) const;
    QString text(int col) const;
    QByteArray blob(int col) const;
    bool isNull(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
    QString subject_;
};

// Runs SQL text without results; raises SqliteError "Cannot use <subject>: ..." on failure.
void execSqlite(sqlite3* db, const char* sql, const QString& subject);

// Creates the folder that holds `filePath` when missing and makes it its owner's only (0700).
void makePrivateFolder(const QString& filePath);

// Keeps an unusable database for the user: renames the file to `target` with its write-ahead
// log and rollback journal; the log's shared-memory index is removed (it is rebuilt from the log).
// False when the file itself could not be renamed.
bool moveDatabaseAside(const QString& filePath, const QString& target);

} // namespace vora
