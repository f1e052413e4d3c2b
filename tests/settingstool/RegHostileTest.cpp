// Generated hostile registry files, too large for the fuzzers' input limit: huge counts, deep
// nesting, long lines and invalid encodings. Each is refused naming its line, or imported whole;
// never a crash, never a partial import.

#include "RegFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vora;

namespace {

const QByteArray kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// Concatenates part times times into one buffer sized up front, so inputs of several megabytes are
// not grown step by step; repeated("\r\n", 3) is six bytes.
QByteArray repeated(const QByteArray& part, int times) {
    QByteArray out;
    out.reserve(part.size() * times);
    for (int i = 0; i < times; ++i)
        out += part;
    return out;
}

// Builds one key line of levels path components below HKEY_CURRENT_USER, the root not counted:
// Tavrel is the first, then levels - 1 components of nameLength letters k, so nested(3) gives
// [HKEY_CURRENT_USER\Tavrel\k\k] and nested(2, 256) gives Tavrel plus one 256-letter component.
QByteArray nested(int levels, int nameLength = 1) {
    return "[HKEY_CURRENT_USER\\Tavrel" + repeated("\\" + QByteArray(nameLength, 'k'), levels - 1) + "]\r\n";
}

// Turns text into a UTF-16 LE registry file through the program's own encoder; the surrogate cases
// put their bad code units into the QString and rely on this to carry them into the file.
QByteArray utf16(const QString& text) {
    return encodeRegFile(text, RegEncoding::Utf16Le);
}

// One generated file with its expected outcome; file is a function so each large input is built
// only when its case runs, and check runs only after a successful import, an empty one adding
// nothing to the common checks.
struct Case {
    const char* name;
    std::function<QByteArray()> file;
    int line;            // the line named in the error; 0: imported
    const char* message; // part of the error message
    std::function<void(HiveStore&)> check = {};
};

} // namespace

