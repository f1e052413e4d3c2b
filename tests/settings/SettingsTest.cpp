/*
 * Covers ReadSetting, WriteSetting and the first-run defaults against a fresh store per test from
 * TestEnv, whose scripted UI records every message that would be shown. Reading a missing key
 * creates it. A text value is cut at its first NUL, and other value types raise VoraError. An
 * unopenable key is reported and reads as empty. First run writes every entry of
 * firstRunDefaults() in order unless the marker says it already ran, and SettingsReadBatch groups
 * reads over one snapshot.
 */
#include "settings/Settings.h"
#include "platform/HiveStore.h"
#include "platform/VoraError.h"
#include "settings/Catalogue.h"
#include "settings/SettingNames.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

TEST(Settings, ReadCreatesMissingKeyAndMissingValueIsEmpty) {
    test::TestEnv env;
    // A stored value reads back, and a missing value in an existing key reads as empty text.
    WriteSetting("Tavrel\\names", "Meter1 name", "Pump");
    EXPECT_EQ(ReadSetting("Tavrel\\names", "Meter1 name"), "Pump");
    EXPECT_EQ(ReadSetting("Tavrel\\names", "Meter2 name"), "");
    // The key is absent before the read and present after, so ReadSetting creates the key it reads
    // from, with no message shown.
    EXPECT_FALSE(env.store().keyExists("Tavrel\\nowhere"));
    EXPECT_EQ(ReadSetting("Tavrel\\nowhere", "x"), "");
    EXPECT_TRUE(env.store().keyExists("Tavrel\\nowhere"));
    EXPECT_TRUE(env.ui.shown.empty());
}

TEST(Settings, TextStopsAtFirstNulAndOtherTypesFail) {
    test::TestEnv env;
    // The store keeps the NUL, but ReadSetting returns only what comes before it.
    env.store().setText("Tavrel", "n", QString("ab") + QChar(0) + "cd");
    EXPECT_EQ(ReadSetting("Tavrel", "n"), "ab");
    // An integer value is not text. Reading it throws, and the message names the value.
    env.store().setInteger("Tavrel", "Port", 2000);
    try {
        ReadSetting("Tavrel", "Port");
        FAIL();
    } catch (const VoraError& e) {
        EXPECT_EQ(e.message(), "Invalid data type for 'Port'");
    }
}

TEST(Settings, UnopenableKeyIsReportedAndReadsEmpty) {
    test::TestEnv env;
    // The doubled backslash gives an empty key level, which cannot be opened. The read and the
    // write each report it once.
    EXPECT_EQ(ReadSetting("Tavrel\\\\bad", "x"), "");
    WriteSetting("Tavrel\\\\bad", "x", "y");
    EXPECT_EQ(env.ui.texts(Kind::Message), QStringList({"Error opening/creating key : Tavrel\\\\bad",
                                                        "Error opening/creating key : Tavrel\\\\bad"}));
}

TEST(FirstRun, EmptyStoreGetsEveryDefaultInOrder) {
    test::TestEnv env;
    EXPECT_TRUE(runFirstRunInitialisation());
    const auto& defaults = firstRunDefaults();
    // 3 + 18 + 9 + 9 + 9 + 6 + 24 + 9 = 87 defaults in all.
    ASSERT_EQ(defaults.size(), 3u + 18 + 9 + 9 + 9 + 6 + 24 + 9);
    for (const auto& e : defaults)
        EXPECT_EQ(env.stored(e.key, e.name), e.defaultText) << e.name.toStdString();
    // Stored in write order: the values of each key come out as written.
    const auto units = env.store().values(keys::Units);
    ASSERT_EQ(units.size(), 9u);
    // Stored as "Meter1 Unit" but read with "Meter1 unit", so value names match without regard to
    // case.
    EXPECT_EQ(units[0].name, "Meter1 Unit");
    EXPECT_EQ(ReadSetting(keys::Units, "Meter1 unit"), "0");
    const auto minmax = env.store().values(keys::MinMax);
    EXPECT_EQ(minmax[0].name, "Meter1 max");
    EXPECT_EQ(minmax[1].name, "Meter1 min");
    const auto rt = env.store().values(keys::RelaysAndTriacs);
    QStringList order;
    for (const auto& v : rt)
        order << v.name;
    // Entries 6 to 17 of the relay and triac key: relay on times, relay off times, then each
    // triac's on and off times.
    EXPECT_EQ(order.mid(6, 12),
              QStringList({"Rel1 time on", "Rel2 time on", "Rel3 time on", "Rel4 time on", "Rel1 time off",
                           "Rel2 time off", "Rel3 time off", "Rel4 time off", "Triac1 time on",
                           "Triac2 time on", "Triac1 time off", "Triac2 time off"}));
    EXPECT_EQ(env.stored(keys::Root, "Interface IP"), "192.168.1.1"); // first-run default text
    EXPECT_EQ(env.stored(keys::Root, "Port"), "2000");
    EXPECT_EQ(env.stored(keys::EnableMeasurement, "Measure 9"), "false");
    EXPECT_EQ(env.stored(keys::RelaysAndTriacs, "Triac2 date off"), "01.01.2000");
    // The outputs key is not among the defaults and is not created.
    EXPECT_FALSE(env.store().keyExists(keys::Outputs));
    for (const QString& k : {keys::Names, keys::MinMax, keys::Units, keys::TimeRates, keys::EnableMeasurement,
                             keys::RelaysAndTriacs})
        EXPECT_TRUE(env.store().keyExists(k)) << k.toStdString();
}

// The first run is done first, then a user value is written over a default.
TEST(FirstRun, MarkerDecidesWhetherDefaultsAreWrittenAgain) {
    test::TestEnv env;
    runFirstRunInitialisation();
    WriteSetting(keys::Names, "Meter1 name", "Pump");
    // With the marker in place, a second run writes nothing and keeps Pump.
    EXPECT_FALSE(runFirstRunInitialisation());
    EXPECT_EQ(env.stored(keys::Names, "Meter1 name"), "Pump");
    // Any other marker text counts as not yet run, so defaults are written again and Meter1's name
    // goes back to its default.
    WriteSetting(keys::Root, names::FirstRunMarker, "something else");
    EXPECT_TRUE(runFirstRunInitialisation());
    EXPECT_EQ(env.stored(keys::Names, "Meter1 name"), "Meter1");
}

TEST(Settings, ReadBatchSharesASnapshotAndKeepsKeysItCreates) {
    test::TestEnv env;
    WriteSetting(keys::Names, "Meter1 name", "Pump");
    // A second connection to the same file sees commits from outside the batch and makes its own
    // writes.
    auto other = HiveStore::open(env.storePath());
    {
        // While the batch lives, its reads share one snapshot, including a read that creates a
        // key.
        const SettingsReadBatch batch;
        EXPECT_EQ(ReadSetting(keys::Names, "Meter1 name"), "Pump");
        EXPECT_EQ(ReadSetting("Tavrel\\fresh", "x"), "");
    }
    EXPECT_TRUE(other->keyExists("Tavrel\\fresh")) << "a key created inside the batch is committed";
    // A write from the other connection after the batch ended is seen by a new batch.
    other->setText(keys::Names, "Meter1 name", "Fan");
    const SettingsReadBatch next;
    EXPECT_EQ(ReadSetting(keys::Names, "Meter1 name"), "Fan") << "a new batch sees the latest write";
}
