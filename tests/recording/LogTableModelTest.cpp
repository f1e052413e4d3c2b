#include "recording/LogTableModel.h"
#include "recording/CellText.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

using namespace vora;

namespace {

// Every text comes back exactly as set, whichever way it is held: readings, times and other short
// digit patterns as numerals, the rest as kept texts shared between cells and freed with the last.
TEST(CellTexts, EveryTextComesBackExactlyAndKeptTextsAreFreed) {
    CellTexts texts;
    CellText cell{};
    EXPECT_TRUE(texts.text(cell).isNull());
    struct Case {
        QString text;
        bool numeral;
        size_t longCount;
    } cases[] = {
        {QStringLiteral("12,5"), true, 0},
        {QStringLiteral("12,50"), true, 0}, // the trailing zero stays
        {QStringLiteral("12.50"), true, 0},
        {QStringLiteral("007"), true, 0}, // leading zeros stay
        {QStringLiteral("-0,0"), true, 0},
        {QStringLiteral("02:05:03 PM"), true, 0},
        {QStringLiteral("999999"), true, 0},
        {QStringLiteral("1000000"), false, 1}, // seven digits: kept as a text
        {QStringLiteral("13.12.2026"), false, 1},
        {QStringLiteral("Solar panel 1"), true, 0},
        {QStringLiteral("Another long header that goes past the patterns' length"), false, 1},
        {QString::fromUtf8("Température extérieure °C"), true, 0},
        {QString::fromUtf8("温度 ٣ °C"), true, 0}, // digits other than ASCII are part of the pattern
        {QString(QChar(0xD800)) + QStringLiteral("1"), true, 0},
        {QString(), false, 0},
        {QStringLiteral("with, commas, and\ttabs 1234567"), false, 1},
    };
    for (const Case& c : cases) {
        texts.set(cell, c.text);
        QString scratch;
        EXPECT_EQ(texts.text(cell), c.text);
        EXPECT_EQ(texts.view(cell, scratch), c.text);
        EXPECT_EQ(texts.isNumeral(cell), c.numeral) << c.text.toStdString();
        EXPECT_TRUE(texts.holds(cell, c.text)) << c.text.toStdString();
        EXPECT_FALSE(texts.holds(cell, c.text + u'x')) << c.text.toStdString();
        EXPECT_FALSE(texts.holds(cell, c.text + u'0')) << c.text.toStdString();
        EXPECT_EQ(texts.longCount(), c.longCount) << c.text.toStdString();
    }
    texts.release(cell);
    EXPECT_EQ(texts.longCount(), 0u);
    // A thousand kept texts set and released leave nothing behind; cells holding the same text
    // share it.
    std::vector<CellText> cells(1000);
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < cells.size(); ++i)
            texts.set(cells[i], QStringLiteral("a text of more than six digits %1").arg(1000000 + i % 500));
        EXPECT_EQ(texts.longCount(), 500u);
        EXPECT_EQ(texts.text(cells[517]), QStringLiteral("a text of more than six digits 1000017"));
        for (CellText& c : cells)
            texts.set(c, QStringLiteral("short"));
        EXPECT_EQ(texts.longCount(), 0u);
    }
}

// Once the patterns are all taken, new ones are kept as texts: still exact.
TEST(CellTexts, TextsBeyondThePatternsKnownStayExact) {
    // A pattern of its own for every number: its letters in base 26, then a digit.
    auto textOf = [](size_t i) {
        QString letters;
        for (size_t n = i + 1; n > 0; n /= 26)
            letters += QChar(u'a' + static_cast<char16_t>(n % 26));
        return letters + QString::number(i % 10);
    };
    CellTexts texts;
    std::vector<CellText> cells(CellTexts::kMaxPatterns + 10);
    for (size_t i = 0; i < cells.size(); ++i)
        texts.set(cells[i], textOf(i));
    EXPECT_EQ(texts.patternCount(), size_t(CellTexts::kMaxPatterns));
    EXPECT_EQ(texts.longCount(), 10u);
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(texts.text(cells[i]), textOf(i));
        EXPECT_TRUE(texts.holds(cells[i], textOf(i)));
    }
}

TEST(LogTableModel, CellsSurviveEveryResize) {
    LogTableModel model(11, 5000);
    const QString longText = QStringLiteral("a header longer than eleven");
    model.setCell(10, 0, longText);
    model.setCell(2, 4999, QStringLiteral("last"));
    model.setCell(3, 4000, longText);
    model.resize(11, 500000);
    EXPECT_EQ(model.cell(10, 0), longText);
    EXPECT_EQ(model.cell(2, 4999), QStringLiteral("last"));
    EXPECT_TRUE(model.setCell(9, 499999, QStringLiteral("far")));
    EXPECT_FALSE(model.setCell(9, 500000, QStringLiteral("beyond")));
    model.resize(3, 100); // as after loading a "3,100" file
    EXPECT_EQ(model.cell(2, 0), QString());
    EXPECT_TRUE(model.cell(10, 0).isEmpty());
    model.resize(11, 5000);
    EXPECT_TRUE(model.cell(10, 0).isEmpty());
    EXPECT_TRUE(model.cell(3, 4000).isEmpty());
    EXPECT_TRUE(model.cell(9, 4999).isEmpty());
    model.setCell(4, 7, longText);
    model.clearBelowHeader();
    EXPECT_TRUE(model.cell(4, 7).isEmpty());
}

// Qt's model tester watches every row, column and reset signal while the table is written, grown,
// shrunk, widened, batched and cleared as recording and loading do.
TEST(LogTableModel, KeepsTheItemModelRulesThroughEveryChange) {
    LogTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.cell(10, 0), QStringLiteral("m9"));
    model.setCell(2, 1, QStringLiteral("12,5"));
    model.resize(11, 6000);
    model.resize(11, 300);
    model.resize(3, 300);
    model.resize(11, 400);
    model.beginBatch();
    for (int r = 1; r < 400; ++r)
        model.setCell(r % 11, r, QString::number(r));
    model.endBatch();
    model.clearBelowHeader();
    model.resize(1, 1);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 1);
}

} // namespace
