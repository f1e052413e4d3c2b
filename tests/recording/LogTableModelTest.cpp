#include "recording/LogTableModel.h"
#include "recording/CellText.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

using namespace vora;

namespace {

TEST(CellTexts, ShortTextsInPlaceLongOnesInSlotsThatAreReused) {
    CellTexts texts;
    CellText cell{};
    EXPECT_TRUE(texts.text(cell).isNull());
    struct Case {
        QString text;
        size_t longCount;
    } cases[] = {
        {QStringLiteral("12,5"), 0},
        {QStringLiteral("02:05:03 PM"), 0}, // eleven units fit
        {QStringLiteral("Solar panel 1"), 1},
        {QStringLiteral("Another long header"), 1}, // the slot is rewritten
        {QString::fromUtf8("Température extérieure °C"), 1},
        {QString::fromUtf8("温度 °C"), 0},
        {QString(), 0},
        {QStringLiteral("with, commas, and\ttabs"), 1},
    };
    for (const Case& c : cases) {
        texts.set(cell, c.text);
        EXPECT_EQ(texts.text(cell), c.text);
        EXPECT_TRUE(texts.holds(cell, c.text)) << c.text.toStdString();
        EXPECT_FALSE(texts.holds(cell, c.text + u'x')) << c.text.toStdString();
        EXPECT_EQ(texts.longCount(), c.longCount) << c.text.toStdString();
    }
    // A thousand long texts set and released leave nothing behind.
    std::vector<CellText> cells(1000);
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < cells.size(); ++i)
            texts.set(cells[i], QStringLiteral("a long text number %1").arg(i));
        EXPECT_EQ(texts.text(cells[517]), QStringLiteral("a long text number 517"));
        for (CellText& c : cells)
            texts.set(c, QStringLiteral("short"));
    }
    texts.release(cell);
    EXPECT_EQ(texts.longCount(), 0u);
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
