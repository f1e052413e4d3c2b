#pragma once

#include "platform/SqliteFile.h"

#include <QString>

namespace vora {

// Failures of the history file, and its statements, which name it in their errors.
using HistoryDbError = SqliteError;

class HistoryStatement : public SqliteStatement {
public:
    HistoryStatement(sqlite3* db, const char* sql)
        : SqliteStatement(db, sql, QStringLiteral("the history file")) {}
};

// The history file's connection: creation (0600 inside a 0700 folder), WAL, the schema, and the
// start-up check that sets a damaged file aside.
class HistoryDb {
public:
    // Where the history lives: $XDG_DATA_HOME/Tavrel/history.sqlite3, by default under
    // ~/.local/share.
    static QString defaultPath();

    explicit HistoryDb(QString path);
    ~HistoryDb();
    HistoryDb(const HistoryDb&) = delete;
    HistoryDb& operator=(const HistoryDb&) = delete;

    // Opens or creates the file. A damaged file, or one whose tables have another layout, is renamed to
    // history-damaged-<date>.sqlite3 beside it and a new one is started; `setAside` then receives the new
    // name. A file that cannot be opened for other reasons (permissions, full disk) raises HistoryDbError.
    void open(QString* setAside = nullptr);
    // Opens an existing file for reading, without checks or schema changes (those are the writer's).
    void openForReading();
    bool isOpen() const { return db_ != nullptr; }
    void close();

    sqlite3* handle() const { return db_; }
    const QString& path() const { return path_; }
    void exec(const char* sql);
    // Puts everything committed so far on the disk: commits reach the operating system at once
    // (a crash or kill of the program loses nothing committed) but the write-ahead log is synced
    // only here and at checkpoints. Raises HistoryDbError when the disk refuses.
    void syncLog();

    // Size on disk of the database and its write-ahead log, in bytes.
    qint64 sizeOnDisk() const;

    // Files up to this size get a full quick check at start; bigger ones get their newest pages read.
    static constexpr qint64 kFullCheckLimit = 64ll * 1024 * 1024;

private:
    // False when the file is damaged or its tables have another layout than this program's.
    bool looksHealthy();
    bool layoutMatches();
    void openConnection();
    void createSchema();
    QString setDamagedFileAside();

    QString path_;
    sqlite3* db_ = nullptr;
};

} // namespace vora
