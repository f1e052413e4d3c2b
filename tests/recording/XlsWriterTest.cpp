/*
 * Checks the .xls export by writing files through the rig's export command or the writer functions
 * and reading them back with the xlrd library in a system Python process. runPython hands over a
 * script and its arguments and collects the exit code and both outputs; expectSheetMatches
 * compares every table cell with xlrd's reading and expects each non-empty cell as text. Further
 * tests check the EXTSST index across split records, how many sheets a long table needs and their
 * names, and the compound file container on its own. Python and xlrd must be installed for these
 * tests to pass.
 */
#include "recording/XlsWriter.h"
#include "RecordingRig.h"
#include "platform/VoraError.h"
#include "recording/LogGridTable.h"
#include "recording/XlsCompoundFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vora;
using Kind = ScriptedInteraction::Kind;

namespace {

// exitCode stays -1 when the process times out or does not exit normally, so callers asserting 0
// fail in either case.
struct PythonRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a script under the system Python with the given arguments.
PythonRun runPython(const char* script, const QStringList& args) {
    QProcess p;
    // With -c, Python sets sys.argv[0] to '-c', so the first extra argument is sys.argv[1], which
    // the scripts read as the file path.
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    PythonRun run;
    // Waits up to 120 seconds; on timeout out and err stay empty.
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// Every cell of the first sheet as [type, value]; xlrd's warnings go to stderr.
const char* kReadSheet = R"(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], logfile=sys.stderr)
sheet = book.sheet_by_index(0)
sys.stdout.write(json.dumps({
    "sheets": book.nsheets, "name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols,
    "cells": [[[sheet.cell_type(r, c), sheet.cell_value(r, c)] for c in range(sheet.ncols)]
              for r in range(sheet.nrows)]}))
)";

// Compares every cell of the table (carriage returns removed) with what xlrd read.
void expectSheetMatches(const QString& file, const LogGrid& grid) {
    const PythonRun run = runPython(kReadSheet, {file});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Any stderr output fails the check, since the script sends xlrd's warnings there.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    const QJsonObject sheet = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(sheet[QStringLiteral("sheets")].toInt(), 1);
    const int nrows = sheet[QStringLiteral("nrows")].toInt();
    const int ncols = sheet[QStringLiteral("ncols")].toInt();
    // xlrd counts rows and columns only up to the last stored cell, so its sizes may be smaller;
    // cells past them are read below as empty.
    EXPECT_LE(nrows, grid.gridRowCount());
    EXPECT_LE(ncols, grid.gridColumnCount());
    const QJsonArray cells = sheet[QStringLiteral("cells")].toArray();
    // Reporting stops after five mismatching cells to keep the failure output short.
    int mismatches = 0;
    for (int r = 0; r < grid.gridRowCount() && mismatches < 5; ++r) {
        for (int c = 0; c < grid.gridColumnCount() && mismatches < 5; ++c) {
            QString expected = grid.cell(c, r);
            // Carriage returns are not expected back: "two\r\nlines" should read as "two\nlines".
            expected.remove(u'\r');
            int type = 0;
            QString value;
            if (r < nrows && c < ncols) {
                const QJsonArray cell = cells[r].toArray()[c].toArray();
                type = cell[0].toInt();
                value = cell[1].toString();
            }
            // In xlrd, type 0 is empty and 1 is text, so a date or number that came back typed as
            // a date or number counts as a mismatch.
            const int expectedType = expected.isEmpty() ? 0 : 1; // empty, text
            if (type != expectedType || value != expected) {
                ++mismatches;
                ADD_FAILURE() << "cell " << c << "," << r << ": type " << type << " '" << value.toStdString()
                              << "', expected '" << expected.toStdString() << "'";
            }
        }
    }
}

// Text of random length from a mix of ASCII, Latin-1 and other characters of the basic plane.
QString randomText(QRandomGenerator& rng, int maxLength) {
    static const char16_t wide[] = {u'\u20ac', u'\u4e2d', u'\u00e9', u'\u0416', u'\uffe5'};
    // Length runs from 0 to maxLength inclusive.
    const int length = rng.bounded(maxLength + 1);
    const bool latin = rng.bounded(2) == 0;
    QString s;
    for (int i = 0; i < length; ++i) {
        // Half the strings use only code points 0x20 to 0xFF; in the others about one character in
        // three comes from wide, so those strings also hold characters above U+00FF.
        if (latin || rng.bounded(3) != 0)
            s += QChar(static_cast<char16_t>(rng.bounded(0x20, 0x100)));
        else
            s += QChar(wide[rng.bounded(5)]);
    }
    return s;
}

class XlsExportTest : public ::testing::Test {
protected:
    vora::test::TestEnv env;
    // Holds the exported files and is removed along with the fixture.
    QTemporaryDir dir;
};

TEST_F(XlsExportTest, FullLogTableReadsBackCellByCell) {
    vora::test::RecordingRig rig;
    LogGrid& grid = rig.grid();
    grid.setCell(3, 0, QStringLiteral("Battery \u20ac"));
    // Row r gets a time built from its number and one reading in column 2 + r % 9: row 61 reads
    // 12:01:01 and puts 61,1 in column 9.
    for (int r = 1; r < grid.gridRowCount(); ++r) {
        grid.setCell(0, r, QStringLiteral("14.03.2026"));
        grid.setCell(
            1, r,
            QStringLiteral("12:%1:%2").arg(r / 60 % 60, 2, 10, QChar(u'0')).arg(r % 60, 2, 10, QChar(u'0')));
        grid.setCell(2 + r % 9, r, QStringLiteral("%1,%2").arg(r % 97).arg(r % 10));
    }
    grid.setCell(5, 7, QStringLiteral("two\r\nlines"));
    // A text starting with = must still read back as plain text, not as a formula.
    grid.setCell(6, 8, QStringLiteral("=1+1"));
    grid.setCell(10, 4999, QStringLiteral("last"));

    const QString file = dir.filePath(QStringLiteral("export.xls"));
    // The scripted save dialog answers with this path.
    env.ui.saveFileAnswers.push_back(file);
    rig.commands->ExportClick();
    // On failure, prints every text the scripted interface showed.
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty()) << env.ui.allTexts().join('|').toStdString();
    EXPECT_EQ(env.ui.fileDialogOptions.back().filter,
              QStringLiteral("Excel files(.xls), every cell as text (*.xls)"));
    expectSheetMatches(file, grid);
}

