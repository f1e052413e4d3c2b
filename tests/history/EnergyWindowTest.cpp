/*
 * Seeds a history database with known energy increments and events in the Europe/Berlin zone,
 * opens a HistoryWindow on it, and checks the energy page's bars, totals and exports, the event
 * markers and table, the bound on listed events, recounting from stored samples, and following new
 * increments. SetUp writes the same seed to a fresh file before the recorder and window open it,
 * so every test starts from the same data. Tests that need more data write it through their own
 * HistoryWriter before showing a period. The views fill asynchronously, so each check first waits
 * for isCurrent or viewIsCurrent.
 */
#include "HistoryRig.h"

#include "history/HistoryRecorder.h"
#include "history/HistoryWriter.h"
#include "history/ui/EnergyBarsView.h"
#include "history/ui/HistoryChart.h"
#include "history/ui/HistoryWindow.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace vora {
namespace {

using Dir = EnergyCounter::Direction;
using Kind = EnergyCounterId::Kind;

// All timestamps are built in this zone and the window is given it. Hour, day and month
// boundaries, including the summer-time change, therefore follow Berlin whatever the machine's
// zone.
const QTimeZone kBerlin("Europe/Berlin");
const QDate kDay(2026, 7, 13);
const EnergyCounterId kPower1{Kind::Energy, 1};
const EnergyCounterId kCharge2{Kind::Charge, 2};

// Turns a Berlin wall-clock time into milliseconds since the epoch. For example, 12:10 on kDay
// falls in summer time (UTC+2), so it is 10:10 UTC.
qint64 localMs(const QDate& d, const QTime& t) {
    return QDateTime(d, t, kBerlin).toMSecsSinceEpoch();
}

// Power1: 1.5 kWh in January 2026, 250 Wh at 12:xx on kDay and 60 Wh in each hour of the day
// before; 1 kWh in 2025. Charge 2: 3 Ah in and 1.25 Ah out on kDay. Two alarms and a relay command
// on kDay, and one the day after.
void seed(const QString& path) {
    HistoryWriter w(path);
    w.open();
    std::vector<EnergyIncrement> v{
        {kPower1, localMs({2026, 1, 15}, {12, 0}), Dir::In, 1500},
        {kPower1, localMs(kDay, {12, 10}), Dir::In, 200},
        {kPower1, localMs(kDay, {12, 59}), Dir::In, 50},
        {kPower1, localMs({2025, 6, 1}, {9, 0}), Dir::In, 1000},
        {kCharge2, localMs(kDay, {9, 30}), Dir::In, 3},
        {kCharge2, localMs(kDay, {21, 0}), Dir::Out, 1.25},
    };
    // Twenty-four 60 Wh increments, one at half past each hour of the day before, add up to 1.440
    // kWh. That is kDay's "previous day" total.
    for (int h = 0; h < 24; ++h)
        v.push_back({kPower1, localMs(kDay.addDays(-1), QTime(h, 30)), Dir::In, 60});
    w.addEnergy(v);
    const QDateTime noon(kDay, QTime(12, 0), kBerlin);
    // The two numbers show up as the event table's fourth and fifth columns, and the text shows up
    // in brackets after the alarm's description.
    w.addEvent({noon, HistoryEvent::Type::AlarmRise, 3, 11.75, 11.8, QStringLiteral("low")});
    w.addEvent(
        {noon.addSecs(30), HistoryEvent::Type::RelayCommand, 2, 0, 0, QStringLiteral("Home Assistant")});
    w.addEvent({noon.addSecs(3600), HistoryEvent::Type::AlarmClear, 3, 12.5, 12.6, QStringLiteral("low")});
    // This alarm on channel 0 falls on the next day, so kDay's chart gets only three markers. The
    // table shows channel 0 as a dash.
    w.addEvent({noon.addDays(1), HistoryEvent::Type::AlarmRise, 0, 65, 60, QStringLiteral("no frame")});
    w.commit();
}

// Each test gets its own seeded database and a shown 1100×650 window. The fields are destroyed in
// reverse order, so the window goes before the recorder and the temporary folder after both.
class EnergyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_->path() + QStringLiteral("/history.sqlite3");
        // The seed must be in the file before the recorder opens it.
        seed(path_);
        HistoryRecorder::Options o;
        o.path = path_;
        recorder_ = std::make_unique<HistoryRecorder>(o);
        window_ = std::make_unique<HistoryWindow>(*recorder_, nullptr, kBerlin);
        window_->resize(1100, 650);
        window_->show();
    }

    EnergyBarsView& energy() { return *window_->energyView(); }
    // Switches to the energy page, requests the span and date, and waits until the shown bars
    // match the request.
    void showBars(EnergySpan span, const QDate& date) {
        window_->showPage(HistoryWindow::EnergyPage);
        energy().showBars(span, date);
        waitForBars();
    }
    void waitForBars() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return energy().isCurrent(); }, 30000));
    }
    QString totals() { return window_->findChild<QLabel*>(QStringLiteral("EnergyTotals"))->text(); }
    // Copies each bar's value in key order, so index i is the i-th hour, day or month of the
    // period.
    std::vector<double> values(QCPBars* bars) {
        std::vector<double> out;
        for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
            out.push_back(it->value);
        return out;
    }
    QComboBox* chooser() { return window_->findChild<QComboBox*>(QStringLiteral("EnergyCounter")); }

    test::TestEnv env_;
    std::unique_ptr<QTemporaryDir> dir_ = test::memoryTempDir();
    QString path_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::unique_ptr<HistoryWindow> window_;
};

