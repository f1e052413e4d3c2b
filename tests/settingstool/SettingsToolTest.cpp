/*
 * Runs the built vora-settings program as a child process against a per-test settings store and
 * checks its exit codes, exact output and error text, and what it leaves in the store. runTool
 * points XDG_CONFIG_HOME at a folder, writes standard input and collects both output streams; the
 * SettingsTool fixture binds that folder to its TestEnv, whose store the tests seed and read back
 * directly. Some tests open the SQLite file with raw connections to add a refusing trigger or hold
 * an exclusive lock between runs. The exit codes checked are 0 for done, 1 for a failed import, 2
 * for a bad command or refused value, 3 for a missing key or value or wrong type, and 4 when the
 * store refuses a write or is locked.
 */
#include "RegFile.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vora;

namespace {

// Result of one run; exitCode stays -1 when the program did not start or was killed after the
// timeout, and runTool sets -2 when it ended by a crash, so neither passes for a real exit code.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The build's top folder: VORA_BINARY_DIR, else the folder above this test program's own.
QString toolPath() {
    QString binaryDir = qEnvironmentVariable("VORA_BINARY_DIR");
    if (binaryDir.isEmpty())
        binaryDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/..")).absolutePath();
    // The executable is expected at tools/settings/vora-settings under that folder; SetUp fails
    // each test naming this path when it is missing.
    return binaryDir + QStringLiteral("/tools/settings/vora-settings");
}

// Runs the built tool against the settings store under `configHome`.
ToolRun runTool(const QString& configHome, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only XDG_CONFIG_HOME is replaced and the rest of the environment is inherited; the tool then
    // keeps its store at configHome/Tavrel/hkcu.sqlite3, where the tests open it.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(environment);
    p.start(toolPath(), args);
    ToolRun r;
    // Waits up to 10 seconds for the start; on failure the result keeps exitCode -1 and empty
    // output.
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing standard input after writing lets a tool running import - see the end of its input;
    // left open, it would wait until the 30-second timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        // A hung tool is killed and reaped before returning, so no process outlives the test, and
        // the result keeps exitCode -1.
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Both streams are read only after exit, from what QProcess collected during the run.
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

class SettingsTool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(toolPath()).isExecutable())
            << "vora-settings not built at " << toolPath().toStdString();
    }
    // Every run through the fixture uses env's folder, so the tool and env.store() share one store
    // file.
    ToolRun tool(const QStringList& args, const QByteArray& input = {}) {
        return runTool(env.dir(), args, input);
    }
    // Writes the bytes into the test's folder and returns the full path for an import; a failed
    // open is reported without stopping the test.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = env.dir() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    test::TestEnv env;
};

} // namespace

