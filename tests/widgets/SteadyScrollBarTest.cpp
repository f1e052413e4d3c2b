#include "widgets/SteadyScrollBar.h"

#include "support/PaintCount.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QStringListModel>
#include <QTableView>
#include <QTest>

#include <vector>

using namespace vora;

namespace {

struct ShownBar {
    QWidget host;
    SteadyScrollBar* bar = new SteadyScrollBar(Qt::Vertical, &host);
    test::PaintCount count;

    ShownBar() {
        host.resize(40, 240);
        bar->setGeometry(0, 0, 16, 200);
        bar->setPageStep(10);
        bar->installEventFilter(&count);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // What the window shows of the bar against the bar drawn afresh in its present state.
    bool screenIsCurrent() {
        const QImage shown =
            host.screen()->grabWindow(host.winId(), 0, 0, bar->width(), bar->height()).toImage();
        const QImage fresh = bar->grab().toImage();
        return shown.convertToFormat(QImage::Format_RGB32) == fresh.convertToFormat(QImage::Format_RGB32);
    }
};

// A log that grows while the view follows its end moves range and value every time with the
// handle at the bottom all along: nothing is painted, and the screen stays right.
TEST(SteadyScrollBar, FollowingTheEndOfAGrowingRangePaintsNothing) {
    ShownBar shown;
    shown.bar->setRange(0, 1000);
    shown.bar->setValue(1000);
    shown.settle();
    const int before = shown.count.count;
    for (int n = 1001; n <= 1300; ++n) {
        shown.bar->setRange(0, n);
        shown.bar->setValue(n);
        shown.settle();
    }
    EXPECT_EQ(shown.count.count, before);
    EXPECT_TRUE(shown.screenIsCurrent());
}

// Every change that moves the handle or reaches an end is painted, and the screen then shows the
// bar as it is, whatever came before.
TEST(SteadyScrollBar, ChangesThatShowArePaintedAndTheScreenKeepsUp) {
    struct Step {
        const char* what;
        int maximum;
        int value;
    };
    const std::vector<Step> steps = {
        {"a short range, at its end", 20, 20},       {"back to the top", 20, 0},
        {"a range ten times longer", 200, 0},        {"halfway down", 200, 100},
        {"a step the handle cannot show", 200, 101}, {"no range at all", 0, 0},
        {"a long range, at its end", 5000, 5000},    {"one short of the end", 5000, 4999},
    };
    ShownBar shown;
    for (const Step& step : steps) {
        shown.bar->setRange(0, step.maximum);
        shown.bar->setValue(step.value);
        shown.settle();
        EXPECT_TRUE(shown.screenIsCurrent()) << step.what;
    }
}

// A handle that moves within the range (a pixel every few seconds in a growing log) is painted
// where it was and where it is, not the whole bar, and the screen still shows the bar as it is;
// a paint for another reason before the change is checked still leaves the screen right.
TEST(SteadyScrollBar, AMovingHandleIsPaintedWhereItWasAndIs) {
    ShownBar shown;
    shown.bar->setRange(0, 5000);
    shown.bar->setValue(1000);
    shown.settle();
    test::PaintRegions regions;
    shown.bar->installEventFilter(&regions);
    for (int value : {1100, 1300, 2500, 2600, 4000}) {
        regions.regions.clear();
        shown.bar->setValue(value);
        ASSERT_TRUE(test::waitUntil([&] { return !regions.regions.empty(); })) << value;
        shown.settle();
        for (const QRegion& r : regions.regions)
            EXPECT_LT(r.boundingRect().height(), shown.bar->height()) << value;
        EXPECT_TRUE(shown.screenIsCurrent()) << value;
    }
    // A change followed at once by a paint of the bar's top alone, before the check runs.
    shown.bar->setValue(4500);
    shown.bar->repaint(0, 0, shown.bar->width(), 8);
    shown.settle();
    EXPECT_TRUE(shown.screenIsCurrent());
}

// A view given steady bars still reacts to its bars as with its own: scrolled to the end, it
// asks its model for more rows.
TEST(SteadyScrollBar, AViewWithSteadyBarsFetchesMoreAtTheEnd) {
    struct Growing : QStringListModel {
        int fetches = 0;
        bool canFetchMore(const QModelIndex&) const override { return true; }
        void fetchMore(const QModelIndex&) override { ++fetches; }
    } model;
    model.setStringList(QStringList(200, QStringLiteral("row")));
    QTableView view;
    SteadyScrollBar::install(view);
    view.setModel(&model);
    view.resize(200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    model.fetches = 0;
    ASSERT_GT(view.verticalScrollBar()->maximum(), 0);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_GT(model.fetches, 0);
    EXPECT_NE(qobject_cast<SteadyScrollBar*>(view.horizontalScrollBar()), nullptr);
}

} // namespace