TEST_F(EnergyWindowTest, TheEnergyPageShowsTheBarsAndTotalsOfEachPeriodAndCounter) {
    showBars(EnergySpan::Day, kDay);
    // The period picker belongs to the other pages.
    EXPECT_FALSE(window_->findChild<QWidget*>(QStringLiteral("HistoryPicker"))->isVisible());
    ASSERT_EQ(chooser()->count(), 2);
    EXPECT_EQ(chooser()->itemText(0), QStringLiteral("Power1 (kWh)"));
    EXPECT_EQ(chooser()->itemText(1), QStringLiteral("Channel 2 charge (Ah)"));

    std::vector<double> day(24, 0.0);
    // Only hour 12 has energy: 200 + 50 Wh = 0.25 kWh. The increments are in Wh, but the bars are
    // in kWh.
    day[12] = 0.25;
    EXPECT_EQ(values(energy().inBars()), day);
    EXPECT_EQ(totals(), QStringLiteral("Total: 0.250 kWh · previous day: 1.440 kWh"));

    struct Case {
        EnergySpan span;
        QDate date;
        std::size_t bars;
        std::pair<std::size_t, double> oneBar;
        const char* totals;
    };
    // For the month of July, bar 11 is the 12th with 1.44 kWh, and the total is 1.44 + 0.25 =
    // 1.690. For the year, bar 0 is January with 1.5, giving 1.5 + 1.69 = 3.190, and the 2025
    // increment is the previous year's 1.000.
    const Case cases[] = {
        {EnergySpan::Day, kDay.addDays(-1), 24, {5, 0.06}, "Total: 1.440 kWh · previous day: 0.000 kWh"},
        {EnergySpan::Month, kDay, 31, {11, 1.44}, "Total: 1.690 kWh · previous month: 0.000 kWh"},
        {EnergySpan::Year, kDay, 12, {0, 1.5}, "Total: 3.190 kWh · previous year: 1.000 kWh"},
    };
    for (const Case& c : cases) {
        showBars(c.span, c.date);
        const std::vector<double> got = values(energy().inBars());
        ASSERT_EQ(got.size(), c.bars);
        EXPECT_DOUBLE_EQ(got[c.oneBar.first], c.oneBar.second);
        EXPECT_EQ(totals(), QString::fromUtf8(c.totals));
    }

    // A charge counter shows what flowed out below the axis.
    showBars(EnergySpan::Day, kDay);
    // Index 1 selects the charge counter. This makes the page load new bars, so the test waits
    // again.
    chooser()->setCurrentIndex(1);
    waitForBars();
    EXPECT_EQ(energy().shownBars()->request.counter, kCharge2);
    EXPECT_DOUBLE_EQ(values(energy().inBars())[9], 3.0);
    // Charge that flowed out is drawn as negative bars: 1.25 Ah at hour 21.
    EXPECT_DOUBLE_EQ(values(energy().outBars())[21], -1.25);
    EXPECT_TRUE(energy().outBars()->visible());
    EXPECT_EQ(totals(),
              QStringLiteral("Total: 3.000 Ah · previous day: 0.000 Ah · out: 1.250 Ah · previous day: "
                             "0.000 Ah"));
}

