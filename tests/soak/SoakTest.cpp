// The real window on the fake clock, all nine channels recording every second, four frames a
// simulated second from a real peer on 127.0.0.1, the daily chart clear at midnight and relay 1
// switching on at 08:00 and off at 20:00. Resident memory and the cost of a frame and of a
// simulated second's timers are taken per simulated day; the last day must cost no more than
// 1.5 times the first, and memory may grow only by what the log keeps (its table rows and its
// text lines, each measured on its own first).
//
// The short form (the normal suite) runs two days of three short spans each, around the two
// relay switches and across midnight. VORA_SOAK_DAYS=N runs N whole days without gaps;
// VORA_SOAK_HOURS=H runs H whole hours from midnight (figures per hour instead of per day).

#include "recording/LogTableModel.h"
#include "recording/Recorder.h"
#include "recording/ui/LogGrid.h"
#include "recording/ui/LogsTab.h"
#include "soak/SimulatedWindow.h"
#include "support/Waiting.h"
#include "widgets/ChannelChart.h"
#include "widgets/LogText.h"
#include "widgets/Readout.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace vora;

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// What the log keeps per table row and per text line, measured on a table and a text of
// their own filled as recording fills them.
struct LogFootprint {
    double bytesPerRow = 0;
    double bytesPerLine = 0;
};

LogFootprint measureLogFootprint() {
    constexpr int kRows = 20000;
    LogFootprint f;
    {
        LogTableModel cells;
        LogGrid grid(cells);
        // The rows' cells are taken when the table grows, so the growth counts too.
        const qint64 before = sim::residentBytes();
        grid.resizeGrid(LogGrid::kDefaultColumns, kRows + 1);
        for (int r = 1; r <= kRows; ++r) {
            grid.setCell(0, r, QStringLiteral("01.06.2026"));
            grid.setCell(1, r, QStringLiteral("12:%1:%2").arg(r / 60 % 60).arg(r % 60));
            for (int c = 2; c < LogGrid::kDefaultColumns; ++c)
                grid.setCell(c, r, QStringLiteral("%1,%2").arg((r * c) % 230).arg(r % 10));
        }
        f.bytesPerRow = static_cast<double>(sim::residentBytes() - before) / kRows;
    }
    {
        QPlainTextEdit text;
        const qint64 before = sim::residentBytes();
        for (int i = 0; i < kRows; ++i)
            text.appendPlainText(
                QStringLiteral("01.06.2026 12:00:%1  ->   Meter3 = %2,5 V").arg(i % 60).arg(i));
        f.bytesPerLine = static_cast<double>(sim::residentBytes() - before) / kRows;
    }
    return f;
}

struct Period {
    QString name;
    double frameCpu = 0;
    qint64 frames = 0;
    double tickCpu = 0;
    qint64 seconds = 0;
    qint64 resident = 0;
    int rows = 0;
    int lines = 0;

    // Per simulated minute; the period's figures are their medians, which a busy machine
    // disturbs less than totals do.
    std::vector<double> frameUsByMinute;
    std::vector<double> tickUsByMinute;

    double frameUs() const { return medianOr(frameUsByMinute, frames ? frameCpu / frames * 1e6 : 0); }
    double tickUs() const { return medianOr(tickUsByMinute, seconds ? tickCpu / seconds * 1e6 : 0); }

    static double medianOr(std::vector<double> values, double fallback) {
        if (values.empty())
            return fallback;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }
};

class Soak {
public:
    explicit Soak(bool perHour)
        : perHour_(perHour) {
        sim_ = std::make_unique<sim::SimulatedWindow>(env_, QDateTime(QDate(2026, 6, 1), QTime(0, 0, 0)));
        TForm10& w = sim_->window();
        w.findChild<QCheckBox*>(QStringLiteral("Rel1CheckBox"))->setChecked(true);
        w.findChild<QLineEdit*>(QStringLiteral("Rel1oN"))->setText(QStringLiteral("08:00:00"));
        w.findChild<QLineEdit*>(QStringLiteral("Rel1Off"))->setText(QStringLiteral("20:00:00"));
        w.findChild<QLineEdit*>(QStringLiteral("Rel1OnDate"))->setText(QString());
        w.findChild<QLineEdit*>(QStringLiteral("Rel1OfDate"))->setText(QString());
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        w.findChild<QLineEdit*>(QStringLiteral("IpEdit"))->setText(QStringLiteral("127.0.0.1"));
        w.findChild<QLineEdit*>(QStringLiteral("PortEdit"))->setText(QString::number(server_.serverPort()));
        w.findChild<QPushButton*>(QStringLiteral("WriteIP"))->click();
        w.findChild<QPushButton*>(QStringLiteral("Connect"))->click();
        EXPECT_TRUE(server_.waitForNewConnection(5000));
        peer_ = server_.nextPendingConnection();
        (void)test::waitUntil(
            [&] { return w.findChild<QPushButton*>(QStringLiteral("Connect"))->text() == "Connected"; });
        sim_->showTab(QStringLiteral("Measures"));
        current_.name = periodName();
    }

