/*
 * Tests the log file format one step at a time: escaping cell text, encoding a table to bytes,
 * decoding bytes to text by their byte order mark, splitting lines, parsing into a size and a list
 * of width and cell entries, applying those entries to a table, and saving to disk. Tables are
 * built as a LogTableModel under a LogGrid, seen through a LogGridTable, with a TestEnv alive for
 * the test. Expected files are written as QString and turned into bytes by utf16le, which puts the
 * byte order mark in front. Parse errors arrive as VoraError, whose message names the file and the
 * line.
 */
#include "recording/LogFile.h"
#include "RecordingRig.h"
#include "platform/VoraError.h"
#include "recording/LogGridTable.h"
#include "recording/LogTableModel.h"
#include "recording/ui/LogGrid.h"
#include "support/FullFolder.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace vora;
using vora::test::utf16le;

namespace {

// These are characters 1, 8 and 9 and NUL, the ones the escape cases put into cell text or read
// out of it.
const QChar k1(1), k8(8), k9(9), kNul(0);

// Joins the parts, so expected strings can hold NUL and control characters in the middle of the
// text.
QString str(std::initializer_list<QString> parts) {
    QString s;
    for (const QString& p : parts)
        s += p;
    return s;
}

// The file of a table fresh from the form: counts, eleven widths, the header row.
QString freshTableText() {
    // Eleven columns by 5000 rows, with every column 112 wide.
    QString text = QStringLiteral("11,5000\r\n");
    for (int i = 0; i < 11; ++i)
        text += QStringLiteral("cw %1,112\r\n").arg(i);
    const char* headers[] = {"Date", "Time", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"};
    for (int i = 0; i < 11; ++i)
        text += QStringLiteral("%1,0,%2\r\n").arg(i).arg(QLatin1StringView(headers[i]));
    return text;
}

// One escape case: the cell as the table holds it, its form in the file, and what reading that
// form gives. The last two differ where a round trip loses text.
struct EscapeCase {
    const char* label;
    QString cell;    // as in the table
    QString written; // as in the file
    QString readBack;
};

// Names each parameterised case by its label in gtest output.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.label;
}

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

// Escaping and unescaping are checked apart, each from its own expected input, so a case can show
// what a round trip loses.
TEST_P(EscapeTest, WritesAndReadsBack) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(escapeLogCellText(c.cell), c.written);
    EXPECT_EQ(unescapeLogCellText(c.written), c.readBack);
}

