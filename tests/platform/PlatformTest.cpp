/*
 * Checks strict decimal parsing of integers, the guard that turns a thrown error into a shown
 * report, and the regional format's date and time texts and its reading of short dates. Formats
 * are copied and then changed field by field. Cases are asked in turn, so a result left over from
 * one format or value would show up in the next.
 */
#include "platform/ErrorReport.h"
#include "platform/StrictInt.h"
#include "platform/VoraError.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace vora;

TEST(StrictInt, AcceptsOnlyDecimalIntegers) {
    struct Case {
        QString text;
        bool ok;
        int value;
    };
    // Only an optional sign followed by ASCII digits passes, and leading zeros are accepted.
    // Blanks on either side, hex, decimals, a lone sign and non-ASCII digits are refused.
    // 2147483648 is refused because it is one past INT_MAX.
    const Case cases[] = {{"0", true, 0},
                          {"05", true, 5},
                          {"-10", true, -10},
                          {"+7", true, 7},
                          {"2147483647", true, INT_MAX},
                          {"-2147483648", true, INT_MIN},
                          {"2147483648", false, 0},
                          {"", false, 0},
                          {" 5", false, 0},
                          {"5 ", false, 0},
                          {"0x10", false, 0},
                          {"1.5", false, 0},
                          {"-", false, 0},
                          {"abc", false, 0},
                          {"١٢", false, 0}};
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(tryStrictToInt(c.text, v), c.ok) << c.text.toStdString();
        // The value is compared only on success; after a refusal these cases make no claim about
        // it.
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    // The throwing variant quotes the refused text in its message.
    try {
        strictToInt("abc");
        FAIL();
    } catch (const VoraError& e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid integer value");
    }
}

TEST(ErrorReport, GuardShowsMessageWithFullStopAndKeepsEarlierWork) {
    test::TestEnv env;
    int done = 0;
    // Work done before the throw stays done, and the guard returns false after showing the error.
    EXPECT_FALSE(guarded([&] {
        done = 1;
        throw VoraError("Value out of range.");
    }));
    // The guard adds a full stop to a message that lacks one and leaves one that already ends in a
    // full stop as it is, so both shown texts end in exactly one.
    EXPECT_FALSE(guarded([&] { throw VoraError("Failed to store settings"); }));
    // A body that does not throw makes the guard return true and shows nothing, so only two
    // reports are recorded.
    EXPECT_TRUE(guarded([&] { done = 2; }));
    EXPECT_EQ(done, 2);
    EXPECT_EQ(env.ui.texts(ScriptedInteraction::Kind::ErrorReport),
              QStringList({"Value out of range.", "Failed to store settings."}));
}

TEST(RegionalFormat, TestProfileFormats) {
    RegionalFormat f = RegionalFormat::testProfile();
    EXPECT_EQ(f.dateText(QDate(2026, 1, 5)), "05.01.2026");
    EXPECT_EQ(f.timeText(QTime(8, 0, 3)), "08:00:03");
    EXPECT_EQ(f.decimalSeparator, QChar(u','));
}

// The same date asked of formats in turn, and the next day, each in its own format.
TEST(RegionalFormat, DateTextFollowsTheFormatAndTheDate) {
    RegionalFormat dotted = RegionalFormat::testProfile();
    RegionalFormat slashed = dotted;
    slashed.shortDateFormat = QStringLiteral("M/d/yyyy");
    // Two rounds that alternate the formats would expose any text carried over from the previous
    // call.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(dotted.dateText(QDate(2026, 1, 5)), "05.01.2026");
        EXPECT_EQ(slashed.dateText(QDate(2026, 1, 5)), "1/5/2026");
    }
    EXPECT_EQ(slashed.dateText(QDate(2026, 1, 6)), "1/6/2026");
    EXPECT_EQ(dotted.dateText(QDate(2026, 1, 6)), "06.01.2026");
    // An invalid date gives an empty text.
    EXPECT_EQ(dotted.dateText(QDate()), "");
}