TEST_F(EnergyWindowTest, ExportWritesTheBarsAsCsv) {
    showBars(EnergySpan::Year, kDay);
    const QString file = dir_->path() + QStringLiteral("/year.csv");
    // Queuing this answer makes the export's save dialog return this path without a user.
    env_.ui.saveFileAnswers.push_back(file);
    window_->findChild<QPushButton*>(QStringLiteral("EnergyExport"))->click();
    EXPECT_TRUE(env_.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // There is one row per local month with its UTC offset. Berlin's summer time gives +02:00 from
    // April to October and +01:00 otherwise. Lines end in CRLF, and the counter's header is
    // quoted.
    EXPECT_EQ(f.readAll(), QByteArray("Time,UTC offset,\"Power1 [kWh]\"\r\n"
                                      "2026-01-01 00:00:00,+01:00,1.5\r\n"
                                      "2026-02-01 00:00:00,+01:00,0\r\n"
                                      "2026-03-01 00:00:00,+01:00,0\r\n"
                                      "2026-04-01 00:00:00,+02:00,0\r\n"
                                      "2026-05-01 00:00:00,+02:00,0\r\n"
                                      "2026-06-01 00:00:00,+02:00,0\r\n"
                                      "2026-07-01 00:00:00,+02:00,1.69\r\n"
                                      "2026-08-01 00:00:00,+02:00,0\r\n"
                                      "2026-09-01 00:00:00,+02:00,0\r\n"
                                      "2026-10-01 00:00:00,+02:00,0\r\n"
                                      "2026-11-01 00:00:00,+01:00,0\r\n"
                                      "2026-12-01 00:00:00,+01:00,0\r\n"));
}

TEST_F(EnergyWindowTest, ExportWritesTheChargeBarsAsAWorkbook) {
    showBars(EnergySpan::Day, kDay);
    chooser()->setCurrentIndex(1);
    waitForBars();
    const QString file = dir_->path() + QStringLiteral("/charge.xlsx");
    env_.ui.saveFileAnswers.push_back(file);
    energy().exportClick();
    EXPECT_TRUE(env_.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
    // Read back by an independent reader.
    QProcess python;
    // max_row 25 is the header plus 24 hours. A11 is the row for hour 9, since row 2 is hour 0,
    // and it holds the 3 Ah in. D23 is hour 21, where the outflow appears as a positive 1.25.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print(ws.max_row, ws['C1'].value, ws['D1'].value, ws['A11'].value, "
                                 "ws['C11'].value, ws['D23'].value)\n"),
                  file});
    ASSERT_TRUE(python.waitForFinished(30000));
    // The test is skipped only for a missing module; any other failure reaches the expectation
    // below.
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
        GTEST_SKIP() << "python3-openpyxl is not installed";
    EXPECT_EQ(python.readAllStandardOutput().trimmed(),
              QByteArray("25 Channel 2 charge in [Ah] Channel 2 charge out [Ah] 2026-07-13 09:00:00 3 1.25"));
}

