// Every exported file is read back by an independent reader (xlrd, openpyxl, Python's csv module)
// and compared cell by cell with the table.
#include "RecordingRig.h"
#include "recording/CsvWriter.h"
#include "recording/XlsWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// Prints every sheet as "#name" then one line per row, cells split by \x1f, each cell typed:
// E: empty, T:text, N:number, D:yyyy-mm-dd, H:hh:mm:ss. Header cells of .xlsx are marked bold (B).
const char* kReader = R"(
import sys, csv, datetime
path, kind = sys.argv[1], sys.argv[2]
out = sys.stdout
def esc(t): return t.replace('\r', '\\r').replace('\n', '\\n')
def cell(v, bold=lambda: False):
    if v is None or v == '': return 'E:'
    if isinstance(v, datetime.datetime):
        if v.year < 1901: return 'H:' + v.strftime('%H:%M:%S')
        return 'D:' + v.strftime('%Y-%m-%d')
    if isinstance(v, datetime.date): return 'D:' + v.strftime('%Y-%m-%d')
    if isinstance(v, datetime.time): return 'H:' + v.strftime('%H:%M:%S')
    if isinstance(v, (int, float)) and not isinstance(v, bool): return 'N:' + repr(float(v))
    return ('B' if bold() else 'T') + ':' + esc(str(v))
if kind == 'xls':
    import xlrd
    book = xlrd.open_workbook(path, logfile=sys.stderr)
    for s in book.sheets():
        out.write('#' + s.name + '\n')
        for r in range(s.nrows):
            out.write('\x1f'.join('E:' if s.cell_type(r, c) == 0 else 'T:' + esc(s.cell_value(r, c)) for c in range(s.ncols)) + '\n')
elif kind == 'xlsx':
    import openpyxl
    # Big files are read in openpyxl's streaming mode, which does not report frozen panes.
    fast = len(sys.argv) > 3
    book = openpyxl.load_workbook(path, read_only=fast)
    for s in book.worksheets:
        out.write('#' + s.title + '|' + ('?' if fast else str(s.freeze_panes)) + '\n')
        for i, row in enumerate(s.iter_rows()):
            out.write('\x1f'.join(cell(c.value, lambda: i == 0 and bool(c.font.b)) for c in row) + '\n')
else:
    raw = open(path, 'rb').read()
    assert raw.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
    text = raw[3:].decode('utf-8')
    assert text.endswith('\r\n'), 'no CR LF at the end'
    out.write('#csv\n')
    import io
    for rec in csv.reader(io.StringIO(text, newline=''), delimiter=';'):
        out.write('\x1f'.join('E:' if f == '' else 'T:' + esc(f) for f in rec) + '\n')
)";

// One sheet as the reader prints it. header is the text after '#': the sheet name, with '|' and
// its frozen pane for .xlsx, or csv. rows hold each line's typed cells, such as T:abc or E:.
struct Sheet {
    QString header;
    std::vector<QStringList> rows;
};

// Runs kReader under python3 on file and splits its output into sheets. Lines before the first '#'
// line are ignored, and empty lines are skipped. A timeout or non-zero exit fails the test, but
// whatever was printed is still parsed.
std::vector<Sheet> readBack(const QString& file, const char* kind, bool streaming = false) {
    QProcess p;
    QStringList args{QStringLiteral("-c"), QString::fromUtf8(kReader), file, QString::fromLatin1(kind)};
    // The reader switches .xlsx to streaming mode whenever there are more than two script
    // arguments, so only the presence of this one matters.
    if (streaming)
        args << QStringLiteral("streaming");
    p.start(QStringLiteral("/usr/bin/python3"), args);
    EXPECT_TRUE(p.waitForFinished(180000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    std::vector<Sheet> sheets;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u'#'))
            sheets.push_back({line.mid(1), {}});
        else if (!sheets.empty())
            sheets.back().rows.push_back(line.split(QChar(0x1f)));
    }
    return sheets;
}

