/*
 * Tests conversion between the hive store and files in the Windows registry editor format.
 * readHive snapshots keys, formatRegFile turns them into text plus notes or an error, and
 * encodeRegFile writes that text as UTF-8 or as UTF-16LE with a byte-order mark. importRegFile
 * applies a file to a store, while parseRegFile only parses one into operations. The round-trip
 * tests fill a hive with awkward content, export it, import it into an empty store and compare the
 * two key by key. The import tests check each accepted form, and for broken files check the line
 * named and that the store did not change.
 */
#include "RegFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace vora;

namespace {

// The expected texts are written with \n in the source, and the format uses CRLF. The QString is
// taken by value so replace() changes only the copy.
QByteArray crlf(QString text) {
    return text.replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toUtf8();
}

// The UTF-16LE encoding starts with the FF FE mark, as the export test checks, so sample files can
// be built in that form.
QByteArray utf16WithMark(const QString& text) {
    return encodeRegFile(text, RegEncoding::Utf16Le);
}

// readHive returns an empty optional on failure. The failure is recorded and an empty list
// returned so the test can go on.
std::vector<RegKey> snapshot(HiveStore& store) {
    auto keys = readHive(store);
    EXPECT_TRUE(keys);
    return keys ? *keys : std::vector<RegKey>{};
}

// Same keys in the same order, same value names as spelled, same types and data.
void expectSameHive(const std::vector<RegKey>& expected, const std::vector<RegKey>& actual) {
    // The key counts must match before the keys are indexed, and within each key the value counts
    // likewise.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const RegKey& e = expected[k];
        const RegKey& a = actual[k];
        EXPECT_EQ(e.path, a.path);
        ASSERT_EQ(e.values.size(), a.values.size()) << e.path.toStdString();
        for (size_t i = 0; i < e.values.size(); ++i) {
            const auto& ev = e.values[i];
            const auto& av = a.values[i];
            // Each failure names key/value so the differing entry can be found.
            const std::string where = (e.path + u'/' + ev.name).toStdString();
            EXPECT_EQ(ev.name, av.name) << where;
            EXPECT_EQ(ev.type, av.type) << where;
            EXPECT_EQ(ev.text, av.text) << where;
            EXPECT_EQ(ev.integer, av.integer) << where;
        }
    }
}

// setText stores type 1 and setInteger type 4. This helper checks both that the value exists and
// that it is text.
QString text(HiveStore& store, const QString& key, const QString& name) {
    const auto v = store.value(key, name);
    EXPECT_TRUE(v) << key.toStdString() << " / " << name.toStdString();
    EXPECT_TRUE(!v || v->type == 1) << name.toStdString();
    return v ? v->text : QString();
}

qint64 integer(HiveStore& store, const QString& key, const QString& name) {
    const auto v = store.value(key, name);
    EXPECT_TRUE(v && v->type == 4) << key.toStdString() << " / " << name.toStdString();
    // -12345 comes back only when the value is missing, after the failure has been recorded.
    return v ? v->integer : -12345;
}

