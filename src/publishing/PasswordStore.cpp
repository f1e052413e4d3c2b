/*
 * Keeps the broker password in the desktop keyring through QtKeychain jobs, with one process-wide
 * Session that caches the last password and records when the keyring has failed. After a failure,
 * read answers at once from the cache and write only updates the cache; no further jobs start.
 * Jobs have this object as parent and delete themselves after they finish; the callback passed to
 * read or write runs from the job's finished signal.
 */
#include "publishing/PasswordStore.h"

#include <qt6keychain/keychain.h>

namespace vora {

namespace {

// The password for this session, and whether the keyring is out of reach.
struct Session {
    QString password;
    bool sessionOnly = false;
    QString error;
};

// A function-local static, so every PasswordStore shares one session and it is built on first use.
Session& session() {
    static Session s;
    return s;
}

// sessionOnly is only ever set, never cleared here, so from the first failure on every read and
// write stays in memory for the rest of the run.
void keyringFailed(const QKeychain::Job& job) {
    session().sessionOnly = true;
    session().error = job.errorString();
}

} // namespace

const QString PasswordStore::kService = QStringLiteral("VORA solar controller");
const QString PasswordStore::kKey = QStringLiteral("MQTT broker password");

PasswordStore::PasswordStore(QObject* parent)
    : QObject(parent) {}

bool PasswordStore::sessionOnly() {
    return session().sessionOnly;
}

QString PasswordStore::keyringError() {
    return session().error;
}

QString PasswordStore::sessionOnlyNote() {
    return QStringLiteral(
        "No desktop keyring is available: the password is kept only until the program ends.");
}

void PasswordStore::read(std::function<void(const QString&)> done) {
    if (session().sessionOnly) {
        done(session().password);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setAutoDelete(true);
    // With the insecure fallback off, the library does not fall back to storing the password in
    // plain text.
    job->setInsecureFallback(false);
    job->setKey(kKey);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(j);
        // A missing entry is not a failure: done then gets the cached password, empty on a first
        // run. Any other error switches to session-only, and done still runs, so the caller goes
        // on.
        if (j->error() == QKeychain::NoError)
            session().password = readJob->textData();
        else if (j->error() != QKeychain::EntryNotFound)
            keyringFailed(*j);
        done(session().password);
    });
    job->start();
}

void PasswordStore::write(const QString& password, std::function<void()> done) {
    // The cache is updated before any job, so a later read returns this password even if the
    // keyring write then fails.
    session().password = password;
    if (session().sessionOnly) {
        if (done)
            done();
        return;
    }
    QKeychain::Job* job = nullptr;
    // An empty password deletes the entry instead of storing empty text; EntryNotFound from that
    // delete is accepted below.
    if (password.isEmpty()) {
        auto* del = new QKeychain::DeletePasswordJob(kService, this);
        job = del;
    } else {
        auto* w = new QKeychain::WritePasswordJob(kService, this);
        w->setTextData(password);
        job = w;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(kKey);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
            keyringFailed(*j);
        if (done)
            done();
    });
    job->start();
}

} // namespace vora