    // Prints a line per simulated hour as the run goes (long runs).
    void setProgress(bool on) { progress_ = on; }

    bool connected() const { return peer_ != nullptr; }
    TForm10& window() { return sim_->window(); }
    const std::vector<Period>& periods() const { return periods_; }
    int relaySwitches() const { return relaySwitches_; }
    qint64 framesSent() const { return framesSent_; }

    // Runs the simulation up to the given time, step by step.
    void runUntil(const QDateTime& end) {
        while (env_.clock.now() < end)
            step();
    }
    void jumpTo(const QDateTime& t) {
        sim_->jumpTo(t);
        minute_ = Period{};
    }
    QDateTime now() const { return env_.clock.now(); }

    // Closes the running period (as at its end).
    void closePeriod() {
        current_.resident = sim::residentBytes();
        // The table stops at its row limit while the counters go on.
        current_.rows = std::min(window().recorder().rowCounter(1), kLogTableMaxRows);
        current_.lines = window().logs().log().lineCount();
        periods_.push_back(current_);
        current_ = Period{};
        current_.name = periodName();
    }

    // The reading of channel 1's word as the window shows it, after the peer's last frame.
    QString lastWordShown() {
        (void)test::waitUntil([&] {
            sim_->settle();
            return window().findChild<Readout*>(QStringLiteral("Edit4"))->text() == lastWord_;
        });
        return window().findChild<Readout*>(QStringLiteral("Edit4"))->text();
    }
    QString lastWordSent() const { return lastWord_; }

private:
    QString periodName() const {
        return now().toString(perHour_ ? QStringLiteral("dd.MM. HH:00") : QStringLiteral("dd.MM."));
    }
    bool periodChanged() const { return periodName() != current_.name; }

    void step() {
        const double t0 = threadCpuSeconds();
        sim_->step();
        const double t1 = threadCpuSeconds();
        if (sim_->elapsedMs() % 500 == 0) {
            current_.tickCpu += t1 - t0;
            hour_.tickCpu += t1 - t0;
            minute_.tickCpu += t1 - t0;
        }
        if (sim_->elapsedMs() % 1000 == 0) {
            ++current_.seconds;
            ++hour_.seconds;
            ++minute_.seconds;
        }
        if (sim_->elapsedMs() % 60000 == 0 && minute_.seconds > 0) {
            current_.frameUsByMinute.push_back(minute_.frames ? minute_.frameCpu / minute_.frames * 1e6 : 0);
            current_.tickUsByMinute.push_back(minute_.tickCpu / minute_.seconds * 1e6);
            minute_ = Period{};
        }
        if (periodChanged())
            closePeriod();
        if (progress_ && sim_->elapsedMs() % 3600000 == 0)
            printHour();

        // Four frames a simulated second from the peer.
        const QByteArray frame = sim::frameAt(framesSent_++);
        lastWord_ = QString::number((quint8(frame[0]) << 8) | quint8(frame[1]));
        const double t2 = threadCpuSeconds();
        peer_->write(frame);
        peer_->flush();
        sim_->settle();
        current_.frameCpu += threadCpuSeconds() - t2;
        ++current_.frames;
        hour_.frameCpu += threadCpuSeconds() - t2;
        ++hour_.frames;
        minute_.frameCpu += threadCpuSeconds() - t2;
        ++minute_.frames;

        // The relay lines that came back; relay 1's state is the fourth byte of each.
        relayBytes_ += peer_->readAll();
        while (relayBytes_.size() >= 8) {
            const char state = relayBytes_[3];
            if (lastRelay1_ && state != lastRelay1_)
                ++relaySwitches_;
            lastRelay1_ = state;
            relayBytes_.remove(0, 8);
        }
    }

    void printHour() {
        std::printf("hour ending %s: frame %.1f us, tick %.1f us, resident %.1f MB, rows %d, lines %d\n",
                    qPrintable(now().toString(QStringLiteral("dd.MM. HH:mm"))), hour_.frameUs(),
                    hour_.tickUs(), sim::residentBytes() / 1e6, window().recorder().rowCounter(1),
                    window().logs().log().lineCount());
        std::fflush(stdout);
        hour_ = Period{};
    }