// A hive with every kind of content the format has to carry.
void fillRichHive(HiveStore& s) {
    // The marker, a port and an address as plain text, then an empty value name, which the file
    // writes as @.
    ASSERT_TRUE(s.setText("Tavrel", "Defaults written", "VORA defaults v1"));
    ASSERT_TRUE(s.setText("Tavrel", "Port", "2000"));
    ASSERT_TRUE(s.setText("Tavrel", "Interface IP", "127.0.0.1"));
    ASSERT_TRUE(s.setText("Tavrel", "", "the default value"));
    ASSERT_TRUE(s.setText("Tavrel\\units", "Meter3 Unit", "2"));
    // Quotes and backslashes, including a trailing one, must be escaped inside a quoted string.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Pump \"north\" C:\\logs\\"));
    // A line break cannot go in a quoted string, so this value must take the hex(1) form.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter2 name", "two\r\nlines"));
    // A NUL inside the text and one at its end must both survive the round trip.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter3 name", QString("nul") + QChar(0) + "inside"));
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter4 name", QString("ends with nul") + QChar(0)));
    // Non-ASCII letters, a character outside the BMP stored as a surrogate pair, and a tab, none
    // of which should need hex.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter5 name", QString::fromUtf8("Wärme ☀ 日本 \U0001F50B\ttab")));
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter6 name", ""));
    // 301 characters with a newline make a hex value long enough to wrap over many lines.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter7 name", QString(150, u'x') + "\n" + QString(150, u'y')));
    ASSERT_TRUE(s.setText("Tavrel\\names", "Quote \" and \\ in name", "v"));
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter8 name", "trailing backslash\\"));
    ASSERT_TRUE(s.setText("Tavrel\\min max", "Meter1 min", "-5"));
    ASSERT_TRUE(s.setText("Tavrel\\Outputs", "Relay1 checked", "yes"));
    ASSERT_TRUE(s.createKey("Tavrel\\Empty key"));
    // Brackets inside a key name, including a closing one, must not end the key line early.
    ASSERT_TRUE(s.createKey("Tavrel\\brackets [x] ]"));
    ASSERT_TRUE(s.setText("tavrel\\lower\\Deep", "a", "b")); // parent levels spelled by the child
    ASSERT_TRUE(s.setText("Software\\Tavrel\\ComPort1", "Port", "COM10"));
    ASSERT_TRUE(s.setText("Software\\Tavrel\\ComPort1", "BaudRate", "Custom"));
    // An integer in a key whose parents exist only because of their child.
    ASSERT_TRUE(s.setInteger("Software\\Tavrel\\ComPort1", "CustomBaudRate", 115200));
    ASSERT_TRUE(s.setInteger("Numbers", "zero", 0));
    ASSERT_TRUE(s.setInteger("Numbers", "minus one", -1));
    // The extremes of a signed 32-bit dword.
    ASSERT_TRUE(s.setInteger("Numbers", "min", std::numeric_limits<qint32>::min()));
    ASSERT_TRUE(s.setInteger("Numbers", "max", std::numeric_limits<qint32>::max()));
}

} // namespace

TEST(RegFile, ExportIsTheRegistryEditorFormat) {
    test::TestEnv env;
    auto& s = env.store();
    ASSERT_TRUE(s.setText("Tavrel", "Port", "2000"));
    ASSERT_TRUE(s.setText("Tavrel", "Interface IP", "127.0.0.1"));
    ASSERT_TRUE(s.setText("Tavrel", "", "default"));
    // Quotes and backslashes in the data come out escaped with a backslash.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Pump \"A\" C:\\x"));
    // CR and LF rule out a quoted string, so the export writes this value as hex(1) bytes, as the
    // expected text shows.
    ASSERT_TRUE(s.setText("Tavrel\\names", "Meter2 name", "a\r\nb"));
    // Keys compare level by level, so "Tavrel x" comes after every key under "Tavrel" even though
    // a space sorts below a backslash.
    ASSERT_TRUE(s.createKey("Tavrel x"));
    ASSERT_TRUE(s.createKey("Tavrel\\_b"));
    ASSERT_TRUE(s.createKey("Tavrel\\a"));
    // Only this value's key is created by hand, yet its parents Software and Software\Tavrel
    // appear in the export as empty keys.
    ASSERT_TRUE(s.setInteger("Software\\Tavrel\\ComPort1", "CustomBaudRate", 115200));

    // The error must be empty, and plain text and dword values raise no notes.
    const RegExport file = formatRegFile(snapshot(s));
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_TRUE(file.notes.isEmpty());
    // Parents before children, siblings by upper-case name ("_" after letters).
    const QByteArray expected = crlf(R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Tavrel]

[HKEY_CURRENT_USER\Software\Tavrel\ComPort1]
"CustomBaudRate"=dword:0001c200

[HKEY_CURRENT_USER\Tavrel]
"Port"="2000"
"Interface IP"="127.0.0.1"
@="default"

[HKEY_CURRENT_USER\Tavrel\a]

[HKEY_CURRENT_USER\Tavrel\names]
"Meter1 name"="Pump \"A\" C:\\x"
"Meter2 name"=hex(1):61,00,0d,00,0a,00,62,00,00,00

[HKEY_CURRENT_USER\Tavrel\_b]

[HKEY_CURRENT_USER\Tavrel x]

)");
    // The UTF-8 export has no byte-order mark: it is byte for byte the expected text.
    EXPECT_EQ(encodeRegFile(file.text, RegEncoding::Utf8), expected);

    const QByteArray utf16 = encodeRegFile(file.text, RegEncoding::Utf16Le);
    ASSERT_GE(utf16.size(), 4);
    // The FF FE mark, then the first character W as one UTF-16LE code unit.
    EXPECT_EQ(utf16.left(4), QByteArray("\xFF\xFE"
                                        "W\0",
                                        4));
    // The expected text is all ASCII, so its byte count equals its character count. UTF-16 doubles
    // that and adds 2 for the mark.
    EXPECT_EQ(utf16.size(), 2 + 2 * expected.size());

    // One key and its subkeys only.
    const auto names = readHive(s, "tavrel\\NAMES");
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 1u);
    EXPECT_EQ(names->front().path, "Tavrel\\names");
    // A missing key gives an empty result rather than an empty list. The snapshot still holds the
    // 8 keys seen in the export above.
    EXPECT_FALSE(readHive(s, "Tavrel\\missing"));
    EXPECT_EQ(snapshot(s).size(), 8u); // looking for a missing key created nothing
}

