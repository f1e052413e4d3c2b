/*
 * Tests reading the program's own log files into per-channel samples and merging them into the
 * history. programLogFile builds bytes through LogGrid, LogGridTable and encodeLogFile, as the
 * program saves a log. rawLogFile writes the UTF-16 cell lines by hand so that malformed lines can
 * be fed in. readLogImport parses with a regional format and a time zone, keeping counts of rows
 * it cannot date and of values it cannot read or hold. HistoryRecorder::importSamples then adds
 * the samples without overwriting seconds already recorded.
 */
#include "HistoryRig.h"

#include "history/HistoryImport.h"
#include "history/HistoryRecorder.h"
#include "platform/VoraError.h"
#include "recording/LogFile.h"
#include "recording/LogGridTable.h"
#include "recording/LogTableModel.h"
#include "recording/ui/LogGrid.h"

#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vora {
namespace {

const QTimeZone kBerlin("Europe/Berlin");

// A log file as the program saves it: rows of date, time and the read-outs' texts.
QByteArray programLogFile(const std::vector<std::array<QString, 11>>& rows) {
    LogTableModel cells;
    LogGrid grid(cells);
    // Columns 0 and 1 hold date and time, and columns 2 to 10 the read-outs; row 0 holds their
    // names. Import channel index is column minus 2, so column 4 ("Battery") is names[2].
    for (int c = 2; c < 11; ++c)
        grid.setCell(c, 0, QStringLiteral("Meter%1").arg(c - 1));
    grid.setCell(4, 0, QStringLiteral("Battery"));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 11; ++c)
            grid.setCell(c, static_cast<int>(r + 1), rows[r][c]);
    LogGridTable table(grid);
    return encodeLogFile(table);
}

TEST(HistoryImportTest, ALogFileOfTheProgramIsReadWithItsRegionalFormatAndUndatableRowsCounted) {
    const RegionalFormat format = RegionalFormat::testProfile(); // dd.MM.yyyy, HH:mm:ss, decimal comma
    // Seven rows have values. Four cannot be dated: another date format, no time, a time skipped
    // at the spring change, and one that occurred twice in autumn. "n/a" is the one unreadable
    // value.
    const QByteArray bytes = programLogFile({
        {"13.07.2026", "14:05:03", "", "12,5", "3,25", "", "", "", "", "", "0,0"},
        {"13.07.2026", "14:05:08", "", "12,7", "", "", "", "", "", "", ""},
        {"2026-07-13", "14:05:13", "", "12,9", "", "", "", "", "", "", ""}, // another date format
        {"13.07.2026", "", "", "13,0", "", "", "", "", "", "", ""},         // no time
        {"29.03.2026", "02:30:00", "", "1,0", "", "", "", "", "", "", ""},  // did not exist in Berlin
        {"25.10.2026", "02:30:00", "", "1,0", "", "", "", "", "", "", ""},  // happened twice
        {"13.07.2026", "14:05:18", "", "n/a", "4,5", "", "", "", "", "", ""},
        {"13.07.2026", "14:05:23", "", "", "", "", "", "", "", "", ""}, // no values: not a sample row
    });
    const LogImport got = readLogImport(bytes, QStringLiteral("day.log"), format, kBerlin);
    EXPECT_EQ(got.rowsWithValues, 7);
    EXPECT_EQ(got.undatedRows, 4);
    EXPECT_EQ(got.unreadableValues, 1);
    EXPECT_EQ(got.names[2], QStringLiteral("Battery"));
    EXPECT_EQ(got.names[8], QStringLiteral("Meter9"));
    const qint64 t0 = QDateTime(QDate(2026, 7, 13), QTime(14, 5, 3), kBerlin).toSecsSinceEpoch();
    // Column 3 keeps only the two dated rows, at `t0` and `t0` + 5. The offset is 7200 because
    // Berlin is on summer time in July.
    ASSERT_EQ(got.samples[1].size(), 2u);
    EXPECT_EQ(got.samples[1][0].second, t0);
    EXPECT_EQ(got.samples[1][0].utcOffset, 7200);
    EXPECT_FLOAT_EQ(got.samples[1][0].value, 12.5f);
    EXPECT_EQ(got.samples[1][1].second, t0 + 5);
    ASSERT_EQ(got.samples[2].size(), 2u);
    EXPECT_FLOAT_EQ(got.samples[2][1].value, 4.5f);
    EXPECT_EQ(got.samples[8].size(), 1u);
    // Two in column 3, two in column 4 ("3,25" and "4,5") and the "0,0" of column 10 give 5.
    EXPECT_EQ(got.sampleCount(), 5);
}

// The log table writes the short regional date, often with a two-digit year: it is this century.
// Numbers the history cannot hold are refused and counted, never stored as samples.
TEST(HistoryImportTest, NonFiniteAndOutOfRangeCellsAreRefusedAndCounted) {
    const QByteArray bytes = programLogFile({
        {"13.07.2026", "14:05:03", "nan", "inf", "-inf", "1e39", "-1e39", "NaN", "1,5", "-3,4e38", "1e-50"},
    });
    const LogImport got =
        readLogImport(bytes, QStringLiteral("odd.log"), RegionalFormat::testProfile(), kBerlin);
    // nan, inf, -inf, ±1e39 and NaN are the six refused. -3.4e38 still fits a float, and 1e-50 is
    // kept as 0.
    EXPECT_EQ(got.outOfRangeValues, 6);
    EXPECT_EQ(got.unreadableValues, 0);
    EXPECT_EQ(got.sampleCount(), 3);
    EXPECT_FLOAT_EQ(got.samples[6][0].value, 1.5f);
    EXPECT_FLOAT_EQ(got.samples[7][0].value, -3.4e38f);
    EXPECT_EQ(got.samples[8][0].value, 0.0f);
}