// A cell without CR is written unchanged, even when it holds LF. A cell with CR is written with
// characters 9, 8 and 1 in place of its control characters, and a lone CR is written as a tab and
// stays one. Reading drops everything from an escaped line break on, whether or not the writer
// made that escape.
INSTANTIATE_TEST_SUITE_P(Cells, EscapeTest,
                         ::testing::Values(EscapeCase{"plain", "12,5", "12,5", "12,5"},
                                           EscapeCase{"crlf", "a\r\nb", str({"a", k9, k8, "b"}), "a"},
                                           EscapeCase{"crOnlyComesBackAsTab", "x\ry", str({"x", k9, "y"}),
                                                      str({"x", k9, "y"})},
                                           EscapeCase{"lfWithoutCrIsNotEscaped", "a\nb", "a\nb", "a\nb"},
                                           EscapeCase{"nulWithCr", str({"q\n", kNul, "\r"}),
                                                      str({"q", k8, k1, k9}), str({"q\n", kNul})},
                                           EscapeCase{"controlsWithoutCrAreUnescapedOnRead",
                                                      str({"t", k9, "x", k8}), str({"t", k9, "x", k8}), "t"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A table fresh from the form encodes to exactly freshTableText, in UTF-16LE with its mark.
TEST(LogFileEncoding, FreshTableIsByteExact) {
    vora::test::TestEnv env;
    LogTableModel cells;
    LogGrid grid(cells);
    const LogGridTable table(grid);
    EXPECT_EQ(encodeLogFile(table), utf16le(freshTableText()));
}

TEST(LogFileEncoding, CellsRowByRowWithEscapes) {
    vora::test::TestEnv env;
    LogTableModel cells;
    LogGrid grid(cells);
    // Shrinking to three columns keeps the first three headers.
    grid.resizeGrid(3, 3);
    grid.setGridColumnWidth(1, 40);
    grid.setCell(2, 1, QStringLiteral("a,b"));
    grid.setCell(0, 2, QStringLiteral("x\r\ny"));
    grid.setCell(1, 1, QString(QChar(0x20AC))); // euro sign: two bytes in UTF-16
    const LogGridTable table(grid);
    // Cells follow the widths row by row, left to right within a row. Empty cells, such as column
    // 0 of row 1, get no line, and the cell with CR LF is escaped.
    const QString expected =
        str({"3,3\r\ncw 0,112\r\ncw 1,40\r\ncw 2,112\r\n0,0,Date\r\n1,0,Time\r\n2,0,m1\r\n", "1,1,",
             QString(QChar(0x20AC)), "\r\n2,1,a,b\r\n0,2,x", k9, k8, "y\r\n"});
    EXPECT_EQ(encodeLogFile(table), utf16le(expected));
}

TEST(LogFileDecoding, EncodingFromByteOrderMark) {
    // The text holds one Latin-1 character and one beyond Latin-1, so a wrong decoding would show.
    const QString text = QStringLiteral("1,2,\u00e9\u20ac");
    struct Case {
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), text},
        {utf16le(text), text},
        {QByteArray("\xFE\xFF\x00\x31\x00,\x00\x32\x00,\x00\xE9\x20\xAC", 14), text},
        {QByteArray("1,2,\xE9"), QStringLiteral("1,2,\u00e9")}, // no mark: Latin-1
        {QByteArray(), QString()},
    };
    // The cases are UTF-8, UTF-16LE and big-endian UTF-16, each behind its mark, then bytes
    // without a mark and empty bytes.
    for (const Case& c : cases)
        EXPECT_EQ(decodeLogFileText(c.bytes), c.expected) << c.bytes.toHex().constData();
}

TEST(LogFileDecoding, LineEnds) {
    struct Case {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\nb\nc\rd\r\n", {"a", "b\nc\rd"}}, // a CR LF file: lone ends are text
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
    };
    // A text with any CR LF is split only at CR LF, and its lone CR and LF stay as text. Without
    // CR LF, either LF or CR ends a line. A final line end adds no empty line, but an empty line
    // between two others is kept.
    for (const Case& c : cases)
        EXPECT_EQ(splitLogFileLines(c.text), c.lines) << c.text.toStdString();
}

TEST(LogFileParsing, FieldsSizesAndWidths) {
    // One file holds a size line below 1, a blank line, a cell whose text has commas, a width for
    // a column beyond the size, an escaped cell and a cell with empty text.
    const QString text = str({"0,-4\r\n", "cw 2,90\r\n", "\r\n", "3,7,a,b,,c\r\n", "cw 12,5\r\n", "1,2,x", k9,
                              k8, "y\r\n", "4,5,\r\n"});
    const LogFileContent content = parseLogFile(utf16le(text), QStringLiteral("f.log"));
    ASSERT_TRUE(content.size.has_value());
    EXPECT_EQ(*content.size, (LogFileContent::Size{1, 1})); // counts below 1 count as 1
    using W = LogFileContent::Width;
    using C = LogFileContent::Cell;
    // Blank lines give no entry, and entries keep the file's order with widths and cells mixed. A
    // width outside the counts is still parsed, and the escaped cell reads back up to its line
    // break.
    const std::vector<LogFileContent::Entry> expected{W{2, 90}, C{3, 7, "a,b,,c"}, W{12, 5}, C{1, 2, "x"},
                                                      C{4, 5, ""}};
    EXPECT_EQ(content.entries, expected);
}

TEST(LogFileParsing, EmptyFirstLineKeepsTheSize) {
    // An empty first line gives a file without counts, yet the lines after it are still read.
    const LogFileContent content = parseLogFile(utf16le("\r\n2,3,z\r\n"), QStringLiteral("f.log"));
    EXPECT_FALSE(content.size.has_value());
    ASSERT_EQ(content.entries.size(), 1u);
    // Empty bytes give no entries and no error.
    EXPECT_TRUE(parseLogFile({}, QStringLiteral("f.log")).entries.empty());
}

TEST(LogFileParsing, BrokenFilesAreRefusedNamingTheLine) {
    struct Case {
        const char* text;
        const char* problem;
    } cases[] = {
        {"x,5000", "line 1: 'x' is not a valid integer value"},
        {"11", "line 1: expected \"columns,rows\""},
        {"11,5000,1", "line 1: '5000,1' is not a valid integer value"},
        {"1001,10", "line 1: 1001 columns are too many (at most 1000)"},
        {"11,1000001", "line 1: 1000001 rows are too many (at most 1000000)"},
        {"1000,999999", "line 1: a table of 1000 x 999999 cells is too large (at most 16000000 cells)"},
        {"11,5000\r\ncw 1,abc", "line 2: 'abc' is not a valid integer value"},
        {"11,5000\r\ncw 1,-5", "line 2: column width -5 is outside 0 to 32767"},
        {"11,5000\r\ncw 1", "line 2: expected \"cw column,width\""},
        {"11,5000\r\ncw1,5", "line 2: '' is not a valid integer value"},
        {"11,5000\r\n3,1.5,a", "line 2: '1.5' is not a valid integer value"},
        {"11,5000\r\n 3,1,a", "line 2: ' 3' is not a valid integer value"},
        {"11,5000\r\n3,1", "line 2: expected \"column,row,text\""},
        // Cut off: the last line shows it (more of it in LogFileParsing.LastLineWithoutItsLineEnd).
        {"11,5000\r\n2,1,56,78\r\n2,2,", "line 3: the file ends inside this line: it was cut off"},
        {"11,5000", "line 1: the file ends inside this line: it was cut off"},
    };
    // Each text must throw, with the fixed prefix and file name followed by the line and its
    // problem. The limits shown are 1000 columns, 1000000 rows, 16000000 cells and widths from 0
    // to 32767. Numbers take no spaces or fractions, and a width line without the space after cw
    // is refused.
    for (const Case& c : cases) {
        try {
            parseLogFile(utf16le(QString::fromLatin1(c.text)), QStringLiteral("/tmp/x.log"));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const VoraError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Invalid log file \"/tmp/x.log\": ") + QLatin1StringView(c.problem));
        }
    }
}