TEST(RegFile, LongHexValuesWrapAsTheRegistryEditorDoes) {
    std::vector<RegKey> keys(1);
    keys[0].path = "Tavrel";
    HiveStore::Value v;
    v.name = "Long";
    v.type = 1;
    // 100 z's and a newline are 101 UTF-16 units plus a terminating zero unit: 204 bytes of hex,
    // far beyond one 80-column line.
    v.text = QString(100, u'z') + "\n";
    keys[0].values.push_back(v);
    // Splitting at CRLF gives the header, a blank line and the key line first. The value therefore
    // starts at index 3, and the text ends in a blank line and an empty piece after the final
    // CRLF, hence dropping the last 2.
    const QStringList lines = formatRegFile(keys).text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6);
    const QStringList value = lines.mid(3, lines.size() - 3 - 2);
    ASSERT_GT(value.size(), 2);
    EXPECT_TRUE(value.front().startsWith("\"Long\"=hex(1):7a,00,"));
    // Every line but the last ends in a backslash, and continuation lines start with exactly two
    // spaces.
    for (qsizetype i = 0; i < value.size(); ++i) {
        EXPECT_LE(value[i].size(), 80) << value[i].toStdString();
        EXPECT_EQ(value[i].endsWith(u'\\'), i + 1 < value.size()) << value[i].toStdString();
        if (i > 0) {
            EXPECT_TRUE(value[i].startsWith("  ") && value[i][2] != u' ');
        }
    }
    // The last line ends with the newline's code unit and the terminating zero.
    EXPECT_TRUE(value.back().endsWith("0a,00,00,00"));
}

// Each round-trip case runs once per encoding.
class RegFileRoundTrip : public ::testing::TestWithParam<RegEncoding> {};

TEST_P(RegFileRoundTrip, ExportThenImportIntoAnEmptyStoreGivesTheSameHive) {
    test::TestEnv env;
    fillRichHive(env.store());
    const auto original = snapshot(env.store());
    const RegExport file = formatRegFile(original);
    ASSERT_TRUE(file.error.isEmpty()) << file.error.toStdString();
    EXPECT_TRUE(file.notes.isEmpty());
    const QByteArray bytes = encodeRegFile(file.text, GetParam());

    // A second store in a subdirectory of the test's folder, checked to start with no keys.
    auto copy = HiveStore::open(env.dir() + "/copy/hkcu.sqlite3");
    ASSERT_TRUE(copy->allKeys().isEmpty());
    const auto error = importRegFile(*copy, bytes);
    // The optional holds an error only on failure, with the line and message printed.
    ASSERT_FALSE(error) << error->line << ": " << error->message.toStdString();
    const auto imported = snapshot(*copy);
    // Re-exporting the imported hive reproduces the same text, so nothing was reordered or
    // respelled.
    expectSameHive(original, imported);
    EXPECT_EQ(formatRegFile(imported).text, file.text);

    // Spot checks through the store's own lookups.
    EXPECT_EQ(text(*copy, "Tavrel\\names", "Meter3 name"), QString("nul") + QChar(0) + "inside");
    EXPECT_EQ(text(*copy, "Tavrel", ""), "the default value");
    // Key path and value name are both given in lower case here, so lookups ignore case.
    EXPECT_EQ(integer(*copy, "software\\tavrel\\comport1", "custombaudrate"), 115200);
    EXPECT_EQ(integer(*copy, "Numbers", "min"), std::numeric_limits<qint32>::min());
    // The value name keeps its stored spelling, capital U included.
    EXPECT_EQ(copy->values("Tavrel\\units").front().name, "Meter3 Unit");
    // An empty key survives the trip, and its tree is the key alone.
    EXPECT_TRUE(copy->keyTree("Tavrel\\Empty key").size() == 1);
}

