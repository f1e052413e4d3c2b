/*
 * Builds a year of history for one time zone in a temporary folder once for the whole fixture,
 * then drives HistoryWindow over it and checks what the chart, the read-out, the level chosen,
 * export and import produce. Views are loaded off the GUI thread, so every step that changes the
 * view waits for viewIsCurrent() before asserting. Responsiveness tests wrap the work in a
 * GuiBlockProbe and bound its longest block, scaled by kSlowdown. Import and export never open
 * real dialogs: TestEnv supplies the scripted file answers and records every message shown. The
 * small-screen check reruns one disabled test of this same binary in a child process with an
 * offscreen screen of a fixed size.
 */
#include "HistoryRig.h"

#include "history/HistoryExport.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"
#include "history/ui/HistoryChart.h"
#include "history/ui/HistoryWindow.h"
#include "recording/LogFile.h"
#include "recording/LogGridTable.h"
#include "recording/LogTableModel.h"
#include "recording/ui/LogGrid.h"
#include "support/GuiBlockProbe.h"
#include "support/Sanitizers.h"
#include "support/TestEnv.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace vora {
namespace {

// Every expected time in these tests is computed in this zone, and the window and chart are built
// with it, so assertions and display agree on wall-clock times.
const QTimeZone kBerlin("Europe/Berlin");
const QDate kDay(2026, 7, 13);

// Turns a Berlin wall-clock time into epoch seconds, so an expected value follows that day's UTC
// offset, for example +02:00 in summer, as the CSV header check shows.
qint64 at(const QDate& d, const QTime& t) {
    return QDateTime(d, t, kBerlin).toSecsSinceEpoch();
}

// Fills only channels 1 and 3 (indices 0 and 2); the other channels stay default, which is why the
// day view expects exactly two plots.
FrameSamples frame(qint64 s, const QString& sunName) {
    FrameSamples f;
    // A sine over the day, shifted by 7200 s and clamped at zero: when (s + 7200) % 86400 is 0 the
    // angle is -π/2, so sun is 0; when it is 43200 the angle is π/2, so sun is 1 and channel 1
    // reads 800 W.
    const double sun = std::max(0.0, std::sin(((s + 7200) % 86400) / 86400.0 * 2 * M_PI - M_PI / 2));
    f[0] = HistorySample{static_cast<float>(std::round(800 * sun)), 0, QStringLiteral("W"), sunName};
    // 12 V plus sun (0 to 1) plus a ripple of (s % 7) × 0.05, at most 0.3, so the battery value
    // always lies between 12 and 13.3 and its read-out starts with "1".
    f[2] = HistorySample{static_cast<float>(12.0 + sun + (s % 7) * 0.05), 0, QStringLiteral("V"),
                         QStringLiteral("Battery")};
    return f;
}

// A year of 2026 in Berlin: a sample every half hour, and every second of one July day
// except 10:00 to 12:00, when the link was down. Channel 1 is renamed on 1 August.
void writeYear(const QString& path) {
    HistoryWriter w(path);
    w.open();
    // Frames before this instant name channel 1 "Sun" and later ones "Panel", so only a view
    // spanning both instants lists the two names.
    const qint64 renamed = at(QDate(2026, 8, 1), QTime(0, 0));
    const qint64 dayFrom = at(kDay, QTime(0, 0));
    const qint64 dayTo = at(kDay.addDays(1), QTime(0, 0));
    const qint64 gapFrom = at(kDay, QTime(10, 0));
    const qint64 gapTo = at(kDay, QTime(12, 0));
    for (qint64 s = at(QDate(2026, 1, 1), QTime(0, 0)); s < at(QDate(2027, 1, 1), QTime(0, 0)); s += 1800) {
        // Leaves out the half-hour frames from one step before the day to its end, so within the
        // day only the one-second samples of the second loop exist.
        if (s >= dayFrom - 1800 && s < dayTo)
            continue;
        // The offset is Berlin's at that instant, so frames carry 3600 in winter and 7200 in
        // summer time.
        w.add(HistoryFrame{s, kBerlin.offsetFromUtc(QDateTime::fromSecsSinceEpoch(s, Qt::UTC)),
                           frame(s, s < renamed ? QStringLiteral("Sun") : QStringLiteral("Panel"))});
    }
    // Every second of the day except the two hours from gapFrom, that is 86400 − 7200 = 79200
    // samples, the row count the CSV export expects; the offset is fixed at 7200 for this summer
    // day.
    for (qint64 s = dayFrom; s < dayTo; ++s)
        if (s < gapFrom || s >= gapTo)
            w.add(HistoryFrame{s, 7200, frame(s, QStringLiteral("Sun"))});
    // Nothing added is asserted on before this commit.
    w.commit();
}

class HistoryWindowTest : public ::testing::Test {
protected:
    // The year is written once for all tests of the window.
    static void SetUpTestSuite() {
        // dir_ and path_ are static, so all tests of the fixture share one file; importing tests
        // add to it, and the re-import check depends on what was added before.
        dir_ = test::memoryTempDir();
        path_ = dir_->path() + QStringLiteral("/history.sqlite3");
        writeYear(path_);
    }
    // Resetting the folder deletes the shared file once the last test of the suite is done.
    static void TearDownTestSuite() { dir_.reset(); }