// A file whose last line lacks its line end is taken when that line is whole; what shows a cut
// is refused: the counts line not yet ended, a cell line stopping before its text, half a line
// end, half a UTF-16 character.
TEST(LogFileParsing, LastLineWithoutItsLineEnd) {
    using W = LogFileContent::Width;
    using C = LogFileContent::Cell;
    // The UTF-8 mark for the one case whose bytes are UTF-8.
    const QByteArray bom("\xEF\xBB\xBF");
    // A last line without its end is taken when it is a whole width or cell line, even if its text
    // ends in a comma. A bare counts line, a cell line stopping right after the row's comma, a
    // lone final CR or an odd byte count is refused as cut off.
    struct Case {
        const char* label;
        QByteArray bytes;
        std::vector<LogFileContent::Entry> entries; // when taken
        const char* problem = nullptr;              // when refused
    } cases[] = {
        {"cell", utf16le("11,5000\r\n2,1,56,78\r\n2,2,56,"), {C{2, 1, "56,78"}, C{2, 2, "56,"}}},
        {"escaped cell", utf16le(str({"11,5000\r\n0,3,x", k9, k8, "y"})), {C{0, 3, "x"}}},
        {"width", utf16le("11,5000\r\ncw 0,112\r\ncw 1,80"), {W{0, 112}, W{1, 80}}},
        {"after an empty counts line", utf16le("\r\n4,5,z"), {C{4, 5, "z"}}},
        {"outside the counts", utf16le("11,20\r\n11,25,far"), {C{11, 25, "far"}}},
        {"LF file", QByteArray("11,20\n3,4,lf"), {C{3, 4, "lf"}}},
        {"UTF-8 file", bom + QByteArray("11,20\r\n1,1,\xE2\x82\xAC"), {C{1, 1, "\u20ac"}}},
        {"counts line alone",
         utf16le("11,5000"),
         {},
         "line 1: the file ends inside this line: it was cut off"},
        {"cut after the row",
         utf16le("11,20\r\n2,3,a\r\n2,4,"),
         {},
         "line 3: the file ends inside this line: it was cut off"},
        {"cut inside the row", utf16le("11,20\r\n2,3,a\r\n2,4"), {}, "line 3: expected \"column,row,text\""},
        {"cut inside a width", utf16le("11,20\r\ncw 3,"), {}, "line 2: '' is not a valid integer value"},
        {"cut inside the line end",
         utf16le("11,20\r\n2,3,a\r"),
         {},
         "line 2: the file ends inside the line end of this line: it was cut off"},
        {"cut inside a character",
         utf16le("11,20\r\n2,3,a").chopped(1),
         {},
         "line 2: the file ends inside a character (odd byte count): it was cut off"},
    };
    // A case with a problem must throw exactly that message; a case without one must parse to
    // exactly its entries.
    for (const Case& c : cases) {
        try {
            const LogFileContent content = parseLogFile(c.bytes, QStringLiteral("f.log"));
            EXPECT_EQ(c.problem, nullptr) << c.label << ": taken";
            EXPECT_EQ(content.entries, c.entries) << c.label;
        } catch (const VoraError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Invalid log file \"f.log\": ") + QLatin1StringView(c.problem))
                << c.label;
        }
    }
}