// The third argument names each instance after its encoding, so failures show Utf8 or Utf16Le.
INSTANTIATE_TEST_SUITE_P(Encodings, RegFileRoundTrip,
                         ::testing::Values(RegEncoding::Utf8, RegEncoding::Utf16Le), [](const auto& info) {
                             return info.param == RegEncoding::Utf8 ? "Utf8" : "Utf16Le";
                         });

TEST(RegFile, ImportsARegistryEditorFileWithEveryForm) {
    // The sample mixes forms: a comment line, spaces around "=", HEX in capitals and capital dword
    // digits, and a hex value wrapped over three lines with varying indentation. It also has a
    // short dword, a hex(4), an "=-" deletion, an abbreviated hive name with a trailing tab, a key
    // deletion and a bare hive line.
    const QString file = QStringLiteral(R"(Windows Registry Editor Version 5.00

; settings for the test bench
[HKEY_CURRENT_USER\Tavrel]
@="default \"value\""
"Interface IP"="127.0.0.1"
  "Port" = "2000"
"Path"="C:\\Logs\\vora\\"
"Quote \"q\" and \\"="x"
"Multi"=hex(1):6c,00,31,00,0d,00,0a,00,6c,00,32,00,00,00
"Wrapped"=HEX(1):61,00,62,00,\
  63,00,\
    e4,00,00,00
"Empty"=hex(1):
"Count"=dword:0001C200
"Short"=dword:7
"Raw"=hex(4):fe,ff,ff,ff
"Gone"=-
"Café"="Wärme ☀"

[hkcu\Software\Tavrel\ComPort1]	
"Port"="COM10"
"CustomBaudRate"=dword:0001c200

[-HKEY_CURRENT_USER\Tavrel\Old]
[HKEY_CURRENT_USER]
[HKEY_CURRENT_USER\Tavrel\Empty]
)");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The same content is given as UTF-16LE with a mark and CRLF, as UTF-8 with a BOM and CRLF,
    // and as plain UTF-8 with LF.
    const Case cases[] = {
        {"UTF-16LE with mark", utf16WithMark(QString(file).replace("\n", "\r\n"))},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + crlf(file)},
        {"UTF-8, LF line ends", file.toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        auto& s = env.store();
        // The store already holds a value to delete, a Port to overwrite, a key with a subkey to
        // remove, and a sibling whose name starts the same way and must be kept.
        ASSERT_TRUE(s.setText("Tavrel", "gone", "to be deleted"));
        ASSERT_TRUE(s.setText("Tavrel", "Port", "1"));
        ASSERT_TRUE(s.setText("Tavrel\\Old\\Sub", "x", "y"));
        ASSERT_TRUE(s.setText("Tavrel\\Older", "kept", "yes"));

        const auto error = importRegFile(s, c.bytes);
        ASSERT_FALSE(error) << error->line << ": " << error->message.toStdString();
        // Escaped quotes inside the default value are unescaped.
        EXPECT_EQ(text(s, "Tavrel", ""), "default \"value\"");
        EXPECT_EQ(text(s, "Tavrel", "Interface IP"), "127.0.0.1");
        EXPECT_EQ(text(s, "Tavrel", "Port"), "2000");
        EXPECT_EQ(text(s, "Tavrel", "Path"), "C:\\Logs\\vora\\");
        EXPECT_EQ(text(s, "Tavrel", "Quote \"q\" and \\"), "x");
        EXPECT_EQ(text(s, "Tavrel", "Multi"), "l1\r\nl2");
        // The three wrapped lines join into one value whatever their indentation.
        EXPECT_EQ(text(s, "Tavrel", "Wrapped"), QString::fromUtf8("abcä"));
        EXPECT_EQ(text(s, "Tavrel", "Empty"), "");
        EXPECT_EQ(integer(s, "Tavrel", "Count"), 115200);
        // A dword with fewer than eight digits is accepted.
        EXPECT_EQ(integer(s, "Tavrel", "Short"), 7);
        // The bytes are read little-endian as 0xfffffffe, which as a signed 32-bit value is -2.
        EXPECT_EQ(integer(s, "Tavrel", "Raw"), -2);
        // "Gone"=- removed the stored "gone", so value names match without regard to case here
        // too.
        EXPECT_FALSE(s.value("Tavrel", "Gone"));
        EXPECT_EQ(text(s, "Tavrel", QString::fromUtf8("Café")), QString::fromUtf8("Wärme ☀"));
        EXPECT_EQ(text(s, "Software\\Tavrel\\ComPort1", "Port"), "COM10");
        EXPECT_EQ(integer(s, "Software\\Tavrel\\ComPort1", "CustomBaudRate"), 115200);
        // Deleting Tavrel\Old removes its subkey as well, but Tavrel\Older, which only shares the
        // leading letters, keeps its value.
        EXPECT_FALSE(s.keyExists("Tavrel\\Old"));
        EXPECT_FALSE(s.keyExists("Tavrel\\Old\\Sub"));
        EXPECT_EQ(text(s, "Tavrel\\Older", "kept"), "yes");
        // A key line with no values under it still creates the key.
        EXPECT_TRUE(s.keyExists("Tavrel\\Empty"));
    }
}

