#include "widgets/AnalogMeter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

using namespace vora;

namespace {

// The meter's top left corner lies outside its rounded face, so it shows the background.
QColor cornerOf(QWidget& parent) {
    return parent.grab().toImage().pixelColor(1, 1);
}

void setBackground(QWidget& w, QColor color) {
    QPalette palette = w.palette();
    palette.setColor(w.backgroundRole(), color);
    w.setPalette(palette);
}

// A meter that fills its background paints it itself (also after the palette changes, also
// when it is the needle alone that moves); one that does not shows its parent through its corners.
TEST(AnalogMeterBackground, TheCornersShowTheMetersOwnBackgroundOrTheParents) {
    for (const bool fills : {true, false}) {
        QWidget parent;
        parent.resize(200, 140);
        setBackground(parent, QColor(10, 20, 200));
        parent.setAutoFillBackground(true);
        AnalogMeter meter(&parent, 0, 100);
        meter.setGeometry(0, 0, 200, 140);
        meter.setAutoFillBackground(fills);
        setBackground(meter, QColor(200, 30, 30));
        const QColor expected = fills ? QColor(200, 30, 30) : QColor(10, 20, 200);
        EXPECT_EQ(cornerOf(parent), expected) << "fills " << fills;

        meter.setPosition(70);
        EXPECT_EQ(cornerOf(parent), expected) << "fills " << fills << ", needle moved";

        setBackground(meter, QColor(30, 160, 30));
        setBackground(parent, QColor(90, 90, 10));
        EXPECT_EQ(cornerOf(parent), fills ? QColor(30, 160, 30) : QColor(90, 90, 10))
            << "fills " << fills << ", palettes changed";
    }
}

} // namespace
