#include "HistoryRig.h"

#include "history/HistoryImport.h"
#include "history/HistoryRecorder.h"
#include "platform/VoraError.h"
#include "recording/LogFile.h"
#include "recording/LogGridTable.h"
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
    LogGrid grid;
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
    ASSERT_EQ(got.samples[1].size(), 2u);
    EXPECT_EQ(got.samples[1][0].second, t0);
    EXPECT_EQ(got.samples[1][0].utcOffset, 7200);
    EXPECT_FLOAT_EQ(got.samples[1][0].value, 12.5f);
    EXPECT_EQ(got.samples[1][1].second, t0 + 5);
    ASSERT_EQ(got.samples[2].size(), 2u);
    EXPECT_FLOAT_EQ(got.samples[2][1].value, 4.5f);
    EXPECT_EQ(got.samples[8].size(), 1u);
    EXPECT_EQ(got.sampleCount(), 5);
}

TEST(HistoryImportTest, ImportedSamplesJoinTheHistoryWithoutReplacingRecordedOnes) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/history.sqlite3");
    const qint64 t0 = QDateTime(QDate(2026, 7, 13), QTime(14, 5, 3), kBerlin).toSecsSinceEpoch();
    HistoryRecorder::Options o;
    o.path = path;
    o.commitInterval = std::chrono::milliseconds(10);
    HistoryRecorder rec(o);
    FrameSamples live;
    live[1] = HistorySample{99.0f, 1, QStringLiteral("A"), QStringLiteral("Panel")};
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
    EXPECT_EQ(imported.at(0).at(1).toInt(), 1);
    HistoryReader r(path);
    const auto got = r.samples(2, t0, t0 + 10);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[0].value, 99.0f); // the recorded sample stays
    EXPECT_FLOAT_EQ(got[1].value, 12.7f);
    // The channel keeps the name it was recorded under.
    const auto labels = r.labels(2, t0, t0 + 10);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].name, QStringLiteral("Panel"));
}

TEST(HistoryImportTest, ABrokenFileIsRefusedWithItsName) {
    EXPECT_THROW(readLogImport(QByteArray("x,y\r\n"), QStringLiteral("bad.log"),
                               RegionalFormat::testProfile(), kBerlin),
                 VoraError);
}

} // namespace
} // namespace vora