TEST_F(EnergyWindowTest, AlarmsAndRelayCommandsAreMarkedOnTheChartAndListed) {
    window_->showPeriod(HistoryWindow::Day, kDay);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->viewIsCurrent(); }, 30000));
    const std::vector<HistoryEvent>& markers = window_->chart()->markers();
    ASSERT_EQ(markers.size(), 3u); // the day's; the next day's alarm is not
    EXPECT_EQ(markers[0].type, HistoryEvent::Type::AlarmRise);
    EXPECT_EQ(markers[1].type, HistoryEvent::Type::RelayCommand);
    EXPECT_EQ(markers[2].type, HistoryEvent::Type::AlarmClear);
    // Each marker adds two chart items, a line and its label, so three markers give six.
    EXPECT_EQ(window_->chart()->itemCount(), 6); // a line and its words each

    QTableWidget* table = window_->eventTable();
    ASSERT_EQ(table->rowCount(), 3);
    auto row = [table](int r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        return cells.join(u'|');
    };
    // The fixed regional profile writes a decimal comma.
    EXPECT_EQ(row(0), QStringLiteral("13.07.2026 12:00:00|3|Alarm rises (low)|11,75|11,8|"));
    // The relay command's row leaves the channel and both value columns empty and names its source
    // in the last column.
    EXPECT_EQ(row(1), QStringLiteral("13.07.2026 12:00:30||Relay 2 off|||Home Assistant"));
    EXPECT_EQ(row(2), QStringLiteral("13.07.2026 13:00:00|3|Alarm clears (low)|12,5|12,6|"));

    // The next day has the "no frame" alarm only.
    window_->showPeriod(HistoryWindow::Day, kDay.addDays(1));
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->viewIsCurrent(); }, 30000));
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(row(0), QStringLiteral("14.07.2026 12:00:00|–|Alarm rises (no frame)|65|60|"));
    EXPECT_EQ(window_->chart()->markers().size(), 1u);
}

TEST_F(EnergyWindowTest, AFloodOfEventsIsListedUpToABound) {
    {
        // A relay commanded twice a second for ten minutes.
        HistoryWriter w(path_);
        w.open();
        const QDateTime from(kDay, QTime(8, 0), kBerlin);
        // This writes 1200 events 500 ms apart from 08:00, alternating between on and off. Only
        // the first 1000 are listed and marked, the tab title says so, and the earliest event
        // comes first.
        for (int i = 0; i < 1200; ++i)
            w.addEvent(
                relayCommandEvent(1, i % 2 == 0, QStringLiteral("Home Assistant"), from.addMSecs(i * 500)));
        w.commit();
    }
    window_->showPeriod(HistoryWindow::Day, kDay);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window_->viewIsCurrent(); }, 30000));
    EXPECT_EQ(window_->eventTable()->rowCount(), 1000);
    EXPECT_EQ(window_->chart()->markers().size(), 1000u);
    auto* pages = window_->findChild<QTabWidget*>(QStringLiteral("HistoryPages"));
    EXPECT_EQ(pages->tabText(HistoryWindow::EventsPage), QStringLiteral("Events (the first 1000)"));
    EXPECT_EQ(window_->eventTable()->item(0, 0)->text(), QStringLiteral("13.07.2026 08:00:00"));
}

