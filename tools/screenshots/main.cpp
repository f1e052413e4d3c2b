// Renders the four tabs of the main window, the About window and the WiFi setup window to PNG
// files, using a private settings folder so the user's own settings are never touched. The
// clock stands still in the middle of a day (14:25 on 12.12.2026, or VORA_SCREENSHOT_TIME as
// "hh:mm"), so the charts show a morning of samples up to that time.
#include "app/Logo.h"
#include "app/TFirm.h"
#include "app/TForm10.h"
#include "outputs/ui/SchedulePanel.h"
#include "platform/HiveStore.h"
#include "platform/Services.h"
#include "platform/ui/UserInteraction.h"
#include "provisioning/ui/TForm1.h"
#include "recording/ui/LogGrid.h"
#include "support/FakeClock.h"
#include "support/ScriptedInteraction.h"
#include "widgets/AnalogMeter.h"
#include "widgets/ChannelChart.h"
#include "widgets/Readout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <qcustomplot.h>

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

bool save(QWidget& widget, const QString& file) {
    const bool ok = widget.grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // "--icon FILE" writes the program icon (the About window's logo) and nothing else.
    if (argc > 2 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--icon"))
        return vora::logoPixmap(256).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(out);
    QTemporaryDir settingsDir;
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toUtf8());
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
    return ok ? 0 : 1;
}
