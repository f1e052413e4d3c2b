#include "MainWindowFixture.h"

#include "support/PaintCount.h"
#include "support/ShownPixels.h"
#include "support/Waiting.h"
#include "widgets/AnalogMeter.h"
#include "widgets/RepaintLimiter.h"

#include <QPaintEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

using namespace vora;
using vora::test::shownPixels;

namespace {

// The window shown on its Measures tab (at its first size unless one is given), with the first
// meter on screen and painted.
AnalogMeter& shownMeter(test::MainWindowFixture& f, QSize size = {}) {
    f.seedDefaults();
    TForm10& window = f.create();
    if (size.isValid())
        window.resize(size);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* pages = f.find<QTabWidget>("PageControl1");
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabText(i) == "Measures")
            pages->setCurrentIndex(i);
    auto* meter = f.find<AnalogMeter>("Meter1");
    EXPECT_TRUE(meter->isVisible());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return *meter;
}

// Whether two pictures of one size differ nowhere by more than `steps` in any colour channel.
bool sameWithin(const QImage& a, const QImage& b, int steps) {
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > steps || std::abs(qGreen(p) - qGreen(q)) > steps ||
                std::abs(qBlue(p) - qBlue(q)) > steps)
                return false;
        }
    return true;
}

// The read-out sits in the meter's corner, over the needle's way: a needle's part to paint can
// come in several rectangles (the read-out, being opaque, is cut out of it), which the meter
// paints one by one. Every move shows what a paint of the whole meter shows, the read-out on top
// is not painted again for a move beneath it, and a part of several rectangles (a move with the
// read-out's corner in it, or an exposure) paints as the whole would too.
TEST(MeterPaint, ANeedleCutByTheReadOutPaintsAsTheWholeMeterWould) {
    test::MainWindowFixture f;
    AnalogMeter& meter = shownMeter(f);
    test::PaintRegions paints;
    meter.installEventFilter(&paints);
    test::PaintCount readoutPaints;
    auto* readout = f.find<QWidget>("Meter1dig");
    readout->installEventFilter(&readoutPaints);
    for (QWidget* part : readout->findChildren<QWidget*>())
        part->installEventFilter(&readoutPaints);
    for (int position : {meter.minimum(), meter.maximum(), (meter.minimum() + 3 * meter.maximum()) / 4}) {
        if (position == meter.position())
            continue;
        const std::size_t before = paints.regions.size();
        meter.setPosition(position);
        ASSERT_TRUE(test::waitUntil([&] { return paints.regions.size() > before; }));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(readoutPaints.count, 0) << "needle moved to " << position;
        const QImage moved = shownPixels(meter);
        meter.repaint();
        EXPECT_EQ(moved, shownPixels(meter)) << "needle moved to " << position;
    }
    // Two rectangles across the needle, one of them reaching under the read-out's corner, painted
    // by the meter at once, against the meter painted whole, where the two rectangles lie.
    const QRect all = meter.rect();
    const QRegion parts =
        QRegion(QRect(0, all.height() / 3, all.width() / 2, all.height() / 3)) +
        QRegion(QRect(all.width() / 2 + 4, all.height() / 2, all.width() / 2 - 4, all.height() / 2));
    meter.setPosition(meter.maximum());
    const auto rendered = [&](const QRegion& region) {
        QImage image(meter.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The region's top left lands at the offset given: where it lies in the meter.
        meter.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawWindowBackground);
        return image;
    };
    const QImage whole = rendered(all);
    const QImage cut = rendered(parts);
    QImage wholeInParts = cut;
    for (const QRect& part : parts)
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                wholeInParts.setPixel(x, y, whole.pixel(x, y));
    // The antialiased needle is rasterised from where a clip starts: a cut across it may round
    // its edge a few steps differently (a part left unpainted differs by far more).
    EXPECT_TRUE(sameWithin(wholeInParts, cut, 8));
    EXPECT_GT(paints.regions.back().rectCount(), 1) << "the case of several rectangles did not occur";
}

// Two moves before the meter paints again give it one rectangle around both, not a region of
// two parts (which the raster engine fills line by line on helper threads).
TEST(MeterPaint, MovesBeforeAPaintArePaintedAsOneRectangle) {
    test::MainWindowFixture f;
    AnalogMeter& meter = shownMeter(f, QSize(1000, 800));
    const int span = meter.maximum() - meter.minimum();
    test::PaintRegions paints;
    meter.installEventFilter(&paints);
    if (meter.position() != meter.minimum()) {
        meter.setPosition(meter.minimum());
        ASSERT_TRUE(test::waitUntil([&] { return !paints.regions.empty(); }));
    }
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QTest::qWait(2 * RepaintLimiter::kFrameMs); // past the frame time: the next move paints at once
    paints.regions.clear();
    // On the left half of the dial, away from the read-out in the right corner.
    meter.setPosition(meter.minimum() + span / 10);
    meter.setPosition(meter.minimum() + span / 5);
    ASSERT_TRUE(test::waitUntil([&] { return !paints.regions.empty(); }));
    EXPECT_EQ(paints.regions.front().rectCount(), 1);
}

// A needle's move on the shown Measures tab paints the meter alone, not its cell or the page
// behind it, and the meter's corners show the same background as the cell around it.
TEST(MeterPaint, ANeedleMovePaintsTheMeterAloneOnTheCellsOwnBackground) {
    test::MainWindowFixture f;
    AnalogMeter* meter = &shownMeter(f, QSize(1000, 800));
    QWidget& window = *meter->window();
    QWidget* cell = meter->parentWidget();
    QWidget* page = cell->parentWidget();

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

    const auto at = [&](QWidget* w, QPoint p) {
        return shownPixels(*w).pixelColor(p * window.devicePixelRatio());
    };
    EXPECT_EQ(at(meter, QPoint(0, 0)), at(cell, meter->geometry().topLeft() - QPoint(1, 0)))
        << "the meter's corner against the cell just left of it";
}

} // namespace