TEST_F(EnergyWindowTest, RecountFromHistoryCountsTheStoredSamplesAndSaysWhatChanged) {
    // An hour of 12 V and 2 A on the day after, with no energy stored for it.
    const qint64 from = localMs(kDay.addDays(1), {10, 0}) / 1000;
    {
        HistoryWriter w(path_);
        w.open();
        for (qint64 s = from; s < from + 3600; ++s) {
            FrameSamples f;
            f[0] = HistorySample{12.0f, 0, QStringLiteral("V"), QStringLiteral("Battery")};
            f[1] = HistorySample{2.0f, 0, QStringLiteral("A"), QStringLiteral("Load")};
            w.add(HistoryFrame{s, 7200, f});
        }
        w.commit();
    }
    // The recount button stays hidden until energy definitions are set.
    EXPECT_FALSE(
        window_->findChild<QPushButton*>(QStringLiteral("EnergyRecount"))->isVisibleTo(window_.get()));
    window_->setEnergyDefinitions([] {
        EnergyCountingSetup d;
        // The first power counter combines channels 1 and 2, so the stored 12 V and 2 A give 24 W.
        d.settings.power[0] = {1, 2, QStringLiteral("Load power")};
        d.units.fill(QStringLiteral("Voltage"));
        d.units[1] = QStringLiteral("Ampere");
        return d;
    });
    showBars(EnergySpan::Day, kDay.addDays(1));
    EXPECT_EQ(chooser()->itemText(0), QStringLiteral("Load power (kWh)"));
    // Before the recount, the shown day has no energy. The previous day, kDay, holds the seeded
    // 250 Wh.
    EXPECT_EQ(totals(), QStringLiteral("Total: 0.000 kWh · previous day: 0.250 kWh"));

    // The dialog offers the shown day; the answer takes it as it is.
    QDate offeredFrom, offeredTo;
    // The scripted dialog records the offered dates and accepts without changing them.
    env_.ui.dialogAnswers.push_back([&](QDialog& d) {
        offeredFrom = d.findChild<QDateEdit*>(QStringLiteral("EnergyRecountFrom"))->date();
        offeredTo = d.findChild<QDateEdit*>(QStringLiteral("EnergyRecountTo"))->date();
        return int(QDialog::Accepted);
    });
    window_->findChild<QPushButton*>(QStringLiteral("EnergyRecount"))->click();
    EXPECT_EQ(offeredFrom, kDay.addDays(1));
    EXPECT_EQ(offeredTo, kDay.addDays(1));
    EXPECT_TRUE(env_.ui.texts(ScriptedInteraction::Kind::ErrorReport).isEmpty());
    const QStringList info = env_.ui.texts(ScriptedInteraction::Kind::Information);
    ASSERT_EQ(info.size(), 1);
    // 3,599 intervals of a second at 24 W.
    EXPECT_TRUE(info[0].contains(QStringLiteral("3600 samples"))) << info[0].toStdString();
    EXPECT_TRUE(info[0].contains(QStringLiteral("Load power: 0.000 kWh before, 0.024 kWh now.")))
        << info[0].toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return energy().isCurrent() && energy().shownBars()->total.in > 0; },
                                30000));
    // 24 W over 3599 seconds is 24 × 3599 / 3600 Wh in the total. Hour 10's bar holds the same
    // amount in kWh.
    EXPECT_NEAR(energy().shownBars()->total.in, 24.0 * 3599 / 3600, 1e-9);
    EXPECT_NEAR(values(energy().inBars())[10], 0.024 * 3599 / 3600, 1e-12);
}

TEST_F(EnergyWindowTest, TheShownPeriodHoldingNowFollowsTheCounters) {
    // Setting the clock inside kDay makes the shown day the one that holds now.
    env_.clock.set(QDateTime(kDay, QTime(12, 30), kBerlin));
    showBars(EnergySpan::Day, kDay);
    EXPECT_DOUBLE_EQ(energy().shownBars()->total.in, 250.0);
    // Adds 40 Wh at 12:30. After the flush and refresh, the total becomes 290 Wh and hour 12's bar
    // becomes 0.29 kWh.
    recorder_->recordEnergy({{kPower1, localMs(kDay, {12, 30}), Dir::In, 40}});
    ASSERT_TRUE(recorder_->flush());
    energy().refresh();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return energy().isCurrent() && energy().shownBars()->total.in == 290.0; }, 30000));
    EXPECT_DOUBLE_EQ(values(energy().inBars())[12], 0.29);
}

} // namespace
} // namespace vora