// A recording as the table holds it: dates, times, values with a decimal comma, a few odd texts.
void fill(LogGrid& grid, int rows) {
    grid.resizeGrid(11, rows);
    for (int r = 1; r < rows; ++r) {
        grid.setCell(0, r, QStringLiteral("%1.03.2026").arg(1 + r % 28, 2, 10, QChar(u'0')));
        grid.setCell(1, r,
                     QStringLiteral("%1:%2:%3")
                         .arg(r / 3600 % 24, 2, 10, QChar(u'0'))
                         .arg(r / 60 % 60, 2, 10, QChar(u'0'))
                         .arg(r % 60, 2, 10, QChar(u'0')));
        for (int c = 2; c < 11; ++c)
            if ((r + c) % 5 != 0)
                grid.setCell(c, r, QStringLiteral("%1,%2").arg((r * c) % 230 - 20).arg(r % 10));
    }
    // Four awkward texts: the CSV separator with quotes, a CR LF inside a cell, a leading '=', and
    // a non-ASCII sign. They land on rows 1 to 4 and replace whatever was put there above.
    grid.setCell(4, 1, QStringLiteral("a;b \"q\""));
    grid.setCell(5, 2, QStringLiteral("two\r\nlines"));
    grid.setCell(6, 3, QStringLiteral("=1+1"));
    grid.setCell(7, 4, QStringLiteral("\u20ac 5"));
}

// What a typed reader shows for a cell of `grid`; `typed` when dates, times and numbers are such.
QString expectedCell(const LogGrid& grid, int c, int r, bool typed, bool csv) {
    QString text = grid.cell(c, r);
    // Only the .csv keeps the CR of a line break. For the workbooks the expectation drops it, then
    // escapes CR and LF the same way the reader's esc() does.
    if (!csv)
        text.remove(u'\r');
    text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    if (text.isEmpty())
        return QStringLiteral("E:");
    // The rules run in this order. So typed header cells count as bold text before any date or
    // number rule, and the .csv's ISO dates stay plain text because its reader types nothing.
    if (typed && r == 0)
        return QStringLiteral("B:") + text;
    if (typed && c == 0)
        return QStringLiteral("D:2026-03-") + text.left(2);
    if (csv && c == 0 && r > 0) // the .csv writes dates as yyyy-mm-dd whatever the regional format
        return QStringLiteral("T:2026-03-") + text.left(2);
    if (typed && c == 1)
        return QStringLiteral("H:") + text;
    bool isNumber = false;
    // A decimal comma becomes a point before parsing, so 172,1 reads as 172.1. The 17 digits
    // written here are compared by value later, so their formatting does not decide a match.
    const double number = QString(text).replace(u',', u'.').toDouble(&isNumber);
    if (typed && isNumber)
        return QStringLiteral("N:") + QString::number(number, 'g', 17);
    return QStringLiteral("T:") + text;
}

// Compares every cell of the table with the sheets read back; numbers by value.
void expectSheetsMatch(const std::vector<Sheet>& sheets, const LogGrid& grid, int rowsPerSheet, bool typed,
                       bool csv) {
    // At most five mismatching cells are reported in all, so a broken export yields a short
    // failure list rather than one failure per cell.
    int mismatches = 0;
    for (size_t k = 0; k < sheets.size(); ++k) {
        const Sheet& sheet = sheets[k];
        for (size_t i = 0; i < sheet.rows.size() && mismatches < 5; ++i) {
            // Row 0 of every sheet is the table's header, and the data rows continue from the
            // previous sheet. With rowsPerSheet 100, sheet 1 row 1 is table row 100. Callers with
            // a single sheet pass the row count plus one, so k is 0 and r equals i.
            const int r = i == 0 ? 0 : static_cast<int>(k) * (rowsPerSheet - 1) + static_cast<int>(i);
            for (int c = 0; c < 11 && mismatches < 5; ++c) {
                // A reader may print fewer than 11 cells for a row; missing cells count as empty.
                const QString got = c < sheet.rows[i].size() ? sheet.rows[i][c] : QStringLiteral("E:");
                QString want = expectedCell(grid, c, r, typed, csv);
                bool same = got == want;
                if (!same && got.startsWith(QLatin1StringView("N:")) &&
                    want.startsWith(QLatin1StringView("N:")))
                    same = qFuzzyCompare(got.mid(2).toDouble(), want.mid(2).toDouble());
                if (!same) {
                    ++mismatches;
                    ADD_FAILURE() << "sheet " << k << " row " << i << " col " << c << ": got '"
                                  << got.toStdString() << "', want '" << want.toStdString() << "'";
                }
            }
        }
    }
    // Only data rows are counted: one header row per sheet is subtracted.
    int rowsRead = 0;
    for (const Sheet& s : sheets)
        rowsRead += static_cast<int>(s.rows.size()) - 1;
    // Trailing empty rows may be left out by a reader; the last row holding text must be there.
    EXPECT_GE(rowsRead + 1, grid.gridRowCount() - 1);
}