TEST(HistoryImportTest, TwoDigitYearsAreOfThisCentury) {
    RegionalFormat format = RegionalFormat::testProfile();
    format.shortDateFormat = QStringLiteral("dd.MM.yy");
    const QByteArray bytes = programLogFile({
        {"01.03.26", "09:00:00", "", "1,5", "", "", "", "", "", "", ""},
        {"29.02.00", "09:00:00", "", "2,5", "", "", "", "", "", "", ""},
    });
    const LogImport got = readLogImport(bytes, QStringLiteral("short.log"), format, kBerlin);
    // "01.03.26" reads as 2026 and "29.02.00" as 2000; as a leap year, 2000 makes 29 February a
    // valid date.
    ASSERT_EQ(got.samples[1].size(), 2u);
    EXPECT_EQ(got.samples[1][0].second,
              QDateTime(QDate(2026, 3, 1), QTime(9, 0), kBerlin).toSecsSinceEpoch());
    EXPECT_EQ(got.samples[1][1].second,
              QDateTime(QDate(2000, 2, 29), QTime(9, 0), kBerlin).toSecsSinceEpoch());
}

TEST(HistoryImportTest, ImportedSamplesJoinTheHistoryWithoutReplacingRecordedOnes) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.sqlite3");
    const qint64 t0 = QDateTime(QDate(2026, 7, 13), QTime(14, 5, 3), kBerlin).toSecsSinceEpoch();
    HistoryRecorder::Options o;
    o.path = path;
    HistoryRecorder rec(o);
    FrameSamples live;
    live[1] = HistorySample{99.0f, 1, QStringLiteral("A"), QStringLiteral("Panel")};
    // A live sample at `t0`, read back below on channel 2; the import must not replace it.
    rec.onFrame(t0 * 1000, 7200, live);
    ASSERT_TRUE(rec.flush());

    const QByteArray bytes = programLogFile({
        {"13.07.2026", "14:05:03", "", "12,5", "", "", "", "", "", "", ""},
        {"13.07.2026", "14:05:08", "", "12,7", "", "", "", "", "", "", ""},
    });
    const LogImport file =
        readLogImport(bytes, QStringLiteral("x.log"), RegionalFormat::testProfile(), kBerlin);
    QSignalSpy imported(&rec, &HistoryRecorder::imported);
    rec.importSamples(2, file.samples[1], ChannelLabel{2, 0, file.names[1], 0, QString()});
    ASSERT_TRUE(rec.flush());
    ASSERT_TRUE(imported.wait(2000));
    // The second argument of the signal is expected to be 1, the one imported second that was
    // still free.
    EXPECT_EQ(imported.at(0).at(1).toInt(), 1);
    HistoryReader r(path);
    const auto got = r.samples(2, t0, t0 + 10);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].value, 99.0f); // the recorded sample stays
    // Only the row at `t0` + 5 was added; the row at `t0` was skipped in favour of the recorded
    // 99.
    EXPECT_FLOAT_EQ(got[1].value, 12.7f);
    // The channel keeps the name it was recorded under.
    const auto labels = r.labels(2, t0, t0 + 10);
    ASSERT_EQ(labels.size(), 1u);
    // A single label spans both seconds, and it keeps the recorded name instead of the file's
    // "Meter2".
    EXPECT_EQ(labels[0].name, QStringLiteral("Panel"));
}

// A log file's bytes as typed: UTF-16LE with its byte-order mark, CR LF line ends.
QByteArray rawLogFile(const QStringList& lines) {
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // FF FE is the UTF-16LE byte-order mark, and each UTF-16 unit is written as its two bytes.
    return QByteArray("\xff\xfe", 2) +
           QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Cell lines naming a column or row outside the table are skipped, as the log table's loader
// skips them; the rest of the file is read.
TEST(HistoryImportTest, CellsOutsideTheTableAreSkipped) {
    // The first line "11,5" declares 11 columns and 5 rows. Each crafted cell then names a
    // negative or very negative index, column 11, or row 5, all outside it.
    for (const QString& crafted :
         {QStringLiteral("-1,1,5"), QStringLiteral("-2147483647,1,5"), QStringLiteral("3,-1,5"),
          QStringLiteral("3,-2147483647,5"), QStringLiteral("11,1,5"), QStringLiteral("3,5,5")}) {
        const QByteArray bytes =
            rawLogFile({QStringLiteral("11,5"), QStringLiteral("0,1,13.07.2026"),
                        QStringLiteral("1,1,14:05:03"), crafted, QStringLiteral("3,1,12,5")});
        const LogImport got =
            readLogImport(bytes, QStringLiteral("crafted.log"), RegionalFormat::testProfile(), kBerlin);
        EXPECT_EQ(got.rowsWithValues, 1) << crafted.toStdString();
        ASSERT_EQ(got.samples[1].size(), 1u) << crafted.toStdString();
        EXPECT_FLOAT_EQ(got.samples[1][0].value, 12.5f);
        EXPECT_EQ(got.sampleCount(), 1) << crafted.toStdString();
    }
}

TEST(HistoryImportTest, ABrokenFileIsRefusedWithItsName) {
    // Two fields with no table structure cannot be parsed, and the reader throws VoraError instead
    // of returning an empty import.
    EXPECT_THROW(readLogImport(QByteArray("x,y\r\n"), QStringLiteral("bad.log"),
                               RegionalFormat::testProfile(), kBerlin),
                 VoraError);
}

} // namespace
} // namespace vora
