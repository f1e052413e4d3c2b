// The history window through a VORA service: its Energy and Events pages show what the service's
// file holds, read over a real HTTP endpoint on 127.0.0.1.
#include "HistoryApiRig.h"

#include "history/HistoryRecorder.h"
#include "history/HistoryViewSource.h"
#include "history/ui/EnergyBarsView.h"
#include "history/ui/HistoryChart.h"
#include "history/ui/HistoryWindow.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <qcustomplot.h>

#include <gtest/gtest.h>

using namespace vora;
using Rig = test::HistoryApiRig;

// The rig serves a history file through an HTTP endpoint, while the window's own recorder points
// at an empty file, so anything it shows must come from the service.
TEST(ServiceHistoryWindow, ShowsTheServicesEnergyAndEventsAndLeavesTheRecountToIt) {
    test::TestEnv env;
    Rig rig;
    const quint16 port = rig.serve();
    ASSERT_NE(port, 0);
    // The desktop's own history is another, empty file; it keeps UTC days, the service Berlin's.
    QTemporaryDir own;
    HistoryRecorder::Options o;
    o.path = own.path() + QStringLiteral("/history.sqlite3");
    HistoryRecorder recorder(o);
    // The test clock is set to noon UTC on the rig's day, so the window opens on that day.
    env.clock.set(QDateTime(Rig::kDstDay, QTime(12, 0), QTimeZone::utc()));
    // The factory lets the window create its own ServiceViewSource for the rig's port, and the
    // last argument makes the desktop side count days in UTC.
    HistoryWindow window(
        recorder, [port] { return std::make_unique<ServiceViewSource>(QStringLiteral("127.0.0.1"), port); },
        QStringLiteral("127.0.0.1:%1").arg(port), nullptr, QTimeZone::utc());
    window.resize(1100, 650);
    window.show();

    window.showPage(HistoryWindow::EnergyPage);
    EnergyBarsView& energy = *window.energyView();
    energy.showBars(EnergySpan::Day, Rig::kDstDay);
    // Bars load without blocking, so the test waits until the view reports it is current.
    ASSERT_TRUE(QTest::qWaitFor([&] { return energy.isCurrent(); }, 30000));
    auto* chooser = window.findChild<QComboBox*>(QStringLiteral("EnergyCounter"));
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("Power1 (kWh)"));
    EXPECT_EQ(chooser->itemText(1), QStringLiteral("Channel 3 charge (Ah)"));
    // The service's day: 23 hours of 90 Wh.
    ASSERT_EQ(energy.inBars()->data()->size(), 23);
    for (auto it = energy.inBars()->data()->constBegin(); it != energy.inBars()->data()->constEnd(); ++it)
        EXPECT_DOUBLE_EQ(it->value, 0.09);
    const QString totals = window.findChild<QLabel*>(QStringLiteral("EnergyTotals"))->text();
    EXPECT_TRUE(totals.startsWith(QStringLiteral("Total: 2.070 kWh · previous day: 1.440 kWh")))
        << totals.toStdString();
    EXPECT_TRUE(totals.endsWith(QStringLiteral("local times of Europe/Berlin"))) << totals.toStdString();
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("EnergyNotice"))->text().isEmpty());

    auto* recount = window.findChild<QPushButton*>(QStringLiteral("EnergyRecount"));
    EXPECT_TRUE(recount->isVisibleTo(&window));
    // Recount stays visible but disabled, and its tooltip gives the reason.
    EXPECT_FALSE(recount->isEnabled());
    EXPECT_TRUE(recount->toolTip().contains(QLatin1String("service owns this history")))
        << recount->toolTip().toStdString();

    // The events of the desktop's day (UTC), listed and marked.
    window.showPage(HistoryWindow::EventsPage);
    window.showPeriod(HistoryWindow::Day, Rig::kDstDay);
    QTableWidget* table = window.eventTable();
    // Events load without blocking too; the wait needs both a current view and all four rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.viewIsCurrent() && table->rowCount() == 4; }, 30000))
        << table->rowCount();
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("29.03.2026 06:00:00"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("Alarm rises (low)"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("Relay 2 on"));
    EXPECT_EQ(table->item(1, 5)->text(), QStringLiteral("Home Assistant"));
    // Each listed event also puts one marker on the chart.
    EXPECT_EQ(window.chart()->markers().size(), 4u);
}