    // Each test gets a new recorder and window on the shared file; the window size sets how many
    // pixel columns the chart reduces each view to.
    void SetUp() override {
        HistoryRecorder::Options o;
        o.path = path_;
        recorder_ = std::make_unique<HistoryRecorder>(o);
        window_ = std::make_unique<HistoryWindow>(*recorder_, nullptr, kBerlin);
        window_->resize(1100, 650);
        window_->show();
    }

    // Shows a period and waits until it is drawn (views are read on a thread of their own).
    void showPeriod(HistoryWindow::Period kind, const QDate& date) {
        window_->showPeriod(kind, date);
        waitForView();
    }
    void waitForView() {
        // Thirty seconds bound the wait; a view that never becomes current fails the test here
        // rather than in a later assertion.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window_->viewIsCurrent(); }, 30000));
    }

    // Each NaN in the drawn line is one break, so the count is the number of gaps.
    int gapsIn(const ChannelPlot& p) {
        return static_cast<int>(std::count_if(p.series.line.begin(), p.series.line.end(),
                                              [](double v) { return std::isnan(v); }));
    }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline QString path_;
    // Holds the scripted dialog answers and records the messages shown, read through env_.ui by
    // the import and export tests.
    test::TestEnv env_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<HistoryWindow> window_;
};

TEST_F(HistoryWindowTest, ADayShowsEachChannelOnItsOwnAxisWithBandsAndTheGap) {
    showPeriod(HistoryWindow::Day, kDay);
    HistoryChart* chart = window_->chart();
    // A day is drawn from one-second samples, not from summaries.
    EXPECT_EQ(window_->shownLevel(), HistoryLevel::Samples);
    ASSERT_EQ(chart->plots().size(), 2u);
    EXPECT_EQ(chart->plots()[0].name, QStringLiteral("Sun"));
    EXPECT_EQ(chart->plots()[1].unit, QStringLiteral("V"));
    EXPECT_TRUE(chart->plots()[0].series.banded);
    // The single gap is the two hours from 10:00 with no samples; the rest of the day is
    // continuous.
    EXPECT_EQ(gapsIn(chart->plots()[0]), 1);
    // Each axis is labelled "name [unit]", the first plot on the left axis and the second on the
    // right one.
    EXPECT_EQ(chart->yAxis->label(), QStringLiteral("Sun [W]"));
    EXPECT_EQ(chart->yAxis2->label(), QStringLiteral("Battery [V]"));
    EXPECT_TRUE(chart->yAxis2->visible());
    auto ticker = chart->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->timeZone(), kBerlin);
    EXPECT_EQ(window_->findChild<QCheckBox*>(QStringLiteral("HistoryChannel3"))->text(),
              QStringLiteral("Battery"));

