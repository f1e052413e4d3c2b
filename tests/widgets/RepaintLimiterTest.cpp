#include "widgets/RepaintLimiter.h"

#include "support/TestEnv.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <vector>

using namespace vora;

namespace {

// A shown widget that tells its limiter of each paint and keeps the regions it was given.
struct Limited : QWidget {
    RepaintLimiter limiter{this};
    std::vector<QRegion> paints;
    void paintEvent(QPaintEvent* e) override {
        limiter.painted();
        paints.push_back(e->region());
    }
};

// The frame time is on the program's clock: a change after it has passed on that clock (or with
// the clock set back) is painted at once, with the next events; changes within it are painted
// once, later, as one rectangle around them all.
TEST(RepaintLimiter, PacesRepaintsOnTheProgramsClock) {
    test::TestEnv env;
    Limited w;
    w.resize(200, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(test::waitUntil([&] { return !w.paints.empty(); }));

    const struct {
        const char* what;
        qint64 clockMovesMs;
    } atOnce[] = {
        {"a frame time later", RepaintLimiter::kFrameMs}, {"a second later", 1000}, {"set back", -60000}};
    for (const auto& c : atOnce) {
        env.clock.advanceMs(c.clockMovesMs);
        w.paints.clear();
        w.limiter.request(QRect(10, 10, 5, 5));
        QCoreApplication::processEvents();
        ASSERT_EQ(w.paints.size(), 1u) << c.what;
        EXPECT_EQ(w.paints.front(), QRegion(10, 10, 5, 5)) << c.what;
    }

    // Within the frame time (the clock stands still): two changes, one paint of both.
    w.paints.clear();
    w.limiter.request(QRect(10, 10, 5, 5));
    w.limiter.request(QRect(100, 50, 5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return !w.paints.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(w.paints.size(), 1u);
    EXPECT_EQ(w.paints.front(), QRegion(QRect(10, 10, 95, 45)));
}

} // namespace