TEST_F(SettingsTool, SetAndGetWithTheirExitCodes) {
    // A dword seeded directly, for the get case below that refuses a value which is not text.
    ASSERT_TRUE(env.store().setInteger("Software\\Tavrel\\ComPort1", "CustomBaudRate", 115200));
    struct Case {
        QStringList args;
        int exitCode;
        QByteArray out;
        const char* err; // part of standard error
    };
    // Run in order on one store, so each get sees the sets before it. Key and value names match
    // without regard to case, the HKEY_CURRENT_USER and HKCU prefixes are optional, -- ends option
    // parsing so --dashes becomes a value, and an empty component as in Tavrel\\bad makes an
    // invalid path; expected messages show key paths with backslashes doubled.
    const Case cases[] = {
        {{"set", "Tavrel\\min max", "Meter1 min", "-5"}, 0, "", ""},
        {{"get", "HKEY_CURRENT_USER\\Tavrel\\MIN MAX", "meter1 MIN"}, 0, "-5\n", ""},
        {{"set", "HKCU\\Tavrel\\names", "Meter1 name", "--dashes"}, 2, "", "unknown option --dashes"},
        {{"set", "Tavrel", "a", "b", "c"}, 2, "", "set: too many arguments"},
        {{"set", "--", "Tavrel\\names", "Meter1 name", "--dashes"}, 0, "", ""},
        {{"get", "Tavrel\\names", "Meter1 name"}, 0, "--dashes\n", ""},
        {{"set", "Tavrel\\names", "Meter2 name", QString::fromUtf8("Wärme ☀")}, 0, "", ""},
        {{"get", "Tavrel\\names", "Meter2 name"}, 0, QString::fromUtf8("Wärme ☀\n").toUtf8(), ""},
        {{"get", "Tavrel\\names", "Meter9 name"},
         3,
         "",
         "the key \"Tavrel\\\\names\" has no value \"Meter9 name\""},
        {{"get", "Tavrel\\nowhere", "x"}, 3, "", "the key \"Tavrel\\\\nowhere\" does not exist"},
        {{"get", "Software\\Tavrel\\ComPort1", "CustomBaudRate"}, 3, "", "is not text (type 4)"},
        {{"set", "Tavrel\\\\bad", "x", "y"}, 2, "", "is not a valid key path"},
        {{"get", "Tavrel"}, 2, "", "get: missing arguments"},
        {{"get", "--utf16", "Tavrel", "Port"}, 2, "", "--utf16 applies to export only"},
        {{"frobnicate"}, 2, "", "unknown command \"frobnicate\""},
        {{"export", "--verbose"}, 2, "", "unknown option --verbose"},
        {{}, 2, "", "no command given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = tool(c.args);
        // Exit code and standard output must match exactly, while standard error is checked by
        // containment, so a case expecting "" puts no demand on it.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    // The tool wrote the store the program reads.
    EXPECT_EQ(env.stored("Tavrel\\min max", "Meter1 min"), "-5");
    EXPECT_EQ(env.stored("Tavrel\\names", "Meter1 name"), "--dashes");
    EXPECT_FALSE(env.store().keyExists("Tavrel\\nowhere")); // get creates nothing

    // --help prints usage to standard output and exits 0; the loop checks that it lists exit codes
    // 0 to 4 and mentions --utf16 and REGEDIT4.
    const ToolRun help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: vora-settings"));
    for (const char* part :
         {"Exit codes:", "  0  done", "  1  ", "  2  ", "  3  ", "  4  ", "--utf16", "REGEDIT4"})
        EXPECT_TRUE(help.out.contains(part)) << part;
}

TEST_F(SettingsTool, ExportThenImportMovesTheHiveToAnotherStore) {
    auto& s = env.store();
    ASSERT_TRUE(s.setText("Tavrel", "Port", "2000"));
    ASSERT_TRUE(s.setText("Tavrel", "Interface IP", "127.0.0.1"));
    // A double quote and a CR LF inside a value make the round trip exercise escaping.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Pump \"A\"\r\nline two"));
    ASSERT_TRUE(s.setText("Software\\Tavrel\\ComPort1", "Port", "COM10"));
    ASSERT_TRUE(s.setInteger("Software\\Tavrel\\ComPort1", "CustomBaudRate", 115200));
    const auto original = readHive(s);
    ASSERT_TRUE(original);
    // The expected text comes from the in-process formatter on the same hive, so the tool's export
    // must match it byte for byte.
    const QString expected = formatRegFile(*original).text;

    const ToolRun utf8 = tool({"export"});
    ASSERT_EQ(utf8.exitCode, 0) << utf8.err.toStdString();
    EXPECT_EQ(utf8.out, expected.toUtf8());
    EXPECT_TRUE(utf8.err.isEmpty());

    const ToolRun utf16 = tool({"export", "--utf16"});
    ASSERT_EQ(utf16.exitCode, 0) << utf16.err.toStdString();
    EXPECT_EQ(utf16.out, encodeRegFile(expected, RegEncoding::Utf16Le));
    // The UTF-16 export equals encodeRegFile of the same text and opens with the little-endian
    // byte order mark FF FE.
    EXPECT_TRUE(utf16.out.startsWith("\xFF\xFE"));

    const ToolRun subtree = tool({"export", "HKEY_CURRENT_USER\\Software\\Tavrel"});
    ASSERT_EQ(subtree.exitCode, 0);
    // A subtree export lists the named key and its descendants only; Software\Tavrel has no values
    // yet still gets its own key line and a blank line.
    EXPECT_TRUE(subtree.out.startsWith("Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Tavrel]\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Tavrel\\ComPort1]\r\n"));
    EXPECT_FALSE(subtree.out.contains("[HKEY_CURRENT_USER\\Tavrel]"));

    const ToolRun missing = tool({"export", "Tavrel\\missing"});
    // Exporting an absent key exits 3 with nothing on standard output.
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains("does not exist"));

    // Into a second, empty store: once from a file, once from standard input.
    const QString file = writeFile("backup.reg", utf16.out);
    // Each home is a new subfolder of the test's folder, so each import goes into a store the test
    // has not written.
    for (const auto& [home, args, input] :
         {std::tuple<QString, QStringList, QByteArray>{env.dir() + "/other", {"import", file}, {}},
          std::tuple<QString, QStringList, QByteArray>{env.dir() + "/third", {"import", "-"}, utf8.out}}) {
        SCOPED_TRACE(home.toStdString());
        const ToolRun imported = runTool(home, args, input);
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        EXPECT_TRUE(imported.err.isEmpty()) << imported.err.toStdString();
        auto other = HiveStore::open(home + "/Tavrel/hkcu.sqlite3");
        const auto copied = readHive(*other);
        ASSERT_TRUE(copied);
        EXPECT_EQ(formatRegFile(*copied).text, expected);
        // The baud rate must arrive as type 4, the dword type, not as text.
        EXPECT_EQ(other->value("Software\\Tavrel\\ComPort1", "CustomBaudRate")->type, 4);
    }
}

TEST_F(SettingsTool, BrokenImportNamesFileAndLineAndChangesNothing) {
    auto& s = env.store();
    ASSERT_TRUE(s.setText("Tavrel", "Port", "2000"));
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Pump"));
    const QString before = formatRegFile(*readHive(s)).text;
    const QString path = writeFile("broken.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                                 "[-HKEY_CURRENT_USER\\Tavrel\\names]\r\n"
                                                 "[HKEY_CURRENT_USER\\Tavrel]\r\n"
                                                 "\"Port\"=\"9999\"\r\n"
                                                 "\"Count\"=dword:xyz\r\n");
    const ToolRun r = tool({"import", path});
    EXPECT_EQ(r.exitCode, 1);
    // The message gives the file path, the line and the reason, separated by colons, on one line.
    EXPECT_EQ(r.err, (path + ":6: bad dword value \"xyz\": expected 1 to 8 hexadecimal digits\n").toUtf8());
    EXPECT_EQ(formatRegFile(*readHive(s)).text, before);

    const ToolRun fromStdin = tool({"import", "-"}, "REGEDIT5\r\n");
    EXPECT_EQ(fromStdin.exitCode, 1);
    EXPECT_TRUE(fromStdin.err.startsWith("<stdin>:1: the first line must be")) << fromStdin.err.toStdString();

    const ToolRun absent = tool({"import", env.dir() + "/no such file.reg"});
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_TRUE(absent.err.contains("cannot read the file")) << absent.err.toStdString();
    // None of the three failed imports changed the store.
    EXPECT_EQ(formatRegFile(*readHive(s)).text, before);
}

TEST_F(SettingsTool, DefaultsFailWithTheirMessageAndWriteNothingWhenOneWriteIsRefused) {
    {
        sqlite3* db = nullptr;
        // The trigger makes SQLite abort any insert into vals of a value named Meter5 max, so one
        // write of defaults fails.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(env.storePath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.name = 'Meter5 max' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // The raw connection is closed before the tool runs, so it holds no lock on the store.
        sqlite3_close(db);
    }
    const ToolRun refused = tool({"defaults"});
    // One refused write fails defaults with exit 4, and none of its other writes remain: not Port,
    // not Meter1 max, not the names key, not the Defaults written marker.
    EXPECT_EQ(refused.exitCode, 4);
    EXPECT_TRUE(refused.err.contains("Error opening/creating key : Tavrel\\min max"))
        << refused.err.toStdString();
    EXPECT_FALSE(env.store().value("Tavrel", "Defaults written"));
    EXPECT_FALSE(env.store().value("Tavrel", "Port"));
    EXPECT_FALSE(env.store().value("Tavrel\\min max", "Meter1 max"));
    EXPECT_FALSE(env.store().keyExists("Tavrel\\names"));

    // The trigger matches only Meter5 max, so an unrelated write still goes through.
    ASSERT_TRUE(env.store().setText("Tavrel", "unrelated", "x")); // the store itself still writes
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(env.storePath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER refuse;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // With the trigger gone, defaults succeeds, writing 18 values into Tavrel\min max and the
    // Defaults written marker.
    const ToolRun written = tool({"defaults"});
    EXPECT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_EQ(env.store().values("Tavrel\\min max").size(), 18u);
    EXPECT_TRUE(env.store().value("Tavrel", "Defaults written"));
}

TEST_F(SettingsTool, AStoreLockedByAnotherProgramIsReportedAndKept) {
    // A store of its own, so that no connection of this test is open on it.
    const QString home = env.dir() + "/locked";
    const QString path = home + "/Tavrel/hkcu.sqlite3";
    // The store is created and seeded through a temporary that ends with this statement.
    ASSERT_TRUE(HiveStore::open(path)->setText("Tavrel", "Port", "2000"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // In exclusive locking mode SQLite keeps the lock taken by BEGIN EXCLUSIVE after COMMIT, so
    // this connection holds the store locked until sqlite3_close below.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // Reading and writing commands alike must report the lock with exit 4 and print nothing to
    // standard output.
    for (const QStringList& args :
         {QStringList{"get", "Tavrel", "Port"}, QStringList{"set", "Tavrel", "Port", "1"},
          QStringList{"defaults"}, QStringList{"export"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun r = runTool(home, args);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_TRUE(r.err.contains("the settings are in use by another program")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    sqlite3_close(db);
    // The lock did not make the tool leave any file matching *.unreadable-* beside the store.
    EXPECT_TRUE(QDir(home + "/Tavrel").entryList({"*.unreadable-*"}).isEmpty());
    // Once the lock is released, the value seeded before reads back unchanged.
    const ToolRun after = runTool(home, {"get", "Tavrel", "Port"});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, "2000\n");
}

TEST_F(SettingsTool, ImportRefusesDeepKeyPathsAndLoneSurrogatesNamingTheLine) {
    QString deep = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Tavrel";
    for (int i = 0; i < 60000; ++i)
        deep += "\\k";
    deep += "]\r\n\"a\"=\"b\"\r\n";
    const ToolRun tooDeep = tool({"import", writeFile("deep.reg", deep.toUtf8())});
    EXPECT_EQ(tooDeep.exitCode, 1);
    EXPECT_TRUE(tooDeep.err.contains("deep.reg:3: ")) << tooDeep.err.left(300).toStdString();
    EXPECT_TRUE(tooDeep.err.contains("512")) << tooDeep.err.left(300).toStdString();
    EXPECT_LT(tooDeep.err.size(), 2000); // the message does not repeat the whole path

    const QString text = QString("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Tavrel]\r\n"
                                 "\"a\"=\"ok\"\r\n\"b\"=\"x") +
                         QChar(0xD800) + "y\"\r\n";
    const ToolRun lone = tool({"import", writeFile("lone.reg", encodeRegFile(text, RegEncoding::Utf16Le))});
    EXPECT_EQ(lone.exitCode, 1);
    EXPECT_TRUE(lone.err.contains("lone.reg:5: ")) << lone.err.toStdString();
    EXPECT_FALSE(env.store().keyExists("Tavrel"));
}

TEST_F(SettingsTool, EnergyAndAlarmValuesAreCheckedAsTheProgramReadsThem) {
    // In order, each on the store the ones before left.
    struct Case {
        QStringList args;
        int exitCode;
        QByteArray err;
    };
    // A stored "11,8" is read as 11.8, as the message refusing a high of 11 shows; value names
    // match without regard to case, and a name the Alarms key does not know, such as Channel3 lo,
    // is refused.
    const Case cases[] = {
        {{"set", "Tavrel\\Alarms", "Channel3 low", "11,8"}, 0, ""},
        {{"set", "Tavrel\\Alarms", "channel3 HYSTERESIS", "0.8"}, 0, ""},
        {{"set", "Tavrel\\Alarms", "Channel3 low", "low"},
         2,
         "vora-settings: Alarm setting 'Channel3 low' = 'low' cannot be used: not a number. Nothing was "
         "changed.\n"},
        {{"set", "Tavrel\\Alarms", "Channel3 high", "11"},
         2,
         "vora-settings: Alarm setting 'Channel3 high' = '11' cannot be used: must be above 'Channel3 low' "
         "(11.8). Nothing was changed.\n"},
        {{"set", "Tavrel\\Alarms", "Channel3 action relay", "5"},
         2,
         "vora-settings: Alarm setting 'Channel3 action relay' = '5' cannot be used: must be a relay number "
         "1 to "
         "4 or 'none'. Nothing was changed.\n"},
        {{"set", "Tavrel\\Alarms", "Channel3 lo", "1"},
         2,
         "vora-settings: 'Channel3 lo' is not a value of Tavrel\\Alarms. Nothing was changed.\n"},
        {{"set", "Tavrel\\Energy", "Power1 voltage", "1"}, 0, ""},
        {{"set", "Tavrel\\Energy", "Max gap", "0"},
         2,
         "vora-settings: Energy setting 'Max gap' = '0' cannot be used: must be whole seconds from 1 to "
         "3600. "
         "Nothing was changed.\n"},
        {{"set", "Tavrel\\Energy", "Charge2 signed", "maybe"}, 2, ""},
        // Other keys take any text, as before.
        {{"set", "Tavrel\\names", "Meter3", "low"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun r = tool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // An empty expected message skips the check, as for Charge2 signed, where only the exit
        // code is tested.
        if (!c.err.isEmpty()) {
            EXPECT_EQ(r.err, c.err);
        }
    }
    // The accepted text stays as typed, comma included, and every refused set left its value
    // absent.
    EXPECT_EQ(env.stored("Tavrel\\Alarms", "Channel3 low"), "11,8");
    EXPECT_FALSE(env.has("Tavrel\\Alarms", "Channel3 high"));
    EXPECT_FALSE(env.has("Tavrel\\Energy", "Max gap"));
    EXPECT_FALSE(env.has("Tavrel\\Energy", "Charge2 signed"));

    // An import is checked with the file's own changes in view: a low above the stored high is
    // refused only when the file does not also raise the high.
    const QByteArray header =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Tavrel\\Alarms]\r\n";
    const ToolRun refused = tool({"import", writeFile("bad.reg", header + "\"Channel3 high\"=\"11\"\r\n")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("bad.reg:4: Alarm setting 'Channel3 high' = '11' cannot be used"))
        << refused.err.toStdString();
    const ToolRun taken =
        tool({"import",
              writeFile("good.reg", header + "\"Channel3 low\"=\"10\"\r\n\"Channel3 high\"=\"11\"\r\n")});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_EQ(env.stored("Tavrel\\Alarms", "Channel3 high"), "11");
}
