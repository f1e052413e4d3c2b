#include "platform/HiveStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vora {

namespace {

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
        sqlite3_bind_text(s_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 v) { sqlite3_bind_int64(s_, i, v); }
    int step() { return sqlite3_step(s_); }
    QString text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        const int n = sqlite3_column_bytes(s_, col);
        return p ? QString::fromUtf8(p, n) : QString();
    }

private:
    sqlite3_stmt* s_;
};

QStringList keyLevels(const QString& path) {
    QStringList levels;
    QString current;
    for (const QString& part : path.split(u'\\')) {
        current = current.isEmpty() ? part : current + u'\\' + part;
        levels << current;
    }
    return levels;
}

bool createPrivateFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

} // namespace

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

    void finalizeAll() {
        for (sqlite3_stmt** s : {&readValue, &keyExists, &insertKey, &upsertValue, &deleteValue, &listValues,
                                 &keyTree, &allKeys, &deleteKeyTree, &deleteValuesTree}) {
            sqlite3_finalize(*s);
            *s = nullptr;
        }
    }
};

HiveStore::HiveStore(QString filePath)
    : filePath_(std::move(filePath))
    , st_(std::make_unique<Statements>()) {}

HiveStore::~HiveStore() {
    st_->finalizeAll();
    if (db_)
        sqlite3_close_v2(db_);
}

QString HiveStore::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Tavrel/hkcu.sqlite3");
}

std::unique_ptr<HiveStore> HiveStore::open(const QString& filePath, QString* notice) {
    const QFileInfo info(filePath);
    QDir().mkpath(info.absolutePath());
    ::chmod(QFile::encodeName(info.absolutePath()).constData(), 0700);

    std::unique_ptr<HiveStore> store(new HiveStore(filePath));
    QString error;
    if (store->openFile(&error))
        return store;

    // Keep the unusable file for the user, start afresh beside it.
    store.reset(new HiveStore(filePath));
    const QString aside =
        filePath + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss");
    const bool movedAside = QFile::rename(filePath, aside);
    QFile::remove(filePath + QStringLiteral("-wal"));
    QFile::remove(filePath + QStringLiteral("-shm"));
    QString retryError;
    if (movedAside && store->openFile(&retryError)) {
        if (notice)
            *notice = QStringLiteral("The settings file %1 could not be read (%2). It was kept as %3 and "
                                     "the program starts with fresh settings.")
                          .arg(filePath, error, aside);
        return store;
    }
    // Last resort: settings for this run only.
    store.reset(new HiveStore(QStringLiteral(":memory:")));
    store->openFile(&retryError);
    if (notice)
        *notice = QStringLiteral("The settings file %1 could not be opened (%2). Settings changed now will "
                                 "not be kept after the program ends.")
                      .arg(filePath, error);
    return store;
}

bool HiveStore::openFile(QString* error) {
    const bool inMemory = filePath_ == QStringLiteral(":memory:");
    if (!inMemory && !createPrivateFile(filePath_)) {
        *error = QStringLiteral("cannot create the file");
        return false;
    }
    const QByteArray native = inMemory ? QByteArray(":memory:") : QFile::encodeName(filePath_);
    if (sqlite3_open_v2(native.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        *error = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA synchronous=FULL;") || !exec(kSchema)) {
        *error = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    // A damaged file may open and still fail later; check it once now.
    sqlite3_stmt* check = prepare("PRAGMA quick_check;");
    QString verdict;
    if (check) {
        if (sqlite3_step(check) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        sqlite3_finalize(check);
    }
    if (verdict != QStringLiteral("ok")) {
        *error = verdict.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db_)) : verdict;
        return false;
    }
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
    for (sqlite3_stmt* s :
         {st_->readValue, st_->keyExists, st_->insertKey, st_->upsertValue, st_->deleteValue, st_->listValues,
          st_->keyTree, st_->allKeys, st_->deleteKeyTree, st_->deleteValuesTree}) {
        if (!s) {
            *error = QString::fromUtf8(sqlite3_errmsg(db_));
            return false;
        }
    }
    return true;
}

bool HiveStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3_stmt* HiveStore::prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
        return nullptr;
    return s;
}

bool HiveStore::begin() {
    if (transactionDepth_++ > 0)
        return true;
    if (exec("BEGIN IMMEDIATE;"))
        return true;
    transactionDepth_ = 0;
    return false;
}

bool HiveStore::beginRead() {
    if (transactionDepth_++ > 0)
        return true;
    if (exec("BEGIN;"))
        return true;
    transactionDepth_ = 0;
    return false;
}

HiveStore::ReadBatch::ReadBatch(HiveStore& store)
    : store_(store)
    , open_(store.beginRead()) {}

HiveStore::ReadBatch::~ReadBatch() {
    if (open_)
        store_.commit();
}

bool HiveStore::commit() {
    if (transactionDepth_ == 0)
        return false;
    if (--transactionDepth_ > 0)
        return true;
    if (exec("COMMIT;"))
        return true;
    exec("ROLLBACK;");
    return false;
}

void HiveStore::rollback() {
    if (transactionDepth_ == 0)
        return;
    transactionDepth_ = 0;
    exec("ROLLBACK;");
}

HiveStore::Transaction::Transaction(HiveStore& store)
    : store_(store)
    , open_(store.begin()) {}

HiveStore::Transaction::~Transaction() {
    if (open_)
        store_.rollback();
}

bool HiveStore::Transaction::commit() {
    if (!open_)
        return false;
    open_ = false;
    return store_.commit();
}

bool HiveStore::isValidKeyPath(const QString& path) {
    if (path.isEmpty())
        return false;
    for (const QString& level : path.split(u'\\'))
        if (level.isEmpty() || level.size() > 255)
            return false;
    return true;
}

bool HiveStore::createKeyUnlocked(const QString& path) {
    for (const QString& level : keyLevels(path)) {
        StatementUse s(st_->insertKey);
        s.bind(1, level);
        if (s.step() != SQLITE_DONE)
            return false;
    }
    return true;
}

bool HiveStore::createKey(const QString& path) {
    if (!isValidKeyPath(path))
        return false;
    if (keyExists(path))
        return true;
    Transaction t(*this);
    return createKeyUnlocked(path) && t.commit();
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
    Transaction t(*this);
    if (!createKeyUnlocked(key))
        return false;
    StatementUse s(st_->upsertValue);
    s.bind(1, key);
    s.bind(2, name);
    s.bind(3, static_cast<qint64>(type));
    if (text)
        s.bind(4, *text);
    else
        s.bind(4, integer);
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

bool HiveStore::removeValue(const QString& key, const QString& name) {
    StatementUse s(st_->deleteValue);
    s.bind(1, key);
    s.bind(2, name);
    return s.step() == SQLITE_DONE;
}

bool HiveStore::removeKey(const QString& key) {
    Transaction t(*this);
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

QStringList HiveStore::keyTree(const QString& key) {
    QStringList keys;
    StatementUse s(st_->keyTree);
    s.bind(1, key);
    while (s.step() == SQLITE_ROW)
        keys << s.text(0);
    return keys;
}

QStringList HiveStore::allKeys() {
    QStringList keys;
    StatementUse s(st_->allKeys);
    while (s.step() == SQLITE_ROW)
        keys << s.text(0);
    return keys;
}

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