TEST_F(XlsExportTest, FreshTableAndSharedStringsAcrossContinueRecords) {
    vora::test::RecordingRig rig;
    // The table exactly as the rig builds it, before any cell is set, is exported and checked
    // first.
    const QString fresh = dir.filePath(QStringLiteral("fresh.xls"));
    env.ui.saveFileAnswers.push_back(fresh);
    rig.commands->ExportClick();
    expectSheetMatches(fresh, rig.grid());

    // Strings long and short, narrow and wide, so that records split inside strings.
    QRandomGenerator rng(20240314);
    LogGrid& grid = rig.grid();
    grid.resizeGrid(4, 600);
    for (int r = 0; r < 600; ++r)
        for (int c = 0; c < 4; ++c)
            grid.setCell(c, r, randomText(rng, r % 50 == 0 ? 12000 : 300));
    // The export must succeed without an error report, and the later comparison expects this text
    // cut to kXlsMaxTextLength characters.
    grid.setCell(0, 1, QString(40000, u'x')); // longer than a cell holds
    const QString mixed = dir.filePath(QStringLiteral("mixed.xls"));
    env.ui.saveFileAnswers.push_back(mixed);
    rig.commands->ExportClick();
    EXPECT_TRUE(env.ui.texts(Kind::ErrorReport).isEmpty());
    grid.setCell(0, 1, QString(kXlsMaxTextLength, u'x'));
    expectSheetMatches(mixed, grid);

    // The EXTSST index points at the start of every bucket's first string.
    const char* checkIndex = R"(
import sys, struct, xlrd, xlrd.compdoc
book = xlrd.open_workbook(sys.argv[1], logfile=sys.stderr, on_demand=True)
strings = book._sharedstrings
data = xlrd.compdoc.CompDoc(open(sys.argv[1], 'rb').read(), logfile=sys.stderr).get_named_stream('Workbook')
pos, body = 0, None
while pos < len(data):
    kind, length = struct.unpack('<HH', data[pos:pos + 4])
    if kind == 0x00FF:
        body = data[pos + 4:pos + 4 + length]
        break
    pos += 4 + length
per_bucket = struct.unpack('<H', body[:2])[0]
buckets = (len(body) - 2) // 8
good = 0
for k in range(buckets):
    at, in_record, _ = struct.unpack('<IHH', body[2 + 8 * k:10 + 8 * k])
    length, = struct.unpack('<H', data[at:at + 2])
    kind, = struct.unpack('<H', data[at - in_record:at - in_record + 2])
    good += length == len(strings[k * per_bucket]) and kind in (0x00FC, 0x003C)
sys.stdout.write('%d %d %d' % (buckets, (len(strings) + per_bucket - 1) // per_bucket, good))
)";
    // The script walks the Workbook stream's records to the EXTSST record and, for each index
    // entry, checks that the string length at its offset matches xlrd's first string of that
    // bucket and that the offset minus its in-record position lands on an SST or CONTINUE record
    // header. It prints the bucket count, the count the string total calls for, and how many
    // entries passed.
    const PythonRun run = runPython(checkIndex, {mixed});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QStringList counts = QString::fromLatin1(run.out).split(u' ');
    ASSERT_EQ(counts.size(), 3);
    // Several buckets prove the index has several entries, and all three counts being equal means
    // each bucket has one correct entry; with, say, 8 strings a bucket, 1000 strings need (1000 +
    // 7) / 8 = 125 buckets.
    EXPECT_GT(counts[0].toInt(), 1);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(counts[0], counts[2]);
}

TEST_F(XlsExportTest, TableBeyondASheetGoesOnFurtherSheets) {
    struct Case {
        int rows;
        int sheets;
    } cases[] = {{kXlsMaxRows, 1},
                 {kXlsMaxRows + 1, 2},
                 {1 + 2 * (kXlsMaxRows - 1), 2},
                 {2 + 2 * (kXlsMaxRows - 1), 3}};
    // The cases show that the first sheet holds kXlsMaxRows table rows and each further sheet
    // kXlsMaxRows - 1: 1 + 2 * (kXlsMaxRows - 1) is kXlsMaxRows plus kXlsMaxRows - 1, still two
    // sheets, and one row more needs a third.
    for (const Case& c : cases)
        EXPECT_EQ(xlsSheetCount(c.rows), c.sheets) << c.rows;
    // A single sheet is named Sheet1; with several, the first is Log and the sheet at index 2 is
    // Log (3).
    EXPECT_EQ(xlsSheetName(0, 1), QStringLiteral("Sheet1"));
    EXPECT_EQ(xlsSheetName(0, 3), QStringLiteral("Log"));
    EXPECT_EQ(xlsSheetName(2, 3), QStringLiteral("Log (3)"));
}

TEST(XlsCompoundFile, StreamsOfAnySizeReadBack) {
    // Checked by xlrd's own compound file reader; 9 MB needs FAT sectors beyond the header's 109.
    const char* script = R"(
import sys, hashlib, xlrd.compdoc
data = open(sys.argv[1], 'rb').read()
doc = xlrd.compdoc.CompDoc(data, logfile=sys.stderr)
stream = doc.get_named_stream('Workbook')
sys.stdout.write('%d %s' % (len(stream), hashlib.md5(stream).hexdigest()))
)";
    QTemporaryDir dir;
    QRandomGenerator rng(7);
    // 100 falls under the 4096-byte cutoff below which a compound file keeps a stream in the mini
    // stream; 4096 is the smallest size stored in regular sectors.
    for (qsizetype size : {qsizetype(100), qsizetype(4096), qsizetype(70000), qsizetype(9'000'000)}) {
        QByteArray stream(size, '\0');
        // Random bytes from a fixed seed make the content reproducible and checkable by hash.
        for (qsizetype i = 0; i < size; ++i)
            stream[i] = static_cast<char>(rng.bounded(256));
        const QByteArray file = compoundFileBytes(QStringLiteral("Workbook"), stream);
        // After the 512-byte header, the file must consist of whole 512-byte sectors.
        EXPECT_EQ((file.size() - 512) % 512, 0);
        const QString path = dir.filePath(QStringLiteral("c%1.bin").arg(size));
        ASSERT_TRUE(vora::test::writeAll(path, file));
        // The script prints the stream's length and MD5, which are compared below with the
        // expected bytes.
        const PythonRun run = runPython(script, {path});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
        // Short streams come back padded with zeros to 4096 bytes.
        QByteArray expected = stream;
        if (expected.size() < 4096)
            expected.append(QByteArray(4096 - expected.size(), '\0'));
        const QString md5 =
            QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(QString::fromLatin1(run.out), QStringLiteral("%1 %2").arg(expected.size()).arg(md5))
            << size;
    }
}

} // namespace