    // The read-out names the time in Berlin and each channel's value there; in the gap, none.
    const QString noon = chart->readoutAt(static_cast<double>(at(kDay, QTime(13, 0))));
    EXPECT_TRUE(noon.startsWith(QStringLiteral("13.07.2026 13:00:00"))) << noon.toStdString();
    EXPECT_TRUE(noon.contains(QStringLiteral("Battery: 1"))) << noon.toStdString();
    // Channels are listed as value then unit, separated by three spaces.
    EXPECT_TRUE(noon.contains(QStringLiteral(" W   Battery:"))) << noon.toStdString();
    // In the two hours without samples no value is shown, not the nearest one hours away.
    const QString down = chart->readoutAt(static_cast<double>(at(kDay, QTime(11, 0))));
    // Inside the hole each channel shows a dash rather than a value from hours away.
    EXPECT_TRUE(down.endsWith(QStringLiteral("Sun: –   Battery: –"))) << down.toStdString();
    EXPECT_TRUE(
        window_->findChild<QLabel*>(QStringLiteral("HistorySize"))->text().contains(QStringLiteral("MB")));
}

using test::GuiBlockProbe;

// A log file of `rows` rows of nine channels, one a second from `first`, as bytes on disk.
void writeBigLogFile(const QString& file, const QDateTime& first, int rows) {
    // Layout: a header line with rows + 1, one "channel,0,MeterN" line per channel, then for each
    // row a line with its date, a line with its time and one line per channel holding r % 100.
    QString text = QStringLiteral("11,%1\r\n").arg(rows + 1);
    // Each row takes 11 lines (date, time, nine channels) of about 16 characters, so 200,000 rows
    // reserve about 35 million characters at once.
    text.reserve(rows * 11 * 16);
    for (int ch = 1; ch <= kHistoryChannels; ++ch)
        text += QStringLiteral("%1,0,Meter%2\r\n").arg(ch + 1).arg(ch);
    const RegionalFormat format = RegionalFormat::testProfile();
    for (int r = 1; r <= rows; ++r) {
        const QDateTime t = first.addSecs(r - 1);
        text += QStringLiteral("0,%1,%2\r\n1,%1,%3\r\n")
                    .arg(r)
                    .arg(format.dateText(t.date()), format.timeText(t.time()));
        for (int ch = 1; ch <= kHistoryChannels; ++ch)
            text += QStringLiteral("%1,%2,%3,%4\r\n").arg(ch + 1).arg(r).arg(r % 100).arg(ch);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A UTF-16 little-endian byte-order mark, followed by the text's UTF-16 code units, two bytes
    // each.
    f.write(QByteArray("\xff\xfe", 2));
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Importing 200,000 rows (more than two days of one-second samples on nine channels) never
// keeps the window from its events for more than 100 ms; every sample arrives.
TEST(HistoryWindowImport, ABigLogFileIsImportedWhileTheWindowStaysResponsive) {
    test::TestEnv env;
    const std::unique_ptr<QTemporaryDir> dir = test::memoryTempDir();
    const QString file = dir->path() + QStringLiteral("/big.log");
    constexpr int kRows = 200000;
    const QDateTime first(kDay, QTime(0, 0), kBerlin);
    writeBigLogFile(file, first, kRows);
    HistoryRecorder::Options o;
    o.path = dir->path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder recorder(o);
    HistoryWindow window(recorder, nullptr, kBerlin);
    window.show();
    // The first view is loaded before the probe starts, so only the import is measured.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewIsCurrent(); }, 30000));
    env.ui.openFileAnswers.push_back(file);
    GuiBlockProbe probe;
    QElapsedTimer took;
    took.start();
    window.importClick();
    // Done when the information message appears; up to 300 s are allowed for the whole import.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !env.ui.texts(ScriptedInteraction::Kind::Information).isEmpty(); }, 300000));
    const QStringList info = env.ui.texts(ScriptedInteraction::Kind::Information);
    RecordProperty("import_ms", std::to_string(took.elapsed()));
    RecordProperty("longest_gui_block_ms", std::to_string(probe.longestBlockMs()));
    RecordProperty("longest_gui_lateness_ms", std::to_string(probe.longestLatenessMs()));
    EXPECT_LE(probe.longestBlockMs(), 100 * test::kSlowdown) << "import took " << took.elapsed() << " ms";
    // 200,000 rows × 9 channels = 1,800,000 samples must be reported added.
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("%1 samples were added").arg(kRows * kHistoryChannels)))
        << info[0].toStdString();
    EXPECT_FALSE(env.ui.progressUpdates.empty());
    EXPECT_TRUE(env.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
    // One sample per row on channel 9 over the rows' seconds shows that no row was lost.
    EXPECT_EQ(
        HistoryReader(o.path).samples(9, first.toSecsSinceEpoch(), first.toSecsSinceEpoch() + kRows).size(),
        static_cast<std::size_t>(kRows));
}

// Cancelled while the file is read, nothing is imported and nothing is reported.
TEST(HistoryWindowImport, ACancelledImportAddsNothing) {
    test::TestEnv env;
    const std::unique_ptr<QTemporaryDir> dir = test::memoryTempDir();
    const QString file = dir->path() + QStringLiteral("/big.log");
    const QDateTime first(kDay, QTime(0, 0), kBerlin);
    writeBigLogFile(file, first, 50000);
    HistoryRecorder::Options o;
    o.path = dir->path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder recorder(o);
    HistoryWindow window(recorder, nullptr, kBerlin);
    env.ui.openFileAnswers.push_back(file);
    // The scripted progress view cancels after its first update, while the file is still being
    // read.
    env.ui.cancelAfterUpdates = 1;
    window.importClick();
    EXPECT_EQ(env.ui.progressViewsOpen, 0);
    // Pending writes are flushed and events run for 100 ms, so a late report or late insert would
    // show up below.
    ASSERT_TRUE(recorder.flush());
    QTest::qWait(100);
    EXPECT_TRUE(env.ui.texts(ScriptedInteraction::Kind::Information).isEmpty());
    EXPECT_TRUE(
        HistoryReader(o.path).samples(1, first.toSecsSinceEpoch(), first.toSecsSinceEpoch() + 50000).empty());
}

// The read-out names the unit a channel had at the time under the mouse, and shows a value only
// within one drawn step of a sample.
TEST(HistoryChartTest, TheReadOutShowsTheUnitOfItsTimeAndNothingAwayFromSamples) {
    HistoryChart chart;
    chart.setTimeZone(QTimeZone::utc());
    std::vector<SummaryPoint> points;
    for (qint64 t = 0; t < 2000; ++t)
        if (t < 1200 || t >= 1203) // a 3 s hole
            points.push_back(SummaryPoint{t, 1, 5, 5, 5});
    ChannelPlot plot;
    plot.channel = 1;
    plot.name = QStringLiteral("Load");
    plot.unit = QStringLiteral("A / V");
    // Channel 1 is labelled with unit A from time 0 and unit V from time 1000; the plot's unit
    // joins both.
    plot.labels = {ChannelLabel{1, 0, QStringLiteral("Load"), 1, QStringLiteral("A")},
                   ChannelLabel{1, 1000, QStringLiteral("Load"), 2, QStringLiteral("V")}};
    // 4000 columns over 2000 s are half-second columns, so every sample is drawn on its own.
    plot.series = chartSeries(points, {0, 2000}, 4000, 1);
    chart.showPlots({plot}, {0, 2000});
    struct Case {
        double at;
        const char* shown;
    };
    // 1201 lies in the 3 s hole and 2600 lies beyond the data, so both show a dash; 1199.4 is
    // within a step of sample 1199 and shows V; 999.6 is nearer to sample 1000 yet shows A, as the
    // unit follows the time under the mouse.
    for (const Case& c : {Case{500, "Load: 5 A"}, Case{1500, "Load: 5 V"}, Case{1201, "Load: –"},
                          Case{1199.4, "Load: 5 V"}, Case{999.6, "Load: 5 A"}, Case{2600, "Load: –"}}) {
        const QString text = chart.readoutAt(c.at);
        EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.shown))) << c.at << " " << text.toStdString();
    }
}

