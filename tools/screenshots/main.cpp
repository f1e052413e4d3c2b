// Renders the four tabs of the main window, the About window, the WiFi setup window and the
// History window's Energy page to PNG files, with HOME and the XDG folders pointed at a temporary
// folder so the user's own settings and history are never touched. The clock stands still in the
// middle of a day (14:25 on 12.12.2026, or VORA_SCREENSHOT_TIME as "hh:mm"), so the charts show a
// morning of samples up to that time; the history holds the energy of the weeks before.
#include "app/Logo.h"
#include "app/TFirm.h"
#include "app/TForm10.h"
#include "channels/ChannelWatch.h"
#include "channels/EnergySettings.h"
#include "history/HistoryRecorder.h"
#include "history/ui/EnergyBarsView.h"
#include "history/ui/HistoryWindow.h"
#include "outputs/ui/SchedulePanel.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/ui/UserInteraction.h"
#include "provisioning/ui/TForm1.h"
#include "recording/ui/LogGrid.h"
#include "support/FakeClock.h"
#include "support/PrivateHome.h"
#include "support/ScriptedInteraction.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include "FramePattern.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Some plausible readings so the pictures show a working program: the charts hold a sample every
// two minutes from 06:00 up to `now` and show the last eight hours.
void fillSampleData(vora::TForm10& w, const QDateTime& now) {
    const double values[] = {42, 13.2, 12.6, 3.1, 2.4, 4.7, 3.9, 1.8, 2.2};
    const double nowMinutes = now.time().hour() * 60 + now.time().minute();
    for (auto& ch : w.channels()) {
        const double v = values[ch.number - 1];
        ch.meter->setPosition(static_cast<int>(std::lround(v)));
        ch.digital->setText(QString::number(v, 'g', 4).replace('.', ','));
        ch.zoom->setValue(8 * 60);
        for (double m = 6 * 60; m <= nowMinutes; m += 2) {
            const double daylight = std::sin((m - 6 * 60) / (12 * 60.0) * 3.14159);
            ch.chart->addPoint(m, v * (0.3 + 0.7 * daylight) * (0.97 + 0.03 * std::sin(m / 7.0)));
        }
    }
    vora::LogGrid& grid = *w.findChild<vora::LogGrid*>(QStringLiteral("LogGrid"));
    for (int r = 1; r <= 12; ++r) {
        grid.setCell(0, r, QStringLiteral("12.12.2026"));
        grid.setCell(1, r, QStringLiteral("10:%1:00").arg((r - 1) * 5, 2, 10, QChar('0')));
        for (int c = 2; c < 11; ++c)
            grid.setCell(c, r, QString::number(values[c - 2] + r * 0.1, 'f', 2).replace('.', ','));
    }
    // Relay 1 every day from 07:30 to 18:00; relay 2 with a time the clock never shows.
    const std::pair<const char*, const char*> texts[] = {
        {"Rel1oN", "07:30:00"}, {"Rel1Off", "18:00:00"}, {"Rel1OnDate", ""}, {"Rel1OfDate", ""},
        {"Rel2On", "7:30"},     {"Rel2OnDate", ""},      {"Rel2OfDate", ""}};
    for (const auto& [name, text] : texts)
        w.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(QString::fromLatin1(text));
    w.findChild<QCheckBox*>(QStringLiteral("Rel1CheckBox"))->setChecked(true);
    if (auto* schedule = w.findChild<vora::SchedulePanel*>())
        schedule->outputs().Timer1Timer();
}

// How much of the clear-sky current a day gets: a fixed pseudo-random sequence, so every run
// draws the same bars. About one day in four is overcast.
double sunshine(const QDate& day) {
    quint32 x = static_cast<quint32>(day.toJulianDay()) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    const double u = (x % 1000) / 1000.0;
    return u < 0.25 ? 0.15 + 2 * u : 0.85 + 0.15 * u;
}

