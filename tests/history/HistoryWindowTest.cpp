#include "HistoryRig.h"

#include "history/HistoryExport.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"
#include "history/ui/HistoryChart.h"
#include "history/ui/HistoryWindow.h"
#include "recording/LogFile.h"
#include "recording/LogGridTable.h"
#include "recording/ui/LogGrid.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace vora {
namespace {

const QTimeZone kBerlin("Europe/Berlin");
const QDate kDay(2026, 7, 13);

qint64 at(const QDate& d, const QTime& t) {
    return QDateTime(d, t, kBerlin).toSecsSinceEpoch();
}

FrameSamples frame(qint64 s, const QString& sunName) {
    FrameSamples f;
    const double sun = std::max(0.0, std::sin(((s + 7200) % 86400) / 86400.0 * 2 * M_PI - M_PI / 2));
    f[0] = HistorySample{static_cast<float>(std::round(800 * sun)), 0, QStringLiteral("W"), sunName};
    f[2] = HistorySample{static_cast<float>(12.0 + sun + (s % 7) * 0.05), 0, QStringLiteral("V"),
                         QStringLiteral("Battery")};
    return f;
}

// A year of 2026 in Berlin: a sample every half hour, and every second of one July day
// except 10:00 to 12:00, when the link was down. Channel 1 is renamed on 1 August.
void writeYear(const QString& path) {
    HistoryWriter w(path);
    w.open();
    const qint64 renamed = at(QDate(2026, 8, 1), QTime(0, 0));
    const qint64 dayFrom = at(kDay, QTime(0, 0));
    const qint64 dayTo = at(kDay.addDays(1), QTime(0, 0));
    const qint64 gapFrom = at(kDay, QTime(10, 0));
    const qint64 gapTo = at(kDay, QTime(12, 0));
    for (qint64 s = at(QDate(2026, 1, 1), QTime(0, 0)); s < at(QDate(2027, 1, 1), QTime(0, 0)); s += 1800) {
        if (s >= dayFrom - 1800 && s < dayTo)
            continue;
        w.add(HistoryFrame{s, kBerlin.offsetFromUtc(QDateTime::fromSecsSinceEpoch(s, Qt::UTC)),
                           frame(s, s < renamed ? QStringLiteral("Sun") : QStringLiteral("Panel"))});
    }
    for (qint64 s = dayFrom; s < dayTo; ++s)
        if (s < gapFrom || s >= gapTo)
            w.add(HistoryFrame{s, 7200, frame(s, QStringLiteral("Sun"))});
    w.commit();
}

class HistoryWindowTest : public ::testing::Test {
protected:
    // The year is written once for all tests of the window.
    static void SetUpTestSuite() {
        dir_ = test::memoryTempDir();
        path_ = dir_->path() + QStringLiteral("/history.sqlite3");
        writeYear(path_);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        HistoryRecorder::Options o;
        o.path = path_;
        recorder_ = std::make_unique<HistoryRecorder>(o);
        window_ = std::make_unique<HistoryWindow>(*recorder_, nullptr, kBerlin);
        window_->resize(1100, 650);
        window_->show();
    }

    int gapsIn(const ChannelPlot& p) {
        return static_cast<int>(std::count_if(p.series.line.begin(), p.series.line.end(),
                                              [](double v) { return std::isnan(v); }));
    }

