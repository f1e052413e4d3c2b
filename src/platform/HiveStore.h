#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vora {

// The per-user store of keys and typed named values, on one SQLite file.
// Key paths look like "Tavrel\min max"; keys and value names compare without regard to
// ASCII case and keep the spelling they were first written with. Every write is durable
// when it returns; every read sees the latest committed value, also another process's.
class HiveStore {
public:
    // The registry's type numbers.
    enum class Type : int { Text = 1, Integer = 4 };

    struct Value {
        QString name;
        int type = 0; // a Type, or another number written by some other tool
        QString text;
        qint64 integer = 0;

        bool isText() const { return type == static_cast<int>(Type::Text); }
        // The text as a reader sees it: up to its first NUL.
        QString textUpToNul() const {
            const qsizetype nul = text.indexOf(QChar(0));
            return nul < 0 ? text : text.left(nul);
        }
    };

    // Opens or creates the store file (mode 0600 inside a 0700 folder). Only a file that is not
    // a database, fails its integrity check or holds tables of another layout is moved aside
    // (with its write-ahead log) under a new name and a fresh store is started. A file locked by
    // another program is left alone and this run works on a temporary store; a read-only file is
    // read into a temporary copy. The plain-words account goes to `notice`. Never returns null.
    static std::unique_ptr<HiveStore> open(const QString& filePath, QString* notice = nullptr);
    // $XDG_CONFIG_HOME/Tavrel/hkcu.sqlite3, or ~/.config/Tavrel/hkcu.sqlite3.
    static QString defaultPath();

    ~HiveStore();
    HiveStore(const HiveStore&) = delete;
    HiveStore& operator=(const HiveStore&) = delete;

    QString filePath() const { return filePath_; }
    // False when changes made now are not kept after the program ends: the file is read-only,
    // is in use by another program, or could not be opened at all.
    bool keepsChanges() const { return keepsChanges_; }
    // Receives the plain-words account of what the store noticed while running (its file was
    // deleted and created again); without a handler these accounts are dropped.
    void setNoticeHandler(std::function<void(const QString&)> handler) {
        noticeHandler_ = std::move(handler);
    }

    // How long one call waits for a lock another program holds before it gives up.
    static constexpr int kBusyWaitMs = 250;
    // Deepest key path the registry allows, and the longest name of one level.
    static constexpr int kMaxKeyLevels = 512;
    static constexpr int kMaxKeyNameLength = 255;

    // A key path is valid when it has no empty level, no level longer than 255 characters and
    // at most 512 levels.
    static bool isValidKeyPath(const QString& path);

    // Creates the key and every missing key along its path; false when that is impossible.
    bool createKey(const QString& path);
    bool keyExists(const QString& path);
    // The value, or nothing when it (or its key) does not exist or cannot be read.
    std::optional<Value> value(const QString& key, const QString& name);
    // Store a value, creating its key; false when the key path is invalid or the file refuses.
    bool setText(const QString& key, const QString& name, const QString& text);
    bool setInteger(const QString& key, const QString& name, qint32 value);
    bool removeValue(const QString& key, const QString& name);
    // Removes the key with all its subkeys and values.
    bool removeKey(const QString& key);

    // Whether another program committed a change to the file since the last call (SQLite's
    // data_version); the first call, and the first after the file was reopened, only take note.
    bool changedElsewhere();

    // A mark of the store's content: two equal revisions mean nothing was committed in between,
    // by this program or another (a file opened again counts as a change). Nothing when the
    // store cannot tell, which a reader takes as a change.
    struct Revision {
        quint64 connection = 0;
        qint64 ownChanges = 0;
        qint64 dataVersion = 0;
        bool operator==(const Revision&) const = default;
    };
    std::optional<Revision> revision();

    // The key and every key below it, sorted; each as first spelled.
    QStringList keyTree(const QString& key);
    // Every key in the store, sorted.
    QStringList allKeys();
    // The values of one key, in the order they were first written.
    std::vector<Value> values(const QString& key);

    // Groups writes into one atomic commit; rolled back unless commit() is called. Nested inside
    // another transaction it is a savepoint: its rollback undoes only its own writes and the
    // outer transaction stays one unit.
    class Transaction {
    public:
        explicit Transaction(HiveStore& store);
        ~Transaction();
        bool commit();
        // False when the transaction could not be started (the file stayed locked).
        bool isOpen() const { return open_; }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        HiveStore& store_;
        bool open_ = false;
    };

    // Groups reads so they share one snapshot of the file instead of taking one each; a key
    // that a read creates inside is committed when the batch ends.
    class ReadBatch {
    public:
        explicit ReadBatch(HiveStore& store);
        ~ReadBatch();
        ReadBatch(const ReadBatch&) = delete;
        ReadBatch& operator=(const ReadBatch&) = delete;

    private:
        HiveStore& store_;
        bool open_ = false;
    };

private:
    explicit HiveStore(QString filePath);
    // SQLite's data_version through the kept statement; nothing without a connection.
    std::optional<qint64> dataVersion();
    bool beginRead();
    bool openFile(QString* error);
    bool openTemporary(sqlite3* copyFrom);
    bool prepareStatements();
    void closeConnection();
    bool begin(bool write);
    void checkFileStillThere();
    bool recreateFile();
    void tell(const QString& notice);
    bool stepSavepoint(sqlite3_stmt* s);
    bool exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    bool commit();
    void rollback();
    bool createKeyUnlocked(const QString& path);
    bool setValue(const QString& key, const QString& name, int type, const QString* text, qint64 integer);

    QString filePath_;
    sqlite3* db_ = nullptr;
    bool keepsChanges_ = true;
    int transactionDepth_ = 0;
    // The file's identity when it was opened: a write notices it was deleted or replaced.
    quint64 fileDevice_ = 0;
    quint64 fileInode_ = 0;
    std::function<void(const QString&)> noticeHandler_;
    sqlite3* versionDb_ = nullptr; // the connection dataVersion_ was read on
    qint64 dataVersion_ = 0;
    quint64 connectionSerial_ = 0; // which connection revision() speaks of, unique across stores
    struct Statements;
    std::unique_ptr<Statements> st_;
};

} // namespace vora