TEST(RegFile, ImportsRegedit4FilesIn8BitText) {
    test::TestEnv env;
    // This file is not valid UTF-8, because of the lone E4 byte. With the REGEDIT4 header each
    // byte is read as one character, and hex(1) here holds single bytes ending in one zero rather
    // than UTF-16 pairs.
    const QByteArray file = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Tavrel\\names]\r\n"
                            "\"Meter1 name\"=\"W\xE4rme\"\r\n"
                            "\"Meter2 name\"=hex(1):4f,66,65,6e,20,b0,43,00\r\n"
                            "\"Meter3 name\"=dword:00000010\r\n";
    const auto error = importRegFile(env.store(), file);
    ASSERT_FALSE(error) << error->message.toStdString();
    EXPECT_EQ(text(env.store(), "Tavrel\\names", "Meter1 name"), QString::fromUtf8("Wärme"));
    EXPECT_EQ(text(env.store(), "Tavrel\\names", "Meter2 name"), QString::fromUtf8("Ofen °C"));
    // dword digits are hexadecimal, so 00000010 is 16.
    EXPECT_EQ(integer(env.store(), "Tavrel\\names", "Meter3 name"), 16);
}

TEST(RegFile, BrokenFilesChangeNothingAndNameTheLine) {
    // Every file starts with valid changes, so a partial import would show.
    const QString good = QStringLiteral("Windows Registry Editor Version 5.00\n\n"
                                        "[-HKEY_CURRENT_USER\\Tavrel\\names]\n"
                                        "[HKEY_CURRENT_USER\\Tavrel]\n"
                                        "\"Port\"=\"9999\"\n"
                                        "\"New\"=dword:00000001\n");
    struct Case {
        const char* name;
        QString file;
        int line;
        const char* message;
    };
    // A fault on a continuation line is reported at that line, 8, but running out of file is
    // reported at the line where the value began. Cases that replace good give their own lines.
    const Case cases[] = {
        {"bad header", "Windows Registry Editor Version 4.00\n[HKEY_CURRENT_USER\\Tavrel]\n\"Port\"=\"1\"\n",
         1, "the first line must be \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\""},
        {"empty file", "", 1, "the first line must be"},
        {"unterminated text", good + "\"Interface IP\"=\"127.0.0.1\n", 7,
         "unterminated text: the closing double quote is missing"},
        {"escaped closing quote", good + "\"Interface IP\"=\"127.0.0.1\\\"\n", 7, "unterminated text"},
        {"unterminated name", good + "\"Interface IP=\"x\"\n", 7, "expected \"=\" after the value name"},
        {"name without end", good + "\"Interface IP\n", 7, "unterminated value name"},
        {"bad dword digits", good + "\"Count\"=dword:0001c2g0\n", 7,
         "bad dword value \"0001c2g0\": expected 1 to 8 hexadecimal digits"},
        {"dword too long", good + "\"Count\"=dword:100000000\n", 7, "bad dword value \"100000000\""},
        {"empty dword", good + "\"Count\"=dword:\n", 7, "bad dword value \"\""},
        {"unknown type", good + "\"Count\"=qword:01\n", 7, "unknown value type \"qword\""},
        {"no type", good + "\"Count\"=123\n", 7, "cannot understand the value \"123\""},
        {"expandable text refused", good + "\"Path\"=hex(2):41,00,00,00\n", 7,
         "values of type hex(2) cannot be stored: the settings store holds text and dword values only"},
        {"binary refused", good + "\"Blob\"=hex:01,02\n", 7, "values of type hex cannot be stored"},
        {"bad hex byte on a continuation line", good + "\"T\"=hex(1):41,00,\\\n  42,0x,\\\n  00,00\n", 8,
         "bad hex byte \"0x\""},
        {"empty hex byte", good + "\"T\"=hex(1):41,,00\n", 7, "an empty byte in the hex data"},
        {"hex past the end", good + "\"T\"=hex(1):41,00,\\\n", 7,
         "the hex value continues past the end of the file"},
        {"odd UTF-16 text", good + "\"T\"=hex(1):41,00,42\n", 7, "odd number of bytes"},
        {"short hex dword", good + "\"T\"=hex(4):01,02,03\n", 7, "hex(4) needs exactly 4 bytes, not 3"},
        {"unknown escape", good + "\"Path\"=\"C:\\Logs\"\n", 7, "unknown escape \"\\L\" in the text"},
        {"text after the quote", good + "\"Port\"=\"1\" 2\n", 7,
         "unexpected text after the closing double quote"},
        {"value before any key", "Windows Registry Editor Version 5.00\n\n\"Port\"=\"1\"\n", 3,
         "a value comes before any [key] line"},
        {"value under the hive", good + "[HKEY_CURRENT_USER]\n\"Port\"=\"1\"\n", 8,
         "values directly under HKEY_CURRENT_USER cannot be stored"},
        {"value after a deletion", good + "[-HKEY_CURRENT_USER\\Tavrel\\units]\n\"Port\"=\"1\"\n", 8,
         "a value cannot follow a key deletion"},
        {"other hive", good + "[HKEY_LOCAL_MACHINE\\Software]\n", 7,
         "only keys under HKEY_CURRENT_USER can be imported, not \"HKEY_LOCAL_MACHINE\""},
        {"empty key level", good + "[HKEY_CURRENT_USER\\Tavrel\\\\x]\n", 7, "is not a valid key path"},
        {"key line without end", good + "[HKEY_CURRENT_USER\\Tavrel\n", 7,
         "the key line does not end with \"]\""},
        {"deleting the hive", good + "[-HKEY_CURRENT_USER]\n", 7,
         "the whole HKEY_CURRENT_USER hive cannot be deleted"},
        {"plain words", good + "Port=2000\n", 7, "cannot understand this line"},
        {"control character", good + "\"Port\"=\"1\x01\"\n", 7,
         "the line holds the control character U+0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        auto& s = env.store();
        // Two values that good would change, so a partial import would show.
        ASSERT_TRUE(s.setText("Tavrel", "Port", "2000"));
        ASSERT_TRUE(s.setText("Tavrel\\names", "Meter1 name", "Pump"));
        const auto before = snapshot(s);
        // Each file is tried as UTF-8 and as UTF-16LE with a mark. Both must fail at the same line
        // and leave the store unchanged.
        for (const QByteArray& bytes : {c.file.toUtf8(), utf16WithMark(c.file)}) {
            const auto error = importRegFile(s, bytes);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->line, c.line);
            EXPECT_TRUE(error->message.contains(QString::fromUtf8(c.message)))
                << error->message.toStdString();
            // good deletes Tavrel\names and rewrites Port, so an unchanged snapshot proves none of
            // the file was applied.
            expectSameHive(before, snapshot(s));
        }
    }
}