TEST_F(HistoryWindowTest, AWeekMonthAndYearReadSummariesAndDraw) {
    struct Case {
        HistoryWindow::Period kind;
        HistoryLevel level;
        QString sunTick;
    };
    // A week reads minute summaries, a month and a year hour summaries; only the year spans the
    // renaming, so its check box shows both names.
    for (const Case& c : {Case{HistoryWindow::Week, HistoryLevel::Minutes, QStringLiteral("Sun")},
                          Case{HistoryWindow::Month, HistoryLevel::Hours, QStringLiteral("Sun")},
                          Case{HistoryWindow::Year, HistoryLevel::Hours, QStringLiteral("Sun / Panel")}}) {
        showPeriod(c.kind, kDay);
        EXPECT_EQ(window_->shownLevel(), c.level);
        ASSERT_EQ(window_->chart()->plots().size(), 2u);
        EXPECT_FALSE(window_->chart()->plots()[0].series.x.empty());
        EXPECT_EQ(window_->findChild<QCheckBox*>(QStringLiteral("HistoryChannel1"))->text(), c.sunTick);
        // Every second row and column of a 900 × 400 rendering, a quarter of its pixels, is
        // compared with channel 1's exact colour; more than 50 hits mean its line was drawn.
        const QImage image = window_->chart()->toPixmap(900, 400).toImage();
        const QColor sun = HistoryChart::channelColor(1);
        int sunPixels = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                sunPixels += image.pixelColor(x, y) == sun;
        EXPECT_GT(sunPixels, 50) << "period " << c.kind;
    }
    // When HISTORY_SCREENSHOT names a file, a picture of the day view is saved there.
    const QString shot = qEnvironmentVariable("HISTORY_SCREENSHOT");
    if (!shot.isEmpty()) {
        showPeriod(HistoryWindow::Day, kDay);
        window_->grab().save(shot);
    }
}

