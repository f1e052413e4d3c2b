#pragma once

#include <QString>
#include <QStringList>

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

    // Opens or creates the store file (mode 0600 inside a 0700 folder). A file that cannot be
    // opened or is corrupt is moved aside under a new name and a fresh store is started; the
    // plain-words account of that goes to `notice`. Never returns null.
    static std::unique_ptr<HiveStore> open(const QString& filePath, QString* notice = nullptr);
    // $XDG_CONFIG_HOME/Tavrel/hkcu.sqlite3, or ~/.config/Tavrel/hkcu.sqlite3.
    static QString defaultPath();

    ~HiveStore();
    HiveStore(const HiveStore&) = delete;
    HiveStore& operator=(const HiveStore&) = delete;

    QString filePath() const { return filePath_; }

    // A key path is valid when it has no empty level and no level longer than 255 characters.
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

    // The key and every key below it, sorted; each as first spelled.
    QStringList keyTree(const QString& key);
    // Every key in the store, sorted.
    QStringList allKeys();
    // The values of one key, in the order they were first written.
    std::vector<Value> values(const QString& key);

    // Groups writes into one atomic commit; rolled back unless commit() is called.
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
    bool beginRead();
    bool openFile(QString* error);
    bool exec(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    bool begin();
    bool commit();
    void rollback();
    bool createKeyUnlocked(const QString& path);
    bool setValue(const QString& key, const QString& name, int type, const QString* text, qint64 integer);

    QString filePath_;
    sqlite3* db_ = nullptr;
    int transactionDepth_ = 0;
    struct Statements;
    std::unique_ptr<Statements> st_;
};

} // namespace vora
