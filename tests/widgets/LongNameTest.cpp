/*
 * Tests that long names are cut with an ellipsis (U+2026) while the full text stays available. It
 * covers the caption layout that meterFace computes, AnalogMeter's tooltip, ElidingLabel, and
 * RadioGroup items. Each test uses a fixed 16-pixel Tahoma font so that widths do not depend on
 * the default font.
 */
#include "widgets/AnalogMeter.h"
#include "widgets/ElidingLabel.h"
#include "widgets/MeterFace.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QRadioButton>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace vora;

namespace {
const QString kLong32 = QStringLiteral("Battery bank voltage, north roof"); // 32 characters
// Thirty-two wide letters, which the meter cuts at 300x190 (checked at the end of the first test).
const QString kWide32 = QString(32, QLatin1Char('W'));

QFont windowFont() {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(16);
    return f;
}
} // namespace

// The caption, as drawn, never touches a number of the scale, whatever the size and range.
TEST(LongNames, MeterCaptionStaysClearOfTheScale) {
    ASSERT_EQ(kLong32.size(), 32);
    const QSizeF sizes[] = {{160, 110}, {300, 190}, {420, 260}, {600, 200}, {200, 300}};
    const std::pair<int, int> ranges[] = {{0, 100}, {0, 150}, {-100000, 100000}, {-5, 5}};
    for (const QSizeF& size : sizes) {
        for (const auto& [lo, hi] : ranges) {
            for (const QString& caption : {QStringLiteral("Meter1"), kLong32, kWide32}) {
                const MeterFace f = meterFace(size, windowFont(), lo, hi, caption);
                const QString where = QStringLiteral("%1x%2 %3..%4 %5")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(lo)
                                          .arg(hi)
                                          .arg(caption);
                // Rebuilds where the caption lands: its advance width centred on captionBox, with
                // the box's top and height. For example, a 100-pixel caption in a box centred at x
                // 150 spans x 100 to 200.
                const double w = QFontMetricsF(f.captionFont).horizontalAdvance(f.caption);
                const QRectF drawn(f.captionBox.center().x() - w / 2, f.captionBox.top(), w,
                                   f.captionBox.height());
                for (const MeterFace::Label& label : f.labels)
                    EXPECT_FALSE(drawn.intersects(label.box))
                        << where.toStdString() << " hits " << label.text.toStdString();
                // A caption cut down to nothing has no box to check.
                EXPECT_TRUE(f.face.contains(drawn) || f.caption.isEmpty()) << where.toStdString();
                // captionElided is true exactly when the shown text differs from the one passed
                // in.
                EXPECT_EQ(f.captionElided, f.caption != caption) << where.toStdString();
                if (f.captionElided) {
                    EXPECT_TRUE(f.caption.isEmpty() || f.caption.endsWith(QChar(0x2026)))
                        << where.toStdString();
                }
            }
        }
    }
    // At the window's own size a usual name is shown whole and a 32-character one is cut.
    EXPECT_FALSE(meterFace({300, 190}, windowFont(), 0, 100, "Meter1").captionElided);
    EXPECT_TRUE(meterFace({300, 190}, windowFont(), 0, 100, kWide32).captionElided);
}

TEST(LongNames, CutMeterCaptionShowsInFullInTheTooltip) {
    AnalogMeter meter;
    meter.setFont(windowFont());
    meter.setToolTip("Analog measurement");
    meter.resize(300, 190);
    meter.show();
    meter.setCaption(kWide32);
    ASSERT_TRUE(meter.face().captionElided);
    // A tooltip help event at (10, 10), sent directly, so QToolTip::text holds the result once
    // sendEvent returns.
    QHelpEvent tip(QEvent::ToolTip, QPoint(10, 10), meter.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&meter, &tip);
    // The tooltip puts the full caption first, then a newline, then the meter's own tooltip; the
    // next two checks show that neither stored value is changed.
    EXPECT_EQ(QToolTip::text(), kWide32 + "\nAnalog measurement");
    EXPECT_EQ(meter.caption(), kWide32);
    EXPECT_EQ(meter.toolTip(), "Analog measurement");
    QToolTip::hideText();
}

TEST(LongNames, LabelElidesAndKeepsItsText) {
    ElidingLabel label(kLong32);
    label.setFont(windowFont());
    const QFontMetrics fm(windowFont());
    // The size hint is at most kPreferredChars average character widths, so at that size the
    // 32-character name is cut.
    EXPECT_LE(label.sizeHint().width(), fm.averageCharWidth() * ElidingLabel::kPreferredChars);
    label.resize(label.sizeHint());
    label.show();
    EXPECT_EQ(label.text(), kLong32);
    EXPECT_TRUE(label.isElided());
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
    QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), label.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&label, &tip);
    EXPECT_EQ(QToolTip::text(), kLong32);
    QToolTip::hideText();

    // A short text fits the new size hint, which clears the elision.
    label.setText("Meter1");
    label.resize(label.sizeHint());
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.shownText(), "Meter1");
}

TEST(LongNames, RadioItemElidesAndKeepsItsText) {
    RadioGroup group("Instruments names", {"Meter1", "Meter2", "Reserved"}, 2);
    group.setItem(1, kLong32);
    // The second item's button, found by its object name.
    auto* button = group.findChild<QRadioButton*>("Item1");
    EXPECT_EQ(group.item(1), kLong32);
    EXPECT_TRUE(button->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(button->toolTip(), kLong32);
    // A name that fits is shown whole and leaves the button's tooltip empty.
    group.setItem(1, "Pump");
    EXPECT_EQ(button->text(), "Pump");
    EXPECT_EQ(button->toolTip(), "");
}