// Going from view to view, a year included, never keeps the window from its events for more than
// 100 ms: the views are read and reduced on the loader's thread, and only a point per pixel
// column is drawn.
TEST_F(HistoryWindowTest, ViewsAreDrawnWhileTheWindowStaysResponsive) {
    // The wide window gives the chart a large axis rect, so a year reduced to columns still has
    // many points to draw.
    window_->resize(1920 + 160, 900);
    GuiBlockProbe probe;
    for (const auto kind : {HistoryWindow::Year, HistoryWindow::Day, HistoryWindow::Month,
                            HistoryWindow::Week, HistoryWindow::Year}) {
        showPeriod(kind, kDay);
        window_->chart()->replot();
        ASSERT_FALSE(window_->chart()->plots().empty()) << kind;
        for (const ChannelPlot& p : window_->chart()->plots())
            EXPECT_LE(p.series.x.size(), 3u * static_cast<std::size_t>(window_->chart()->axisRect()->width()))
                << kind;
    }
    RecordProperty("longest_gui_block_ms", std::to_string(probe.longestBlockMs()));
    RecordProperty("longest_gui_lateness_ms", std::to_string(probe.longestLatenessMs()));
    EXPECT_LE(probe.longestBlockMs(), 100 * test::kSlowdown);
}

TEST_F(HistoryWindowTest, KeysPanAndZoomAndTheViewReadsAgain) {
    showPeriod(HistoryWindow::Month, kDay);
    HistoryChart* chart = window_->chart();
    const HistoryPeriod month = window_->period();
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Right);
    // One press of Right moves the range by a tenth of the shown period; a tolerance of one second
    // is allowed.
    EXPECT_NEAR(chart->xAxis->range().lower, month.from + month.length() / 10.0, 1);
    // Zoomed in to two days, the samples are read instead of the summaries.
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(chart, Qt::Key_Plus);
    waitForView();
    // Zooming in far enough switches the view from summaries to samples, which may arrive after
    // the first view, hence the extra wait.
    EXPECT_TRUE(test::waitUntil([&] { return window_->shownLevel() == HistoryLevel::Samples; }));
    QTest::keyClick(chart, Qt::Key_Home);
    // Home brings the range back to the period's start.
    EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, static_cast<double>(month.from));
}