// The file sets 10 rows, and its entries are checked against that new size rather than against the
// 5000 rows the table had.
TEST(LogFileApplying, BoundsAreThoseOfTheTableAtThatMoment) {
    vora::test::TestEnv env;
    LogTableModel cells;
    LogGrid grid(cells);
    grid.setCell(5, 3, QStringLiteral("kept"));
    LogGridTable table(grid);
    const LogFileContent content =
        parseLogFile(utf16le("11,10\r\ncw 3,60\r\ncw 11,60\r\n2,9,last\r\n2,10,beyond\r\n11,1,beyond\r\n"),
                     QStringLiteral("f.log"));
    // After the resize, row 10 and column 11 lie outside, so those cells and the width for column
    // 11 are dropped.
    applyLogFile(content, table);
    EXPECT_EQ(grid.gridRowCount(), 10);
    EXPECT_EQ(grid.gridColumnWidth(3), 60);
    // Column 10, the last one, keeps the default width because no width line names it.
    EXPECT_EQ(grid.gridColumnWidth(10), LogGrid::kDefaultColumnWidth);
    EXPECT_EQ(grid.cell(2, 9), QStringLiteral("last"));
    // Cells the file does not name keep their values, and the headers stay.
    EXPECT_EQ(grid.cell(5, 3), QStringLiteral("kept"));
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("Date"));
}