// Times asked in turn of formats with and without milliseconds and a twelve-hour clock: each text
// shows its own time in its own format, whatever was asked before.
TEST(RegionalFormat, TimeTextFollowsTheFormatAndTheTime) {
    RegionalFormat seconds = RegionalFormat::testProfile();
    RegionalFormat millis = seconds;
    millis.longTimeFormat = QStringLiteral("HH:mm:ss.zzz");
    RegionalFormat twelve = seconds;
    twelve.longTimeFormat = QStringLiteral("h:mm:ss AP");
    // Each case holds a reference to its format, so the formats above must outlive the array.
    const struct {
        const RegionalFormat& format;
        QTime time;
        const char* text;
    } cases[] = {
        {seconds, QTime(8, 0, 3, 100), "08:00:03"},    {seconds, QTime(8, 0, 3, 900), "08:00:03"},
        {millis, QTime(8, 0, 3, 100), "08:00:03.100"}, {millis, QTime(8, 0, 3, 900), "08:00:03.900"},
        {seconds, QTime(8, 0, 4, 0), "08:00:04"},      {twelve, QTime(20, 0, 4, 0), "8:00:04 PM"},
        {seconds, QTime(20, 0, 4, 0), "20:00:04"},     {seconds, QTime(), ""},
        {seconds, QTime(0, 0, 0, 0), "00:00:00"},      {millis, QTime(0, 0, 0, 5), "00:00:00.005"},
    };
    // The seconds-only pattern drops milliseconds without rounding: 08:00:03.900 still shows
    // 08:00:03. An invalid time gives an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(c.format.timeText(c.time), QString::fromLatin1(c.text)) << c.text;
}

// Short dates as the log table writes them, read back; a two-digit year is one of 2000 to 2099.
TEST(RegionalFormat, ShortDatesAreReadWithTwoDigitYearsInThisCentury) {
    struct Case {
        const char* pattern;
        const char* text;
        QDate expected; // invalid: refused
    };
    // A two-digit year yy is read as 2000 plus yy, so "99" gives 2099 and "00" gives 2000, where
    // 29 February exists. A four-digit pattern takes the year as written and refuses a two-digit
    // year. A quoted 'yy' is literal text, not a year. A separator that differs from the pattern
    // is refused.
    const Case cases[] = {
        {"dd.MM.yy", "01.03.26", QDate(2026, 3, 1)},
        {"dd.MM.yy", "31.12.99", QDate(2099, 12, 31)},
        {"dd.MM.yy", "01.01.00", QDate(2000, 1, 1)},
        {"dd.MM.yy", "29.02.00", QDate(2000, 2, 29)}, // 2000 was a leap year, 1900 was not
        {"dd.MM.yy", "29.02.26", QDate()},
        {"d.M.yy", "1.3.26", QDate(2026, 3, 1)},
        {"M/d/yy", "12/31/26", QDate(2026, 12, 31)},
        {"yy-MM-dd", "00-02-29", QDate(2000, 2, 29)},
        {"dd/MM/yy", "13.07.26", QDate()},
        {"dd.MM.yyyy", "01.03.2026", QDate(2026, 3, 1)},
        {"dd.MM.yyyy", "01.03.1926", QDate(1926, 3, 1)}, // a full year is taken as written
        {"dd.MM.yyyy", "01.03.26", QDate()},
        {"'yy' dd.MM.yyyy", "yy 01.03.2026", QDate(2026, 3, 1)},
    };
    for (const Case& c : cases) {
        RegionalFormat f;
        f.shortDateFormat = QString::fromLatin1(c.pattern);
        EXPECT_EQ(f.readDate(QString::fromLatin1(c.text)), c.expected) << c.pattern << " " << c.text;
        if (c.expected.isValid()) {
            // Each accepted date, written in the same pattern and read back, gives the same date.
            EXPECT_EQ(f.readDate(f.dateText(c.expected)), c.expected) << c.pattern;
        }
    }
}