TEST_F(HistoryWindowTest, ExportWritesTheShownPeriodAsCsv) {
    showPeriod(HistoryWindow::Day, kDay);
    const QString file = dir_->path() + QStringLiteral("/day.csv");
    env_.ui.saveFileAnswers.push_back(file);
    window_->exportClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines[0].trimmed(), QByteArray("Time,UTC offset,\"Sun [W]\",\"Battery [V]\""));
    // 79,200 data lines, one per second of the day that has samples, plus the header and the empty
    // piece after the final newline.
    EXPECT_EQ(lines.size() - 2, 86400 - 7200); // header and the empty piece after the last line end
    // At local midnight sun is clamped to 0 and the battery reads 12 plus a ripple.
    EXPECT_TRUE(lines[1].startsWith("2026-07-13 00:00:00,+02:00,0,12.")) << lines[1].toStdString();
    // Each file type is an entry of its own in the dialog.
    ASSERT_EQ(env_.ui.fileDialogOptions.size(), 1u);
    EXPECT_EQ(env_.ui.fileDialogOptions[0].filter, QStringLiteral("CSV files (*.csv)"));
    ASSERT_EQ(env_.ui.fileDialogOptions[0].moreTypes.size(), 1u);
    EXPECT_EQ(env_.ui.fileDialogOptions[0].moreTypes[0],
              std::make_pair(QStringLiteral("Excel workbooks (*.xlsx)"), QStringLiteral("xlsx")));
    EXPECT_TRUE(env_.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
}

TEST_F(HistoryWindowTest, ExportWritesAWorkbookWithRealDateTimesAndNumbers) {
    showPeriod(HistoryWindow::Day, kDay);
    // Zoomed in to the two hours after the gap: the export holds what is shown.
    window_->chart()->xAxis->setRange(static_cast<double>(at(kDay, QTime(12, 0))),
                                      static_cast<double>(at(kDay, QTime(14, 0))));
    waitForView();
    const QString file = dir_->path() + QStringLiteral("/day.xlsx");
    env_.ui.saveFileAnswers.push_back(file);
    window_->exportClick();
    // Read back by an independent reader.
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, openpyxl\n"
                        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                        "print(ws.max_row, ws['C1'].value, type(ws['A2'].value).__name__, ws['A2'].value, "
                        "type(ws['D2'].value).__name__)\n"),
         file});
    ASSERT_TRUE(python.waitForFinished(30000));
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    // 7201 rows are the header plus 7200 seconds; times are real datetimes and values real
    // numbers, not text.
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              QByteArray("7201 Sun [W] datetime 2026-07-13 12:00:00 float"));
}

TEST_F(HistoryWindowTest, ImportReadsALogFileAndReportsWhatItLeftOut) {
    LogTableModel cells;
    LogGrid grid(cells);
    grid.setCell(4, 0, QStringLiteral("Tank"));
    // The third date cannot be parsed, so of three rows two are read and one is reported undated.
    const QStringList dates{"14.07.2026", "14.07.2026", "14 July"};
    for (int r = 0; r < dates.size(); ++r) {
        grid.setCell(0, r + 1, dates[r]);
        grid.setCell(1, r + 1, QStringLiteral("09:00:1%1").arg(r));
        // Values are written with a decimal comma: "3,1" is read back as 3.1 on channel 3.
        grid.setCell(4, r + 1, QStringLiteral("3,%1").arg(r));
    }
    const QString file = dir_->path() + QStringLiteral("/old.log");
    saveLogFile(LogGridTable(grid), file);
    QSignalSpy imported(recorder_.get(), &HistoryRecorder::imported);
    // Once into the history, then again: the second time nothing is new, and it says so.
    for (const QString& expected :
         {QStringLiteral("2 samples were added to the history from %1 (2 read, 0 already there).").arg(file),
          QStringLiteral("All 2 samples read from %1 were already in the history; none were added.")
              .arg(file)}) {
        env_.ui.shown.clear();
        env_.ui.openFileAnswers.push_back(file);
        window_->importClick();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !env_.ui.texts(ScriptedInteraction::Kind::Information).isEmpty(); }, 30000));
        const QStringList info = env_.ui.texts(ScriptedInteraction::Kind::Information);
        ASSERT_EQ(info.size(), 1);
        EXPECT_TRUE(info[0].startsWith(expected)) << info[0].toStdString();
        EXPECT_TRUE(info[0].contains(QStringLiteral("1 rows could not be dated")));
        EXPECT_TRUE(env_.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
    }
    const auto got = HistoryReader(path_).samples(3, at(QDate(2026, 7, 14), QTime(9, 0, 5)),
                                                  at(QDate(2026, 7, 14), QTime(9, 1)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[1].value, 3.1f);
}