TEST(LogFileApplying, PumpRunsBetweenLinesAndCanStopTheLoad) {
    vora::test::TestEnv env;
    LogTableModel cells;
    LogGrid grid(cells);
    LogGridTable table(grid);
    QString text = QStringLiteral("11,5000\r\n");
    // 4500 cell lines follow the counts line, one for each row of column 2.
    for (int r = 1; r <= 4500; ++r)
        text += QStringLiteral("2,%1,v%1\r\n").arg(r);
    const LogFileContent content = parseLogFile(utf16le(text), QStringLiteral("f.log"));

    int pumps = 0;
    // A recording tick during the load writes like at any other time.
    applyLogFile(content, table, [&] {
        ++pumps;
        grid.setCell(3, 1, QStringLiteral("tick"));
        return true;
    });
    // The pump runs once per kLogFileLinesPerPump entries, so it runs 4500 divided by that number,
    // rounded down.
    EXPECT_EQ(pumps, 4500 / kLogFileLinesPerPump);
    EXPECT_EQ(grid.cell(2, 4500), QStringLiteral("v4500"));
    EXPECT_EQ(grid.cell(3, 1), QStringLiteral("tick"));

    LogTableModel secondCells;
    LogGrid second(secondCells);
    LogGridTable secondTable(second);
    // A pump returning false stops the load after the first batch: that batch's last row is
    // applied, and the next row is not.
    applyLogFile(content, secondTable, [] { return false; });
    EXPECT_EQ(second.cell(2, kLogFileLinesPerPump), QStringLiteral("v%1").arg(kLogFileLinesPerPump));
    EXPECT_TRUE(second.cell(2, kLogFileLinesPerPump + 1).isEmpty());
}

TEST(LogFileSaving, FailedSaveNamesTheFileAndCreatesNothing) {
    vora::test::TestEnv env;
    QTemporaryDir dir;
    LogTableModel cells;
    LogGrid grid(cells);
    const LogGridTable table(grid);
    // A path inside a folder that does not exist.
    const QString path = dir.filePath(QStringLiteral("missing/x.log"));
    try {
        saveLogFile(table, path);
        FAIL() << "saved into a missing folder";
    } catch (const VoraError& e) {
        // The message starts with the file name; the rest holds the system's reason.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)))
            << e.message().toStdString();
    }
    // The failed save leaves nothing at the path.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(LogFileSaving, ReplacesAnExistingFileWhole) {
    vora::test::TestEnv env;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.log"));
    // An old file of 200000 bytes, longer than the new content, shows whether the file is cut to
    // the new length.
    ASSERT_TRUE(vora::test::writeAll(path, QByteArray(200000, 'z')));
    LogTableModel cells;
    LogGrid grid(cells);
    saveLogFile(LogGridTable(grid), path);
    // The file holds exactly the new bytes, and the folder gains no other file.
    EXPECT_EQ(vora::test::readAll(path), utf16le(freshTableText()));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.log")});
}

// A save that fails after several chunks went out (the folder has room for 64 KiB) raises the
// cause with the file's name, keeps the file saved before byte for byte and leaves nothing else.
TEST(LogFileSaving, AWriteFailingMidwayNamesTheCauseAndKeepsTheOldFile) {
    vora::test::TestEnv env;
    QTemporaryDir dir;
    vora::test::FullFolder full(dir.filePath(QStringLiteral("full")));
    // ready() reports whether the small folder could be set up; without it the test cannot run.
    ASSERT_TRUE(full.ready());
    const QString path = full.filePath(QStringLiteral("x.log"));
    LogTableModel cells;
    LogGrid grid(cells);
    // A small save fits and becomes the file that must survive.
    saveLogFile(LogGridTable(grid), path);
    const QByteArray before = vora::test::readAll(path);
    ASSERT_FALSE(before.isEmpty());

    // 20000 rows of text in every column make the encoded file far larger than the folder holds.
    grid.resizeGrid(kLogTableColumns, 20000);
    for (int r = 1; r < 20000; ++r)
        for (int c = 0; c < kLogTableColumns; ++c)
            grid.setCell(c, r, QStringLiteral("%1,%2").arg(r).arg(c));
    try {
        saveLogFile(LogGridTable(grid), path);
        FAIL() << "saved more than the folder holds";
    } catch (const VoraError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot write file \"%1\". ").arg(path)))
            << e.message().toStdString();
        // Either the disk-full text or the file-size text is accepted as the cause.
        EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device")) ||
                    e.message().contains(QStringLiteral("File too large")))
            << e.message().toStdString();
    }
    // The earlier file is unchanged, and no partial file is left beside it.
    EXPECT_EQ(vora::test::readAll(path), before);
    EXPECT_EQ(full.files(), QStringList{QStringLiteral("x.log")});
}

} // namespace