// parseRegFile is used without any store: it only turns bytes into operations or an error.
TEST(RegFile, BrokenEncodingsNameTheLine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"invalid UTF-8", "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\Tavrel]\r\n\"A\"=\"\xE4\"\r\n",
         4, "the line is not valid UTF-8 text"},
        {"bad header before bad UTF-8", "REGEDIT 5\r\n\xE4\r\n", 1, "the first line must be"},
        {"UTF-16 big-endian", QByteArray("\xFE\xFF\0W", 4), 1, "UTF-16 big-endian"},
        {"UTF-16 cut in a character", utf16WithMark("Windows Registry Editor Version 5.00\r\n\r\n") + "x", 3,
         "the file ends in the middle of a UTF-16 character"},
        {"UTF-16 without mark", QByteArray("W\0i\0n\0", 6), 1, "the first line must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RegParse parsed = parseRegFile(c.bytes);
        ASSERT_TRUE(parsed.error);
        // On error no operations are returned, so nothing can be applied in part.
        EXPECT_TRUE(parsed.ops.empty());
        EXPECT_EQ(parsed.error->line, c.line);
        EXPECT_TRUE(parsed.error->message.contains(c.message)) << parsed.error->message.toStdString();
    }
}

TEST(RegFile, NamesTheFormatCannotCarryStopTheExport) {
    // A line break in a key path, or a carriage return in a value name, cannot be written. A tab
    // is allowed.
    for (const auto& [key, name] : {std::pair<QString, QString>{"Tavrel\\two\nlines", "a"},
                                    std::pair<QString, QString>{"Tavrel", "tab\tok but line\rbreak not"}}) {
        std::vector<RegKey> keys(1);
        keys[0].path = key;
        HiveStore::Value v;
        v.name = name;
        v.type = 1;
        keys[0].values.push_back(v);
        const RegExport file = formatRegFile(keys);
        // On such an error the text is empty, not partly written.
        EXPECT_TRUE(file.text.isEmpty());
        EXPECT_TRUE(file.error.contains("cannot be written to a registry file")) << file.error.toStdString();
    }
}