// The window at a 1366 x 768 screen, in a process of its own with an offscreen screen of that
// size: nine channels with long names make a read-out far wider than the screen, and after the
// mouse moved over the chart the window is still no wider than the screen's free area, with
// its buttons and the chart in view.
TEST(HistoryWindowScreen, NeverWiderThanASmallScreen) {
    // The platform plugin and its screens are chosen when the application starts, so the 1366 ×
    // 768 screen needs a process of its own running this binary.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + config.fileName());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs only the disabled test below in the child; it passes when the child exits 0 and reports
    // one passed test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HistoryWindowScreen.DISABLED_AtTheGivenScreen"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

TEST(HistoryWindowScreen, DISABLED_AtTheGivenScreen) {
    test::TestEnv env;
    const std::unique_ptr<QTemporaryDir> dir = test::memoryTempDir();
    const QString path = dir->path() + QStringLiteral("/history.sqlite3");
    const qint64 from = at(kDay, QTime(9, 0));
    {
        HistoryWriter w(path);
        w.open();
        for (qint64 s = from; s < from + 3600; ++s) {
            FrameSamples f;
            // Nine channels with long names, so the read-out text grows far wider than the screen.
            for (int ch = 1; ch <= kHistoryChannels; ++ch)
                f[ch - 1] = HistorySample{static_cast<float>(s % 100) / 3.0f, 0, QStringLiteral("V"),
                                          QStringLiteral("Battery bank voltage, east string %1").arg(ch)};
            w.add(HistoryFrame{s, 7200, f});
        }
        w.commit();
    }
    HistoryRecorder::Options o;
    o.path = path;
    HistoryRecorder recorder(o);
    HistoryWindow window(recorder, nullptr, kBerlin);
    window.show();
    window.showPeriod(HistoryWindow::Day, kDay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewIsCurrent(); }, 30000));
    HistoryChart* chart = window.chart();
    // Zoomed to the written hour so every sample is drawn and the read-out has values under the
    // mouse.
    chart->xAxis->setRange(static_cast<double>(from), static_cast<double>(from + 3600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewIsCurrent(); }, 30000));
    const QRect free = window.screen()->availableGeometry();
    ASSERT_EQ(free.width(), 1366);
    for (const double part : {0.2, 0.5, 0.8}) {
        QTest::mouseMove(chart, QPoint(static_cast<int>(chart->width() * part), chart->height() / 2));
        QApplication::processEvents();
    }
    auto* readout = window.findChild<QLabel*>(QStringLiteral("HistoryReadout"));
    ASSERT_TRUE(readout);
    ASSERT_TRUE(readout->text().contains(QStringLiteral("east string 9: "))) << readout->text().toStdString();
    // The read-out alone is wider than the screen, so the window must not size itself to fit it.
    EXPECT_GT(readout->fontMetrics().horizontalAdvance(readout->text()), free.width());
    EXPECT_LE(window.frameGeometry().width(), free.width());
    EXPECT_LE(window.width(), free.width());
    // Each of these named buttons must stay visible and wholly inside the window.
    for (const char* name : {"HistoryImport", "HistoryExport", "HistoryForward", "HistoryRetention"}) {
        auto* w = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        EXPECT_TRUE(w->isVisible()) << name;
        const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.rect().contains(r)) << name;
    }
    // The chart keeps a usable plot area of more than 300 pixels after the window is squeezed.
    EXPECT_GT(chart->axisRect()->width(), 300);
}

} // namespace
} // namespace vora