// The energy a power channel of the simulator's solar-day curve (a battery voltage times the
// panels' current) counted per minute from local midnight of `first` up to `until`, as the
// window's counters hand it to the history.
std::vector<vora::EnergyIncrement> solarDayIncrements(const QDate& first, const QDateTime& until) {
    std::vector<vora::EnergyIncrement> increments;
    const auto watts = [](double second, double sun) {
        return sim::SolarDay::volts(second) * sim::SolarDay::amperes(second) * sun;
    };
    const qint64 end = until.toMSecsSinceEpoch();
    for (QDate day = first; day.startOfDay().toMSecsSinceEpoch() < end; day = day.addDays(1)) {
        const double sun = sunshine(day);
        const qint64 midnight = day.startOfDay().toMSecsSinceEpoch();
        const qint64 dayEnd = std::min(day.addDays(1).startOfDay().toMSecsSinceEpoch(), end);
        for (qint64 minute = midnight; minute + 60000 <= dayEnd; minute += 60000) {
            const double second = (minute - midnight) / 1000.0;
            const double wh = (watts(second, sun) + watts(second + 60, sun)) / 2 / 60;
            if (wh > 0)
                increments.push_back({{vora::EnergyCounterId::Kind::Energy, 1},
                                      minute,
                                      vora::EnergyCounter::Direction::In,
                                      wh});
        }
    }
    return increments;
}

bool save(QWidget& widget, const QString& file) {
    const bool ok = widget.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

// The History window's Energy page with the daily kWh bars of the month before the clock's: the
// history is seeded with ten weeks of a "Solar panels" power channel first.
bool saveEnergyPage(vora::TForm10& window, const QDateTime& now, const QString& file) {
    vora::EnergySettings energy;
    energy.power[0] = {sim::SolarDay::kVoltageChannel, sim::SolarDay::kCurrentChannel,
                       QStringLiteral("Solar panels")};
    if (!window.history() || !vora::writeEnergySettings(energy)) {
        std::printf("FAILED %s: no history or settings to show it with\n", qPrintable(file));
        return false;
    }
    window.channelWatch().reload();
    const QDate month = now.date().addMonths(-1);
    window.history()->recordEnergy(solarDayIncrements(month.addMonths(-1).addDays(1 - month.day()), now));
    if (!window.history()->flush(std::chrono::seconds(60))) {
        std::printf("FAILED %s: the history was not written\n", qPrintable(file));
        return false;
    }
    window.historyClick();
    auto* history = window.findChild<vora::HistoryWindow*>(QStringLiteral("HistoryWindow"));
    history->showPage(vora::HistoryWindow::EnergyPage);
    vora::EnergyBarsView* bars = history->energyView();
    bars->showBars(vora::EnergySpan::Month, month);
    // The bars are read on the window's loader thread.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!(bars->isCurrent() && bars->shownBars()->request.span == vora::EnergySpan::Month) &&
           !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    if (!bars->isCurrent()) {
        std::printf("FAILED %s: the bars were not read\n", qPrintable(file));
        return false;
    }
    QApplication::processEvents();
    bars->findChild<QCustomPlot*>(QStringLiteral("EnergyChart"))->replot();
    return save(*history, file);
}

} // namespace

int main(int argc, char** argv) {
    const vora::test::PrivateHome home;
    QApplication app(argc, argv);
    // "--icon FILE" writes the program icon (the About window's logo) and nothing else.
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--icon"))
        return vora::logoPixmap(256).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    auto store = vora::HiveStore::open(vora::HiveStore::defaultPath());
    vora::ScriptedInteraction ui;
    QTime time = QTime::fromString(qEnvironmentVariable("VORA_SCREENSHOT_TIME"), QStringLiteral("hh:mm"));
    vora::FakeClock clock(QDateTime(QDate(2026, 12, 12), time.isValid() ? time : QTime(14, 25)));
    vora::ScopedServices scope({.store = store.get(),
                                .reports = &ui,
                                .clock = &clock,
                                .regional = vora::RegionalFormat::testProfile()});
    vora::ScopedInteraction interaction(&ui);

    vora::TForm10 window;
    vora::TFirm about;
    vora::TForm1 setup;
    fillSampleData(window, clock.now());
    window.show();
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    const char* names[] = {"measures", "settings", "graphs", "logs"};
    bool ok = true;
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        for (auto* chart : window.findChildren<vora::ChannelChart*>())
            chart->plot()->replot();
        ok = save(window, QStringLiteral("%1/%2.png").arg(out, QString::fromLatin1(names[i]))) && ok;
    }
    about.show();
    setup.show();
    QApplication::processEvents();
    ok = save(about, out + QStringLiteral("/about.png")) && ok;
    ok = save(setup, out + QStringLiteral("/wifi-setup.png")) && ok;
    ok = saveEnergyPage(window, clock.now(), out + QStringLiteral("/energy.png")) && ok;
    return ok ? 0 : 1;
}
