#include "MainWindowFixture.h"

#include "support/PaintCount.h"
#include "support/Waiting.h"
#include "widgets/AnalogMeter.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace vora;

namespace {

// A needle's move on the shown Measures tab paints the meter alone, not its cell or the page
// behind it, and the meter's corners show the same background as the cell around it.
TEST(MeterPaint, ANeedleMovePaintsTheMeterAloneOnTheCellsOwnBackground) {
    test::MainWindowFixture f;
    f.seedDefaults();
    TForm10& window = f.create();
    window.resize(1000, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = f.find<QTabWidget>("PageControl1");
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == "Measures")
            pages->setCurrentIndex(i);
    auto* meter = f.find<AnalogMeter>("Meter1");
    QWidget* cell = meter->parentWidget();
    QWidget* page = cell->parentWidget();
    ASSERT_TRUE(meter->isVisible());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();

    test::PaintCount meterPaints;
    test::PaintCount behind;
    meter->installEventFilter(&meterPaints);
    cell->installEventFilter(&behind);
    page->installEventFilter(&behind);
    meter->setPosition(meter->position() == 90 ? 10 : 90);
    ASSERT_TRUE(test::waitUntil([&] { return meterPaints.count > 0; }));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(behind.count, 0);

    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const auto at = [&](QWidget* w, QPoint p) {
        const QPoint inWindow = w->mapTo(&window, p) * window.devicePixelRatio();
        return shown.pixelColor(inWindow);
    };
    EXPECT_EQ(at(meter, QPoint(0, 0)), at(cell, meter->geometry().topLeft() - QPoint(1, 0)))
        << "the meter's corner against the cell just left of it";
}

} // namespace
