/*
 * Makes the settings store fail on purpose by working on its SQLite file directly. execOn opens
 * the file with its own connection and runs one statement. It adds and later drops a trigger that
 * aborts the insert of one chosen value. The second test instead holds the write lock from another
 * connection. Both tests check that a failed first run or setting write leaves the stored values
 * as they were and is reported, through VoraError or one message to the user.
 */
#include "platform/HiveStore.h"
#include "platform/VoraError.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "settings/Settings.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vora;

namespace {

// Opens its own connection to the store's file, runs one statement and closes it again, so the
// settings code's own connection is not involved.
void execOn(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

} // namespace

TEST(FirstRun, OneRefusedWriteLeavesTheStoreAsItWasAndIsReported) {
    // Refused at the first, a middle and the last default: never a partial set.
    for (const char* refused : {"Defaults written", "Meter5 max", "Measure 9"}) {
        SCOPED_TRACE(refused);
        test::TestEnv env;
        // The trigger fires before any insert into vals whose name equals the chosen one, and
        // RAISE(ABORT) fails that statement.
        execOn(env.storePath(), QString("CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.name = '%1' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                                    .arg(refused)
                                    .toUtf8()
                                    .constData());
        try {
            // Reaching the next line means the refusal went unnoticed. The expected path is a
            // VoraError whose message names a key that could not be opened or created.
            runFirstRunInitialisation();
            ADD_FAILURE() << "a refused default must not pass as written";
        } catch (const VoraError& e) {
            EXPECT_TRUE(e.message().startsWith("Error opening/creating key : ")) << e.message().toStdString();
        }
        // No key holds a value afterwards, and the names key does not exist, so defaults written
        // before the refused one were rolled back too.
        EXPECT_TRUE(env.store().values(keys::Root).empty());
        EXPECT_TRUE(env.store().values(keys::MinMax).empty());
        EXPECT_TRUE(env.store().values(keys::EnableMeasurement).empty());
        EXPECT_FALSE(env.store().keyExists(keys::Names));

        // After the trigger is gone, the same store takes a full first run and every default is
        // there.
        execOn(env.storePath(), "DROP TRIGGER refuse;");
        // With no marker stored after the failed run, initialisation runs again and returns true.
        EXPECT_TRUE(runFirstRunInitialisation());
        for (const auto& e : firstRunDefaults())
            EXPECT_EQ(env.stored(e.key, e.name), e.defaultText) << e.name.toStdString();
    }
}

TEST(Settings, AWriteBlockedByAnotherProgramIsReportedOnceQuicklyAndNotApplied) {
    test::TestEnv env;
    // Writes a first value, so a wrongly applied second write would show.
    WriteSetting(keys::Names, "Meter1 name", "Pump");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(env.storePath()).constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, so the next write from the settings code finds
    // the database busy.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer timer;
    timer.start();
    WriteSetting(keys::Names, "Meter1 name", "Fan");
    // Time spent in the blocked write, which must stay under one second.
    const qint64 waited = timer.elapsed();
    EXPECT_LT(waited, 1000) << "the window waits a short busy time, not seconds";
    // Exactly one message, naming the key the write was for.
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::Message),
              QStringList({"Error opening/creating key : Tavrel\\names"}));
    ASSERT_EQ(sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The value stays Pump after the lock is released, so the blocked write was not retried later.
    EXPECT_EQ(ReadSetting(keys::Names, "Meter1 name"), "Pump");
    // The same write succeeds once nothing holds the lock.
    WriteSetting(keys::Names, "Meter1 name", "Fan");
    EXPECT_EQ(ReadSetting(keys::Names, "Meter1 name"), "Fan");
    // The successful retry adds no message.
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::Message).size(), 1);
}
