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
        if (c.ok) {
            EXPECT_EQ(v, c.value);
        }
    }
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
    EXPECT_FALSE(guarded([&] {
        done = 1;
        throw VoraError("Value out of range.");
    }));
    EXPECT_FALSE(guarded([&] { throw VoraError("Failed to store settings"); }));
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
