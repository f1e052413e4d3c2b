// The log table holds its cells typed; what is saved, exported and shown must be the very texts
// that were put in. Each check compares the table against a plain grid of the same texts, and
// the log file against its bytes written out by hand.
#include "RecordingRig.h"
#include "platform/RegionalFormat.h"
#include "recording/CsvWriter.h"
#include "recording/LogFile.h"
#include "recording/LogTableModel.h"
#include "recording/SheetTable.h"
#include "recording/XlsWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <utility>
#include <vector>

using namespace vora;

namespace {

// The same table as plain texts: the reference every typed cell must match.
class PlainTable final : public LogTable {
public:
    PlainTable(int columns, int rows)
        : columns_(columns)
        , rows_(rows)
        , cells_(static_cast<size_t>(columns * rows)) {}
    int columnCount() const override { return columns_; }
    int rowCount() const override { return rows_; }
    int columnWidth(int) const override { return 112; }
    QString cell(int column, int row) const override { return cells_[index(column, row)]; }
    void resize(int, int) override {}
    void setColumnWidth(int, int) override {}
    void setCell(int column, int row, const QString& text) override { cells_[index(column, row)] = text; }

private:
    size_t index(int column, int row) const { return static_cast<size_t>(row * columns_ + column); }
    int columns_;
    int rows_;
    std::vector<QString> cells_;
};

// The log model seen as the file formats see it, without a view; offering its typed cells as
// the window's table does (saving then reads them directly) when asked to.
class ModelTable final : public LogTable {
public:
    explicit ModelTable(LogTableModel& model, bool offerTyped = false)
        : model_(model)
        , offerTyped_(offerTyped) {}
    const LogTableModel* typedCells() const override { return offerTyped_ ? &model_ : nullptr; }
    int columnCount() const override { return model_.columnCount(); }
    int rowCount() const override { return model_.gridRowCount(); }
    int columnWidth(int) const override { return 112; }
    QString cell(int column, int row) const override { return model_.cell(column, row); }
    QStringView cellView(int column, int row, QString& scratch) const override {
        return model_.cellView(column, row, scratch);
    }
    void resize(int columns, int rows) override { model_.resize(columns, rows); }
    void setColumnWidth(int, int) override {}
    void setCell(int column, int row, const QString& text) override { model_.setCell(column, row, text); }

private:
    LogTableModel& model_;
    bool offerTyped_;
};

// Rows of texts as recording and loaded files put them in: headers (row 0 and a header row
// repeated further down), dates, times, readings in both decimal separators, trailing and
// leading zeros, signs, units, empty cells, long and non-ASCII texts, numbers past six digits.
const std::vector<std::vector<QString>> kRows = {
    {"Date", "Time", "Solar 1", "m2", "Pump \"A\"", "m4"},
    {"13.12.2026", "10:13:43", "12,5", "12,50", "", "0,0"},
    {"13.12.2026", "10:13:44", "12.5", "-0,01", "007", "230,1 V"},
    {"", "", "", "", "", ""},
    {"Date", "Time", "Solar 1", "m2", "Pump \"A\"", "m4"},
    {"14.12.2026", "00:00:00", "1234567,89", "99999,9", "1 234,5", QString::fromUtf8("Température 21,5 °C")},
    {"14.12.2026", "02:05:03 PM", "a,b", "x\r\ny", QString(QChar(0x20AC)) + "5", "1e-05"},
    {"2026-12-14", "23:59:59", "", "+3", "٣٫٥", "0"},
};

template <typename Table> void fill(Table& table) {
    for (size_t r = 0; r < kRows.size(); ++r)
        for (size_t c = 0; c < kRows[r].size(); ++c)
            table.setCell(static_cast<int>(c), static_cast<int>(r), kRows[r][c]);
}

QString logFileText() {
    QString text = QStringLiteral("6,8\r\n");
    for (int c = 0; c < 6; ++c)
        text += QStringLiteral("cw %1,112\r\n").arg(c);
    for (size_t r = 0; r < kRows.size(); ++r)
        for (size_t c = 0; c < kRows[r].size(); ++c)
            if (!kRows[r][c].isEmpty())
                text += QStringLiteral("%1,%2,").arg(c).arg(r) + escapeLogCellText(kRows[r][c]) + "\r\n";
    return text;
}

TEST(TypedCells, SavedAndExportedBytesAreThoseOfThePlainTexts) {
    PlainTable plain(6, 8);
    fill(plain);
    LogTableModel model(6, 8);
    ModelTable typed(model);
    fill(typed);

    for (size_t r = 0; r < kRows.size(); ++r)
        for (size_t c = 0; c < kRows[r].size(); ++c) {
            const int column = static_cast<int>(c), row = static_cast<int>(r);
            QString scratch;
            EXPECT_EQ(model.cell(column, row), kRows[r][c]) << r << "," << c;
            EXPECT_EQ(model.cellView(column, row, scratch), kRows[r][c]) << r << "," << c;
            if (row > 0) {
                EXPECT_EQ(model.data(model.index(row, column), Qt::DisplayRole).toString(), kRows[r][c]);
            }
        }

    // The log file, byte for byte, and again after loading it into a fresh table (where a cell
    // keeps its first line, as in a plain one).
    const QByteArray bytes = encodeLogFile(typed);
    EXPECT_EQ(bytes, test::utf16le(logFileText()));
    EXPECT_EQ(bytes, encodeLogFile(plain));
    const LogFileContent content = parseLogFile(bytes, QStringLiteral("golden.log"));
    LogTableModel reloaded(1, 1);
    ModelTable reloadedTable(reloaded);
    applyLogFile(content, reloadedTable);
    PlainTable plainReloaded(6, 8);
    applyLogFile(content, plainReloaded);
    EXPECT_EQ(encodeLogFile(reloadedTable), encodeLogFile(plainReloaded));
    EXPECT_EQ(reloaded.cell(3, 6), QStringLiteral("x"));

    // CSV and .xls as the plain texts give them; the cells the .xlsx writer takes alike.
    const RegionalFormat regional = RegionalFormat::testProfile();
    const LogSheet typedSheet(typed, regional), plainSheet(plain, regional);
    CsvStyle style;
    style.separator = csvSeparator(regional);
    EXPECT_EQ(csvBytes(typedSheet, style), csvBytes(plainSheet, style));
    EXPECT_EQ(xlsFileBytes(typed), xlsFileBytes(plain));
    ASSERT_EQ(typedSheet.rowCount(), plainSheet.rowCount());
    for (int r = 0; r < plainSheet.rowCount(); ++r)
        for (int c = 0; c < plainSheet.columnCount(); ++c) {
            const SheetCell a = typedSheet.cell(c, r), b = plainSheet.cell(c, r);
            EXPECT_TRUE(a.kind == b.kind && a.text == b.text && a.number == b.number && a.date == b.date &&
                        a.time == b.time)
                << r << "," << c;
            EXPECT_EQ(typedSheet.cellWidth(c, r), plainSheet.cellWidth(c, r));
        }
}

// A day of recording at one row a second costs the table about 4 bytes a cell: the readings
// and times are numerals, a day's date one kept text.
TEST(TypedCells, ADayOfRowsCostsFourBytesACell) {
    LogTableModel model;
    const RegionalFormat regional = RegionalFormat::testProfile();
    const QDate day(2026, 12, 13);
    constexpr int kDay = 86400;
    model.resize(kLogTableColumns, kDay + 1);
    const qint64 empty = model.bytesHeld();
    for (int s = 0; s < kDay; ++s) {
        model.setCell(0, s + 1, regional.dateText(day));
        model.setCell(1, s + 1, regional.timeText(QTime(0, 0).addSecs(s)));
        for (int c = 2; c < kLogTableColumns; ++c)
            model.setCell(c, s + 1,
                          QString::number((s * 7 + c * 131) % 300000 / 100.0, 'f', 2).replace(u'.', u','));
    }
    const double perRow = double(model.bytesHeld() - empty) / kDay;
    EXPECT_LE(perRow, kLogTableColumns * 4 + 1.0);
    EXPECT_EQ(model.cell(1, kDay), QStringLiteral("23:59:59"));
    EXPECT_EQ(model.cell(0, kDay), QStringLiteral("13.12.2026"));
}

// Saving formats the bytes straight from the typed cells and writes them a chunk at a time. The
// file must be the texts put in, byte for byte, whatever the text, the column and row numbers and
// wherever a chunk ends; a cancel in the middle leaves the old file as it was.
TEST(TypedCells, SavedFileIsTheTextsByteForByteFromTypedCells) {
    vora::test::TestEnv env;
    constexpr int kColumns = 12, kRowCount = 1'000'000;
    struct Case {
        int column;
        int row;
        QString text;
    };
    const QString longWithCr = QStringLiteral("a header longer than any numeral pattern\r\nsecond line");
    const std::vector<Case> cases = {
        {0, 0, "Date"},                                   // a numeral without digits
        {0, 1, "13.12.2026"},                             // eight digits: a kept text
        {1, 1, "10:13:44"},                               // a time
        {2, 1, "-0,01"},                                  // sign and leading zero
        {3, 2, "1\r2"},                                   // a numeral holding a carriage return
        {4, 2, "12\r\n3"},                                // ... and a line feed
        {5, 2, QStringLiteral("a\r") + QChar(0) + "b"},   // ... and a NUL
        {6, 2, longWithCr},                               // a kept text holding them
        {7, 3, QString::fromUtf8("Température 21,5 °C")}, // beyond ASCII
        {8, 3, "1234567"},                                // past six digits
        {11, 3, "x"},                                     // a two-digit column
        {2, 1025, "0,1"},                                 // past an unwritten block
        {kColumns - 1, kRowCount - 1, "999"},             // the last cell of the largest table
    };
    LogTableModel model(kColumns, kRowCount);
    std::map<std::pair<int, int>, QString> expected; // by row, then column
    auto put = [&](int column, int row, const QString& text) {
        model.setCell(column, row, text);
        expected[{row, column}] = text;
    };
    for (const Case& c : cases)
        put(c.column, c.row, c.text);
    // Enough rows of readings for several chunks.
    for (int r = 2000; r < 60000; ++r)
        for (int c = 2; c < kColumns; ++c)
            put(c, r, QStringLiteral("%1,%2").arg((r * c) % 23000).arg(r % 10));

    QString text = QStringLiteral("%1,%2\r\n").arg(kColumns).arg(kRowCount);
    for (int c = 0; c < kColumns; ++c)
        text += QStringLiteral("cw %1,112\r\n").arg(c);
    for (const auto& [at, cell] : expected)
        text += QStringLiteral("%1,%2,").arg(at.second).arg(at.first) + escapeLogCellText(cell) + "\r\n";
    const QByteArray bytes = test::utf16le(text);
    ASSERT_GT(bytes.size(), 3 * kLogFileWriteChunk);

    const ModelTable typed(model, true), cellByCell(model);
    EXPECT_EQ(encodeLogFile(typed), bytes);
    EXPECT_EQ(encodeLogFile(cellByCell), bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("typed.log"));
    qint64 lastDone = 0;
    ASSERT_TRUE(saveLogFile(typed, path, [&](qint64 done, qint64) {
        lastDone = done;
        return true;
    }));
    EXPECT_EQ(lastDone, kRowCount);
    EXPECT_EQ(test::readAll(path), bytes);

    // A changed table, its save cancelled once several chunks have gone to the temporary file.
    model.setCell(2, 2000, QStringLiteral("changed"));
    ASSERT_FALSE(saveLogFile(typed, path, [](qint64 done, qint64) { return done < 100000; }));
    EXPECT_EQ(test::readAll(path), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("typed.log")});
}

} // namespace