    static inline std::unique_ptr<QTemporaryDir> dir_;
    static inline QString path_;
    test::TestEnv env_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<HistoryWindow> window_;
};

TEST_F(HistoryWindowTest, ADayShowsEachChannelOnItsOwnAxisWithBandsAndTheGap) {
    window_->showPeriod(HistoryWindow::Day, kDay);
    HistoryChart* chart = window_->chart();
    EXPECT_EQ(window_->shownLevel(), HistoryLevel::Samples);
    ASSERT_EQ(chart->plots().size(), 2u);
    EXPECT_EQ(chart->plots()[0].name, QStringLiteral("Sun"));
    EXPECT_EQ(chart->plots()[1].unit, QStringLiteral("V"));
    EXPECT_TRUE(chart->plots()[0].series.banded);
    EXPECT_EQ(gapsIn(chart->plots()[0]), 1);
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
    EXPECT_TRUE(
        window_->findChild<QLabel*>(QStringLiteral("HistorySize"))->text().contains(QStringLiteral("MB")));
}

TEST_F(HistoryWindowTest, AWeekMonthAndYearReadSummariesAndDraw) {
    struct Case {
        HistoryWindow::Period kind;
        HistoryLevel level;
        QString sunTick;
    };
    for (const Case& c : {Case{HistoryWindow::Week, HistoryLevel::Minutes, QStringLiteral("Sun")},
                          Case{HistoryWindow::Month, HistoryLevel::Hours, QStringLiteral("Sun")},
                          Case{HistoryWindow::Year, HistoryLevel::Hours, QStringLiteral("Sun / Panel")}}) {
        window_->showPeriod(c.kind, kDay);
        EXPECT_EQ(window_->shownLevel(), c.level);
        ASSERT_EQ(window_->chart()->plots().size(), 2u);
        EXPECT_FALSE(window_->chart()->plots()[0].series.x.empty());
        EXPECT_EQ(window_->findChild<QCheckBox*>(QStringLiteral("HistoryChannel1"))->text(), c.sunTick);
        const QImage image = window_->chart()->toPixmap(900, 400).toImage();
        const QColor sun = HistoryChart::channelColor(1);
        int sunPixels = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                sunPixels += image.pixelColor(x, y) == sun;
        EXPECT_GT(sunPixels, 50) << "period " << c.kind;
    }
    const QString shot = qEnvironmentVariable("HISTORY_SCREENSHOT");
    if (!shot.isEmpty()) {
        window_->showPeriod(HistoryWindow::Day, kDay);
        QTest::qWait(50);
        window_->grab().save(shot);
    }
}

TEST_F(HistoryWindowTest, KeysPanAndZoomAndTheViewReadsAgain) {
    window_->showPeriod(HistoryWindow::Month, kDay);
    HistoryChart* chart = window_->chart();
    const HistoryPeriod month = window_->period();
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Right);
    EXPECT_NEAR(chart->xAxis->range().lower, month.from + month.length() / 10.0, 1);
    // Zoomed in to two days, the samples are read instead of the summaries.
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(chart, Qt::Key_Plus);
    QTest::qWait(200);
    EXPECT_EQ(window_->shownLevel(), HistoryLevel::Samples);
    QTest::keyClick(chart, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(chart->xAxis->range().lower, static_cast<double>(month.from));
}

TEST_F(HistoryWindowTest, ExportWritesTheShownPeriodAsCsv) {
    window_->showPeriod(HistoryWindow::Day, kDay);
    const QString file = dir_->path() + QStringLiteral("/day.csv");
    env_.ui.saveFileAnswers.push_back(file);
    window_->exportClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines[0].trimmed(), QByteArray("Time,UTC offset,\"Sun [W]\",\"Battery [V]\""));
    EXPECT_EQ(lines.size() - 2, 86400 - 7200); // header and the empty piece after the last line end
    EXPECT_TRUE(lines[1].startsWith("2026-07-13 00:00:00,+02:00,0,12.")) << lines[1].toStdString();
    EXPECT_TRUE(env_.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
}

TEST_F(HistoryWindowTest, ExportWritesAWorkbookWithRealDateTimesAndNumbers) {
    window_->showPeriod(HistoryWindow::Day, kDay);
    // Zoomed in to the two hours after the gap: the export holds what is shown.
    window_->chart()->xAxis->setRange(static_cast<double>(at(kDay, QTime(12, 0))),
                                      static_cast<double>(at(kDay, QTime(14, 0))));
    QTest::qWait(300);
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
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              QByteArray("7201 Sun [W] datetime 2026-07-13 12:00:00 float"));
}

TEST_F(HistoryWindowTest, ImportReadsALogFileAndReportsWhatItLeftOut) {
    LogGrid grid;
    grid.setCell(4, 0, QStringLiteral("Tank"));
    const QStringList dates{"14.07.2026", "14.07.2026", "14 July"};
    for (int r = 0; r < dates.size(); ++r) {
        grid.setCell(0, r + 1, dates[r]);
        grid.setCell(1, r + 1, QStringLiteral("09:00:0%1").arg(r));
        grid.setCell(4, r + 1, QStringLiteral("3,%1").arg(r));
    }
    const QString file = dir_->path() + QStringLiteral("/old.log");
    saveLogFile(LogGridTable(grid), file);
    env_.ui.openFileAnswers.push_back(file);
    QSignalSpy imported(recorder_.get(), &HistoryRecorder::imported);
    window_->importClick();
    const QStringList info = env_.ui.texts(ScriptedInteraction::Kind::Information);
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info[0].startsWith(QStringLiteral("2 samples of 3 rows"))) << info[0].toStdString();
    EXPECT_TRUE(info[0].contains(QStringLiteral("1 rows could not be dated")));
    ASSERT_TRUE(imported.wait(3000));
    const auto got = HistoryReader(path_).samples(3, at(QDate(2026, 7, 14), QTime(9, 0)),
                                                  at(QDate(2026, 7, 14), QTime(9, 1)));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FLOAT_EQ(got[1].value, 3.1f);
}

} // namespace
} // namespace vora