TEST(RegHostile, GeneratedFilesAreRefusedAtTheirLineOrImportedWhole) {
    const Case cases[] = {
        {"60,000 nested levels", [] { return kHeader + nested(60000) + "\"a\"=\"b\"\r\n"; }, 3, "512 levels"},
        {"513 levels", [] { return kHeader + nested(513) + "\"a\"=\"b\"\r\n"; }, 3, "512 levels"},
        {"512 levels", [] { return kHeader + nested(512) + "\"a\"=\"b\"\r\n"; }, 0, "",
         [](HiveStore& s) {
             EXPECT_EQ(s.keyTree("Tavrel").size(), 512);
             EXPECT_EQ(s.value("Tavrel" + QString("\\k").repeated(511), "a")->text, "b");
         }},
        {"a level of 256 characters", [] { return kHeader + nested(2, 256); }, 3, "255 characters"},
        {"a key line of 4 MiB", [] { return kHeader + "[HKCU\\" + QByteArray(4 << 20, 'k') + "]\r\n"; }, 3,
         "not a valid key path"},
        {"50,000 keys",
         [] {
             QByteArray f = kHeader;
             // No line names Tavrel itself, yet the check expects 50,001 keys: the 50,000 children
             // plus Tavrel, created as their parent.
             for (int i = 0; i < 50000; ++i)
                 f += "[HKCU\\Tavrel\\k" + QByteArray::number(i) + "]\r\n";
             return f;
         },
         0, "", [](HiveStore& s) { EXPECT_EQ(s.keyTree("Tavrel").size(), 50001); }},
        {"100,000 values in one key",
         [] {
             QByteArray f = kHeader + "[HKCU\\Tavrel]\r\n";
             // The dword is written in hexadecimal without padding: i = 99999 becomes dword:1869f,
             // which the check reads back as the integer 99999.
             for (int i = 0; i < 100000; ++i)
                 f += "\"v" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16) + "\r\n";
             return f;
         },
         0, "",
         [](HiveStore& s) {
             EXPECT_EQ(s.values("Tavrel").size(), 100000u);
             EXPECT_EQ(s.value("Tavrel", "v99999")->integer, 99999);
         }},
        {"100,000 values, the last one broken",
         [] {
             QByteArray f = kHeader + "[HKCU\\Tavrel]\r\n";
             for (int i = 0; i < 100000; ++i)
                 f += "\"v" + QByteArray::number(i) + "\"=\"x\"\r\n";
             return f + "\"last\"=dword:123456789\r\n";
         },
         100004, "bad dword value"},
        {"a text of 8 MiB on one line",
         [] { return kHeader + "[HKCU\\Tavrel]\r\n\"big\"=\"" + QByteArray(8 << 20, 'x') + "\"\r\n"; }, 0, "",
         [](HiveStore& s) { EXPECT_EQ(s.value("Tavrel", "big")->text.size(), 8 << 20); }},
        {"an unterminated text of 4 MiB",
         [] {
             return kHeader + "[HKCU\\Tavrel]\r\n\"big\"=\"" + QByteArray(4 << 20, 'x') +
                    "\r\n\"next\"=\"y\"\r\n";
         },
         4, "closing double quote is missing"},
        {"hex(1) over 200,000 continuation lines",
         [] {
             // Each repetition adds the pair 41,00, a continuation backslash and an indented next
             // line; in UTF-16 LE each pair is the letter A and the closing 00,00 ends the string,
             // giving 200,000 letters A in one value.
             return kHeader + "[HKCU\\Tavrel]\r\n\"long\"=hex(1):" + repeated("41,00,\\\r\n  ", 200000) +
                    "00,00\r\n";
         },
         0, "", [](HiveStore& s) { EXPECT_EQ(s.value("Tavrel", "long")->text, QString(200000, u'A')); }},
        {"hex(1) continuing past the end",
         [] { return kHeader + "[HKCU\\Tavrel]\r\n\"x\"=hex(1):41,00,\\\r\n"; }, 4,
         "past the end of the file"},
        {"a dword of a million digits",
         [] { return kHeader + "[HKCU\\Tavrel]\r\n\"n\"=dword:" + QByteArray(1000000, 'f') + "\r\n"; }, 4,
         "bad dword value"},
        {"a million blank lines, then a bad one",
         [] { return kHeader + "[HKCU\\Tavrel]\r\n" + repeated("\r\n", 1000000) + "junk\r\n"; }, 1000004,
         "cannot understand this line"},
        {"overlong UTF-8", [] { return kHeader + "[HKCU\\Tavrel]\r\n\"a\"=\"\xC0\xAF\"\r\n"; }, 4,
         "not valid UTF-8"},
        {"UTF-8 of a surrogate", [] { return kHeader + "[HKCU\\Tavrel]\r\n\"a\"=\"\xED\xA0\x80\"\r\n"; }, 4,
         "not valid UTF-8"},
        {"UTF-8 cut at the end", [] { return kHeader + "[HKCU\\Tavrel]\r\n\"a\"=\"x\"\r\n\"b\"=\"\xE2\x98"; },
         5, "not valid UTF-8"},
        {"a NUL byte in UTF-8",
         [] { return kHeader + "[HKCU\\Tavrel]\r\n\"a\"=\"x" + QByteArray(1, '\0') + "\"\r\n"; }, 4,
         "control character U+0000"},
        {"UTF-16 lone high surrogate at the end",
         [] { return utf16(QString(kHeader) + "[HKCU\\Tavrel]\r\n\"a\"=\"x\"\r\n" + QChar(0xD83D)); }, 5,
         "lone UTF-16 surrogate"},
        {"UTF-16 lone low surrogate in a key name",
         [] { return utf16(QString(kHeader) + "[HKCU\\Tav" + QChar(0xDC00) + "rel]\r\n\"a\"=\"x\"\r\n"); }, 3,
         "lone UTF-16 surrogate"},
        {"UTF-16 swapped surrogate pair",
         [] {
             return utf16(QString(kHeader) + "[HKCU\\Tavrel]\r\n\"a\"=\"" + QChar(0xDE00) + QChar(0xD83D) +
                          "\"\r\n");
         },
         4, "lone UTF-16 surrogate"},
        {"UTF-16 pair kept",
         [] { return utf16(QString(kHeader) + "[HKCU\\Tavrel]\r\n\"a\"=\"\U0001F50B\"\r\n"); }, 0, "",
         [](HiveStore& s) { EXPECT_EQ(s.value("Tavrel", "a")->text, QString::fromUtf8("\U0001F50B")); }},
        {"UTF-16 with 10,000 deletions of 200 levels",
         [] {
             QString f = QString(kHeader) + "[HKCU\\Tavrel]\r\n";
             for (int i = 0; i < 10000; ++i)
                 f += "[-HKCU" + QString("\\d").repeated(200) + "]\r\n";
             return utf16(f);
         },
         0, "", [](HiveStore& s) { EXPECT_TRUE(s.keyExists("Tavrel")); }},
    };
    // Every case gets a fresh store seeded with Before\kept, so a refusal can be shown to leave
    // exactly that store behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEnv env;
        ASSERT_TRUE(env.store().setText("Before", "kept", "1"));
        // The file is generated here, so only the current case's buffer is held while it is
        // imported.
        const auto error = importRegFile(env.store(), c.file());
        if (c.line == 0) {
            // The streamed text is evaluated only when the expectation fails, which is when error
            // is set; it is cut to 200 characters since a message could quote a huge line.
            EXPECT_FALSE(error) << error->line << ": " << error->message.left(200).toStdString();
            if (c.check)
                c.check(env.store());
        } else {
            // ASSERT ends the whole test here, skipping any remaining cases, because the next
            // lines dereference error.
            ASSERT_TRUE(error);
            EXPECT_EQ(error->line, c.line);
            EXPECT_TRUE(error->message.contains(QString::fromUtf8(c.message)))
                << error->message.left(200).toStdString();
            // Even for lines of megabytes the message stays short, so it cannot quote the
            // offending input in full.
            EXPECT_LT(error->message.size(), 400);
            // A refused file writes nothing: the store still holds only the seeded key, whatever
            // valid lines came before the bad one.
            EXPECT_EQ(env.store().allKeys(), QStringList({"Before"}));
        }
        EXPECT_EQ(env.store().value("Before", "kept")->text, "1");
    }
}