class ExportReadBackTest : public ::testing::TestWithParam<int> {
protected:
    // Queues file as the answer to the save dialog, runs the export, and checks what the dialog
    // offered. typeIndex 0 is the .xls of the main filter. 1 and 2 pick an entry of moreTypes,
    // whose second element must be the suffix of name.
    QString exportAs(const char* name, int typeIndex) {
        const QString file = dir.filePath(QLatin1StringView(name));
        env.ui.saveFileAnswers.push_back(file);
        rig.commands->ExportClick();
        EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
        const FileDialogOptions& offered = env.ui.fileDialogOptions.back();
        EXPECT_EQ(offered.filter, QStringLiteral("Excel files(.xls), every cell as text (*.xls)"));
        EXPECT_EQ(offered.moreTypes.size(), 2u);
        if (typeIndex > 0) {
            EXPECT_TRUE(QString::fromLatin1(name).endsWith(offered.moreTypes[typeIndex - 1].second));
        }
        return file;
    }

    // Constructed in this order: env, then the temporary folder, then rig. They are destroyed in
    // reverse.
    vora::test::TestEnv env;
    QTemporaryDir dir;
    vora::test::RecordingRig rig;
};

TEST_P(ExportReadBackTest, XlsHoldsEveryCellOnAsManySheetsAsNeeded) {
    const int rows = GetParam();
    fill(rig.grid(), rows);
    const QString file = exportAs("out.xls", 0);
    const auto sheets = readBack(file, "xls");
    // The expected count comes from the writer's own xlsSheetCount, so the file is checked against
    // that function, not a fixed number.
    const int expectedSheets = xlsSheetCount(rows);
    ASSERT_EQ(static_cast<int>(sheets.size()), expectedSheets);
    // A split table puts a number in the next sheet's name and gives a single information message
    // naming the sheet count.
    if (expectedSheets > 1) {
        EXPECT_EQ(sheets[1].header, QStringLiteral("Log (2)"));
        EXPECT_EQ(env.ui.texts(Kind::Information).size(), 1);
        EXPECT_TRUE(env.ui.texts(Kind::Information)
                        .value(0)
                        .contains(QStringLiteral("%1 worksheets").arg(expectedSheets)));
    } else {
        EXPECT_TRUE(env.ui.texts(Kind::Information).isEmpty());
    }
    // Every .xls cell reads back as text, so typed is false. kXlsMaxRows sets where each sheet's
    // rows start in the table.
    expectSheetsMatch(sheets, rig.grid(), kXlsMaxRows, false, false);
    // A completed export leaves no samples counted as unsaved.
    EXPECT_FALSE(rig.commands->hasUnsavedSamples());
}

TEST_P(ExportReadBackTest, XlsxHoldsDatesTimesAndNumbersAsSuch) {
    fill(rig.grid(), GetParam());
    const QString file = exportAs("out.xlsx", 1);
    // Above 10000 rows the reader uses streaming mode, which cannot report the frozen pane, so the
    // header then shows '?'.
    const bool big = GetParam() > 10000;
    const auto sheets = readBack(file, "xlsx", big);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].header,
              big ? QStringLiteral("Log|?") : QStringLiteral("Log|A2")); // header row frozen
    // Passing GetParam() + 1 keeps every row on sheet 0.
    expectSheetsMatch(sheets, rig.grid(), GetParam() + 1, true, false);
}

TEST_P(ExportReadBackTest, CsvIsRfc4180WithTheRegionalSeparator) {
    fill(rig.grid(), GetParam());
    const QString file = exportAs("out.csv", 2);
    // The reader also fails unless the file starts with a UTF-8 byte-order mark and ends in CR LF.
    const auto sheets = readBack(file, "csv");
    ASSERT_EQ(sheets.size(), 1u);
    expectSheetsMatch(sheets, rig.grid(), GetParam() + 1, false, true);
}

// The name generator turns each row count into a test name such as Rows70000.
INSTANTIATE_TEST_SUITE_P(Tables, ExportReadBackTest, ::testing::Values(5000, 70000),
                         [](const auto& info) { return "Rows" + std::to_string(info.param); });

TEST(CsvFields, QuotingAndSeparator) {
    // The default RegionalFormat yields ';' and one with a decimal point yields ','. In both cases
    // the separator differs from the decimal mark.
    RegionalFormat comma;
    RegionalFormat point;
    point.decimalSeparator = u'.';
    EXPECT_EQ(csvSeparator(comma), u';');
    EXPECT_EQ(csvSeparator(point), u',');
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"12,5", "12,5"}, {"a;b", "\"a;b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"x\r\ny", "\"x\r\ny\""}};
    for (const Case& c : cases)
        EXPECT_EQ(csvField(QString::fromLatin1(c.text), u';'), QString::fromLatin1(c.field)) << c.text;
}

} // namespace
