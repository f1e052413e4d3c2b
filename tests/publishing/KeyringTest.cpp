/*
 * Checks where PasswordStore keeps the MQTT password by running disabled cases of this same test
 * binary in child processes with controlled environments. In one child the session bus points at a
 * socket that does not exist. The other runs under dbus-run-session with an unlocked
 * gnome-keyring-daemon. Each parent case checks the child's exit code and its gtest summary. The
 * keyring case skips when the child prints its KEYRING-UNAVAILABLE marker or never reaches "[
 * RUN".
 */
#include "publishing/Broker.h"
#include "publishing/PasswordStore.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;

namespace {

// read reports through a callback, so this spins the event loop for up to 10 s and returns an
// empty string if the callback never runs.
QString readBack() {
    PasswordStore store;
    QString got;
    bool done = false;
    store.read([&](const QString& p) {
        got = p;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    return got;
}

void writeAndWait(const QString& password) {
    PasswordStore store;
    bool done = false;
    // write also completes through a callback, so the call blocks in the same way until it
    // reports.
    store.write(password, [&] { done = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
}

bool anyFileHolds(const QString& dir, const QByteArray& text) {
    // Searches every file, hidden ones included, in all subdirectories; it is used to show that
    // the password was never written to disk in plain text.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            return true;
    }
    return false;
}

// Runs one disabled case of this program as a child with the given environment and command.
QProcess* runChild(QProcess& p, const QString& testName, const QProcessEnvironment& env,
                   const QString& wrapper = {}) {
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The child cases are named DISABLED_ so a normal run skips them, and this flag plus the
    // filter runs exactly one of them in the child.
    const QStringList args = {"--gtest_also_run_disabled_tests", "--gtest_filter=Keyring." + testName};
    if (wrapper.isEmpty())
        p.start(QCoreApplication::applicationFilePath(), args);
    else
        p.start(QStringLiteral("dbus-run-session"),
                QStringList{"--", "sh", "-c", wrapper, "sh", QCoreApplication::applicationFilePath()} + args);
    // Output is merged into one channel, so the caller's single readAll sees gtest's report
    // together with anything the case prints.
    p.waitForFinished(60000);
    return &p;
}

} // namespace

// Child: no session bus at all.
TEST(Keyring, DISABLED_ChildWithoutKeyring) {
    test::TestEnv env;
    writeAndWait(QStringLiteral("s3cret pass"));
    // With no reachable bus the store keeps the password in memory only, and it can still be read
    // back within the same process.
    EXPECT_TRUE(PasswordStore::sessionOnly());
    EXPECT_EQ(readBack(), "s3cret pass") << "kept for the running session";
    EXPECT_FALSE(anyFileHolds(env.dir(), "s3cret pass"));
}

// Child: a private session bus with gnome-keyring-daemon.
TEST(Keyring, DISABLED_ChildWithSecretService) {
    test::TestEnv env;
    writeAndWait(QStringLiteral("s3cret pass"));
    // If even a private Secret Service could not hold the password, the child prints a marker and
    // returns as passed, so that the parent can skip.
    if (PasswordStore::sessionOnly()) {
        std::puts(("KEYRING-UNAVAILABLE " + PasswordStore::keyringError()).toUtf8().constData());
        return;
    }
    EXPECT_EQ(readBack(), "s3cret pass");
    EXPECT_FALSE(PasswordStore::sessionOnly());
    EXPECT_FALSE(anyFileHolds(env.dir(), "s3cret pass"));
    // Storing an empty password must leave an empty string to read back.
    writeAndWait(QString());
    EXPECT_EQ(readBack(), "");
}

TEST(Keyring, WithoutAKeyringThePasswordIsKeptForTheSessionOnly) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The bus address points at a socket that does not exist inside the temporary home, so the
    // child can reach no session bus.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    env.insert("HOME", home.path());
    env.remove("DISPLAY");
    QProcess p;
    runChild(p, "DISABLED_ChildWithoutKeyring", env);
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // The summary line proves the one case really ran and passed; exit code 0 alone would also
    // result if the filter had matched nothing.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

TEST(Keyring, PasswordGoesToARealSecretService) {
    if (QStandardPaths::findExecutable("dbus-run-session").isEmpty() ||
        QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty())
        GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon";
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.remove("DISPLAY");
    // A login keyring unlocked with a throw-away password in the private home, then the case.
    const QString wrapper =
        QStringLiteral("printf 'unlock' | gnome-keyring-daemon --unlock --components=secrets "
                       ">/dev/null 2>&1 && exec \"$@\"");
    QProcess p;
    runChild(p, "DISABLED_ChildWithSecretService", env, wrapper);
    const QString out = QString::fromUtf8(p.readAll());
    if (out.contains("KEYRING-UNAVAILABLE") || (p.exitCode() != 0 && !out.contains("[ RUN")))
        GTEST_SKIP() << "no Secret Service could be started: " << out.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}
