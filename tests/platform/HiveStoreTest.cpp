/*
 * Checks the key-value store through a test environment that gives each test a fresh store file.
 * The cases cover names matched without regard to case, integer values, removal of a key with its
 * subkeys, refusal of malformed key paths, writes seen at once over a second connection, private
 * file modes, recovery from an unreadable file and rollback of an uncommitted transaction.
 */
#include "platform/HiveStore.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vora;

TEST(HiveStore, NamesMatchWithoutCaseAndKeepFirstSpelling) {
    test::TestEnv env;
    auto& s = env.store();
    ASSERT_TRUE(s.setText("Tavrel\\units", "Meter3 Unit", "0"));
    // This write differs from the first only in case, so it replaces the same value. The text
    // becomes "2", the stored name keeps the first spelling, and only one value exists.
    ASSERT_TRUE(s.setText("tavrel\\UNITS", "meter3 unit", "2"));
    auto v = s.value("Tavrel\\units", "METER3 UNIT");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->text, "2");
    EXPECT_EQ(v->name, "Meter3 Unit");
    ASSERT_EQ(s.values("Tavrel\\units").size(), 1u);
    // Writing under a two-level path also creates the parent key, so both levels are listed, each
    // in the spelling first written.
    EXPECT_EQ(s.allKeys(), QStringList({"Tavrel", "Tavrel\\units"}));
}

TEST(HiveStore, TypesAndRemoval) {
    test::TestEnv env;
    auto& s = env.store();
    ASSERT_TRUE(s.setInteger("Software\\Tavrel\\ComPort1", "CustomBaudRate", 250000));
    auto v = s.value("Software\\Tavrel\\ComPort1", "CustomBaudRate");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, 4);
    EXPECT_EQ(v->integer, 250000);
    EXPECT_TRUE(s.keyExists("Software"));
    // Removal matches the path without regard to case and takes the subkey with it, while the
    // parent "Software" stays.
    ASSERT_TRUE(s.removeKey("software\\tavrel"));
    EXPECT_FALSE(s.keyExists("Software\\Tavrel\\ComPort1"));
    EXPECT_TRUE(s.keyExists("Software"));
    EXPECT_FALSE(s.value("Software\\Tavrel\\ComPort1", "CustomBaudRate"));
}

TEST(HiveStore, ALeadingByteOrderMarkInANameOrTextIsKept) {
    // U+FEFF at the start of a stored text once came back without it, so a key named by it
    // turned into an empty level and its export could not be read again.
    test::TestEnv env;
    auto& s = env.store();
    const QString mark(QChar(0xFEFF));
    ASSERT_TRUE(s.setText(mark + "\\c", mark + "n", mark + "v"));
    EXPECT_EQ(s.allKeys(), QStringList({mark, mark + "\\c"}));
    const auto v = s.value(mark + "\\c", mark + "n");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->name, mark + "n");
    EXPECT_EQ(v->text, mark + "v");
}

TEST(HiveStore, InvalidKeyPathsAreRefused) {
    test::TestEnv env;
    // The four paths are empty, hold an empty level between two backslashes, start with a
    // backslash, and are 300 characters long. Each must be refused.
    for (const QString& path : {QString(), QString("Tavrel\\\\x"), QString("\\Tavrel"), QString(300, 'k')})
        EXPECT_FALSE(env.store().setText(path, "a", "b")) << path.toStdString();
}

TEST(HiveStore, SecondConnectionSeesWritesAtOnce) {
    test::TestEnv env;
    auto other = HiveStore::open(env.storePath());
    // Reading before the write means the later read must show the change, not the earlier answer.
    ASSERT_FALSE(other->value("Tavrel", "Port"));
    env.store().setText("Tavrel", "Port", "2000");
    EXPECT_EQ(other->value("Tavrel", "Port")->text, "2000");
    other->setText("Tavrel", "Port", "3000");
    EXPECT_EQ(env.store().value("Tavrel", "Port")->text, "3000");
}

TEST(HiveStore, FileIsPrivate) {
    test::TestEnv env;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(env.storePath()).constData(), &st), 0);
    // Only the permission bits are compared: the file is readable and writable by its owner alone,
    // and its directory is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(env.storePath()).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(HiveStore, CorruptFileIsKeptAsideAndAFreshStoreStarts) {
    test::TestEnv env;
    const QString path = env.dir() + "/broken/hkcu.sqlite3";
    QDir().mkpath(env.dir() + "/broken");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    QString notice;
    auto store = HiveStore::open(path, &notice);
    // The notice tells the caller that the old file could not be read; its wording is not checked.
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_TRUE(store->setText("Tavrel", "Port", "1"));
    // The unreadable file is renamed with a suffix, not deleted, so exactly one such file must
    // exist with its bytes unchanged.
    const QStringList aside = QDir(env.dir() + "/broken").entryList({"hkcu.sqlite3.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(env.dir() + "/broken/" + aside.front());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(8192, 'x'));
}

TEST(HiveStore, TransactionRollsBackUnlessCommitted) {
    test::TestEnv env;
    {
        // The transaction ends at the closing brace without a commit, so both the value and the
        // key that the write created are undone.
        HiveStore::Transaction t(env.store());
        env.store().setText("Tavrel", "a", "1");
    }
    EXPECT_FALSE(env.store().value("Tavrel", "a"));
    EXPECT_FALSE(env.store().keyExists("Tavrel"));
}
