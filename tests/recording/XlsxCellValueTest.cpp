/*
 * Feeds xlsxCellValue one text per case under a regional profile with its short date pattern
 * swapped in, and checks that it comes back either as a Date with year, month and day or as Text
 * with all three zero. A four-digit pattern refuses a two-digit year, so "13.07.26" under
 * dd.MM.yyyy stays text, and "29.02.00" is a valid day only because 00 is read as 2000, a leap
 * year.
 */
#include "platform/RegionalFormat.h"
#include "recording/XlsxWriter.h"

#include <gtest/gtest.h>

namespace vora {
namespace {

// The date column becomes a real date in the workbook, also when the regional short date has a
// two-digit year (one of 2000 to 2099).
TEST(XlsxCellValue, DatesOfTheDateColumnAreReadInTheShortDateFormat) {
    struct Case {
        const char* pattern;
        const char* text;
        XlsxCellValue::Kind kind;
        int year, month, day;
    };
    const Case cases[] = {
        {"dd.MM.yy", "01.03.26", XlsxCellValue::Kind::Date, 2026, 3, 1},
        {"M/d/yy", "7/13/26", XlsxCellValue::Kind::Date, 2026, 7, 13},
        {"dd.MM.yy", "29.02.00", XlsxCellValue::Kind::Date, 2000, 2, 29},
        {"dd.MM.yyyy", "13.07.2026", XlsxCellValue::Kind::Date, 2026, 7, 13},
        {"dd.MM.yyyy", "13.07.26", XlsxCellValue::Kind::Text, 0, 0, 0},
        {"dd.MM.yy", "13 July", XlsxCellValue::Kind::Text, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh profile per case, so one case's pattern never carries into the next.
        RegionalFormat regional = RegionalFormat::testProfile();
        regional.shortDateFormat = QString::fromLatin1(c.pattern);
        const XlsxCellValue v = xlsxCellValue(QString::fromLatin1(c.text), 0, 1, regional);
        EXPECT_EQ(v.kind, c.kind) << c.pattern << " " << c.text;
        EXPECT_EQ(v.year, c.year) << c.pattern << " " << c.text;
        EXPECT_EQ(v.month, c.month) << c.pattern << " " << c.text;
        EXPECT_EQ(v.day, c.day) << c.pattern << " " << c.text;
    }
}

} // namespace
} // namespace vora
