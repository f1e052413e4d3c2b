#pragma once

#include <QString>

#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace vora {

// An SQLite failure of the history file, with its result code so a caller can tell a full or
// read-only disk (retry later) from a damaged file (set aside).
class HistoryDbError : public std::runtime_error {
public:
    HistoryDbError(int code, const QString& message)
        : std::runtime_error(message.toStdString())
        , code_(code)
        , message_(message) {}
    int code() const { return code_; }
    const QString& message() const { return message_; }
    bool damaged() const;

private:
    int code_;
    QString message_;
};

// One prepared statement, reset after every use so it never holds an old snapshot.
class HistoryStatement {
public:
    HistoryStatement(sqlite3* db, const char* sql);
    ~HistoryStatement();
    HistoryStatement(const HistoryStatement&) = delete;
    HistoryStatement& operator=(const HistoryStatement&) = delete;

    HistoryStatement& bind(int i, qint64 v);
    HistoryStatement& bind(int i, double v);
    HistoryStatement& bind(int i, const QString& v);
    HistoryStatement& bindBlob(int i, const QByteArray& v);
    // True while a row is there; raises HistoryDbError on failure.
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