    bool perHour_;
    bool progress_ = false;
    Period hour_;
    Period minute_;
    test::TestEnv env_;
    std::unique_ptr<sim::SimulatedWindow> sim_;
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
    Period current_;
    std::vector<Period> periods_;
    QByteArray relayBytes_;
    char lastRelay1_ = 0;
    int relaySwitches_ = 0;
    qint64 framesSent_ = 0;
    QString lastWord_;
};

void printPeriods(const std::vector<Period>& periods, const LogFootprint& log) {
    std::printf("log footprint: %.0f bytes per table row, %.0f bytes per text line\n", log.bytesPerRow,
                log.bytesPerLine);
    std::printf("%-14s %10s %10s %12s %10s %10s\n", "period", "frame_us", "tick_us", "resident_MB", "rows",
                "lines");
    for (const Period& p : periods)
        std::printf("%-14s %10.1f %10.1f %12.1f %10d %10d\n", qPrintable(p.name), p.frameUs(), p.tickUs(),
                    p.resident / 1e6, p.rows, p.lines);
    std::fflush(stdout);
}

// The last whole period against the first: costs within 1.5 times, memory grown by no more
// than the log's rows and lines account for (with room for the allocator's rounding).
void checkStability(const Period& first, const Period& last, const LogFootprint& log) {
    EXPECT_LE(last.frameUs(), 1.5 * first.frameUs()) << "a frame costs more as the days go by";
    EXPECT_LE(last.tickUs(), 1.5 * first.tickUs()) << "a second's timers cost more as the days go by";
    const double logGrowth =
        (last.rows - first.rows) * log.bytesPerRow + (last.lines - first.lines) * log.bytesPerLine;
    const double allowed = 1.5 * logGrowth + 32e6;
    EXPECT_LE(static_cast<double>(last.resident - first.resident), allowed)
        << "memory grows beyond the log's own rows and lines (" << (last.resident - first.resident) / 1e6
        << " MB against " << logGrowth / 1e6 << " MB of log)";
}

int envCount(const char* name) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

TEST(Soak, DaysOfRecordingKeepMemoryAndCostsSteady) {
    const LogFootprint log = measureLogFootprint();
    const int days = envCount("VORA_SOAK_DAYS");
    const int hours = envCount("VORA_SOAK_HOURS");
    Soak soak(hours > 0 && days == 0);
    ASSERT_TRUE(soak.connected());
    const QDateTime start = soak.now();

    int expectedSwitches = 0;
    if (days > 0 || hours > 0) {
        soak.setProgress(true);
        const QDateTime end = days > 0 ? start.addDays(days) : start.addSecs(3600LL * hours);
        soak.runUntil(end);
        soak.closePeriod();
        expectedSwitches = days > 0 ? 2 * days : (hours > 20 ? 2 : hours > 8 ? 1 : 0);
    } else {
        // Two days of three short spans: the relay switching on, off, and midnight's clear.
        for (int day = 0; day < 2; ++day) {
            const QDate date = start.date().addDays(day);
            soak.jumpTo(QDateTime(date, QTime(7, 59, 30)));
            soak.runUntil(QDateTime(date, QTime(8, 1, 0)));
            soak.jumpTo(QDateTime(date, QTime(19, 59, 30)));
            soak.runUntil(QDateTime(date, QTime(20, 1, 0)));
            soak.jumpTo(QDateTime(date, QTime(23, 58, 30)));
            soak.runUntil(QDateTime(date.addDays(1), QTime(0, 0, 30)));
        }
        expectedSwitches = 4;
    }
    printPeriods(soak.periods(), log);

    EXPECT_EQ(soak.relaySwitches(), expectedSwitches) << "relay 1 switches at 08:00 and 20:00 every day";
    EXPECT_EQ(soak.lastWordShown(), soak.lastWordSent()) << "the peer's frames reach the window";
    const bool crossedMidnight = soak.now().date() != start.date();
    if (crossedMidnight) {
        EXPECT_LT(soak.window().channels()[0].chart->pointCount(), 3700)
            << "the charts are cleared at midnight";
    }
    EXPECT_GT(soak.window().recorder().rowCounter(1), 0);

    // Whole days only, the first against the last (hours of one day differ by what the charts
    // hold, so the hourly figures are only printed).
    if (hours > 0 && days == 0)
        return;
    std::vector<Period> whole(soak.periods().begin(), soak.periods().end());
    if (whole.size() >= 2 && whole.back().seconds < whole.front().seconds / 2)
        whole.pop_back();
    if (whole.size() >= 2)
        checkStability(whole.front(), whole.back(), log);
}