TEST(RegFile, OtherValueTypesAreExportedAsHexWithANoteAndRefusedOnImport) {
    std::vector<RegKey> keys(1);
    keys[0].path = "Tavrel";
    HiveStore::Value expandable;
    expandable.name = "Path";
    // Type 2 is written as hex(2): the UTF-16LE units plus a terminating zero.
    expandable.type = 2;
    expandable.text = "A";
    HiveStore::Value qword;
    qword.name = "Big";
    // Type 11 is written as hex(b), eight little-endian bytes. 0x100000000 gives
    // 00,00,00,00,01,00,00,00.
    qword.type = 11;
    qword.integer = 0x100000000LL;
    keys[0].values = {expandable, qword};
    const RegExport file = formatRegFile(keys);
    EXPECT_TRUE(file.error.isEmpty());
    EXPECT_TRUE(file.text.contains("\"Path\"=hex(2):41,00,00,00\r\n"));
    EXPECT_TRUE(file.text.contains("\"Big\"=hex(b):00,00,00,00,01,00,00,00\r\n"));
    // One note per value that is neither text nor dword, and the first note names type 2.
    ASSERT_EQ(file.notes.size(), 2);
    EXPECT_TRUE(file.notes[0].contains("type 2")) << file.notes[0].toStdString();
    const RegParse parsed = parseRegFile(file.text.toUtf8());
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->line, 4);
}

TEST(RegFile, KeyArgumentsAndOrder) {
    // The full or abbreviated hive name is stripped regardless of case, and a path without it is
    // kept as given. The hive alone gives an empty path. A name that merely starts with HKCU is
    // left unchanged.
    EXPECT_EQ(hiveRelativeKey("HKEY_CURRENT_USER\\Tavrel\\names"), "Tavrel\\names");
    EXPECT_EQ(hiveRelativeKey("hkcu\\Tavrel"), "Tavrel");
    EXPECT_EQ(hiveRelativeKey("Tavrel"), "Tavrel");
    EXPECT_EQ(hiveRelativeKey("HKEY_CURRENT_USER"), "");
    EXPECT_EQ(hiveRelativeKey("HKCU_other\\x"), "HKCU_other\\x");
    QStringList keys = {"Tavrel x", "b", "Tavrel\\_b", "tavrel\\names\\z", "Tavrel", "A", "Tavrel\\names"};
    // regKeyLess orders parents before children and compares each level without regard to case.
    std::sort(keys.begin(), keys.end(), regKeyLess);
    EXPECT_EQ(keys, QStringList(
                        {"A", "b", "Tavrel", "Tavrel\\names", "tavrel\\names\\z", "Tavrel\\_b", "Tavrel x"}));
    // Quotes and backslashes are escaped, and the whole text is wrapped in double quotes.
    EXPECT_EQ(regQuoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // Tabs, accented letters and a character outside the BMP can stay quoted. Line breaks, NUL,
    // U+2028 and unpaired surrogates (a lone high one, or a low one before "x") need hex.
    EXPECT_FALSE(needsHexText(QString::fromUtf8("tab\t, é, \U0001F50B")));
    for (const QString& t : {QString("\n"), QString("\r"), QString(QChar(0)), QString(QChar(0x2028)),
                             QString(QChar(0xD800)), QString(QChar(0xDC00)) + "x"})
        EXPECT_TRUE(needsHexText(t));
}
