#include "channels/SecondSampleStage.h"
#include "ZoneLookups.h"
#include "channels/ChannelCount.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vora;

namespace {

QDateTime second(int s, int ms = 0) {
    return QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0)).addSecs(s).addMSecs(ms);
}

// Channel 2 on with the value `v` (the other channels off).
void offer(SecondSampleStage& stage, const QDateTime& time, float v) {
    std::array<std::optional<SecondSample>, kChannelCount> samples;
    samples[1] =
        SecondSample{v, QString::number(v), 0, QStringLiteral("Ampere"), QStringLiteral("Load"), time};
    stage.offer(time, samples, ChannelSet().set(1));
}

float valueOf(const QSignalSpy& spy, int i, int channel) {
    return spy.at(i).at(0).value<SecondSamples>().channels[channel - 1]->value;
}

// A channel model with channels 1 and 2 on, named and with units.
struct ModelRig {
    test::TestEnv env;
    ChannelModel model;
    SecondSampleStage stage{model};
    QSignalSpy spy{&stage, &SecondSampleStage::secondCompleted};

    ModelRig() {
        for (int n : {1, 2}) {
            model.setEnabled(n, true);
            model.setUnitIndex(n, n - 1);
            model.setName(n, QStringLiteral("Meter%1").arg(n));
        }
    }
    // A frame setting channels 1 to 3 at the clock's time `t`.
    void frame(const QDateTime& t, double v) {
        env.clock.set(t);
        ChannelFrame f;
        f.time = t;
        for (int n = 1; n <= 3; ++n) {
            ChannelSample s;
            s.display = v + n;
            s.text = QString::number(v + n);
            f.set(n, s);
        }
        model.applyFrame(f);
    }
    // Waits for the stage's timer to fire once.
    bool timerFires() {
        QSignalSpy fired(stage.findChild<QTimer*>(), &QTimer::timeout);
        return fired.wait(5000);
    }
    SecondSamples at(int i) const { return spy.at(i).at(0).value<SecondSamples>(); }
};

} // namespace

TEST(SecondSampleStage, LastFrameOfEachSecondWinsAndTheNextSecondIsHeld) {
    test::TestEnv env;
    SecondSampleStage stage;
    QSignalSpy spy(&stage, &SecondSampleStage::secondCompleted);
    offer(stage, second(0, 100), 1);
    offer(stage, second(0, 900), 2);
    EXPECT_EQ(spy.count(), 0);
    offer(stage, second(1, 50), 3);
    ASSERT_EQ(spy.count(), 1);
    const auto first = spy.at(0).at(0).value<SecondSamples>();
    EXPECT_EQ(first.second, second(0).toSecsSinceEpoch());
    EXPECT_EQ(valueOf(spy, 0, 2), 2);
    EXPECT_FALSE(first.channels[0].has_value()) << "channel 1 had no frame";
    EXPECT_TRUE(stage.holding()) << "the current second is held";
    stage.flush();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(valueOf(spy, 1, 2), 3);
    EXPECT_FALSE(stage.holding());
    // A clock stepped back: the earlier second ends the held one too.
    offer(stage, second(5, 10), 4);
    offer(stage, second(3, 10), 5);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(valueOf(spy, 2, 2), 4);
}

// Frames at 5 ms and 995 ms into every second: each second is handed on once, with its last
// frame, whether a frame of the next second or the timer ends it; the timer never hands on a
// second the clock has not left, nor a frame of the next second with the one before.
TEST(SecondSampleStage, FramesAt5And995MsGiveOneSampleASecondFromTheModel) {
    ModelRig r;
    r.frame(second(0, 5), 0);
    r.frame(second(0, 995), 10);
    r.frame(second(1, 5), 20); // ends second 0
    ASSERT_EQ(r.spy.count(), 1);
    ASSERT_TRUE(r.timerFires()); // the clock is still in second 1
    EXPECT_EQ(r.spy.count(), 1);
    r.frame(second(1, 995), 30);
    ASSERT_TRUE(r.timerFires());
    EXPECT_EQ(r.spy.count(), 1) << "second 1 is not over by the clock";
    r.env.clock.set(second(2, 3)); // over, and no frame of second 2 yet
    ASSERT_TRUE(r.timerFires());
    ASSERT_EQ(r.spy.count(), 2);
    r.frame(second(2, 5), 40);
    r.frame(second(2, 995), 50);
    r.env.clock.set(second(3, 25));
    ASSERT_TRUE(r.timerFires());
    ASSERT_EQ(r.spy.count(), 3);

    const double expected[] = {10, 30, 50};
    for (int i = 0; i < 3; ++i) {
        const SecondSamples s = r.at(i);
        EXPECT_EQ(s.second, second(i).toSecsSinceEpoch()) << i;
        ASSERT_TRUE(s.channels[0] && s.channels[1]) << i;
        EXPECT_FALSE(s.channels[2]) << "channel 3 is off";
        EXPECT_EQ(s.channels[0]->value, expected[i] + 1) << i;
        EXPECT_EQ(s.channels[1]->value, expected[i] + 2) << i;
        EXPECT_EQ(s.channels[0]->time, second(i, 995)) << i;
        EXPECT_EQ(s.channels[1]->name, "Meter2");
        EXPECT_EQ(s.channels[1]->unitName, "Voltage");
        EXPECT_EQ(s.enabled, ChannelSet().set(0).set(1));
    }
}

TEST(SecondSampleStage, ReadingsGoingBlankOrAChannelSwitchedOffEndTheSecond) {
    ModelRig r;
    r.frame(second(0, 100), 0);
    r.model.resetReadings(); // the connection closed
    ASSERT_EQ(r.spy.count(), 1);
    EXPECT_TRUE(r.at(0).channels[0].has_value());
    r.frame(second(1, 100), 0);
    r.model.setEnabled(1, false);
    r.stage.flush();
    ASSERT_EQ(r.spy.count(), 2);
    EXPECT_FALSE(r.at(1).channels[0].has_value()) << "switched off within the second";
    EXPECT_FALSE(r.at(1).enabled.test(0));
    EXPECT_TRUE(r.at(1).channels[1].has_value());
}

// Two frames a second for a minute: the stage works out each frame's second without asking the
// C library for the zone each time (a check of the zone file on disk per call).
TEST(SecondSampleStage, LooksTheZoneUpOnceAMinuteNotPerFrame) {
    test::TestEnv env;
    SecondSampleStage stage;
    QSignalSpy spy(&stage, &SecondSampleStage::secondCompleted);
    std::vector<QDateTime> times;
    for (int half = 0; half < 120; ++half)
        times.push_back(second(half / 2, half % 2 * 500 + 5));
    const int before = test::zoneLookups();
    for (const QDateTime& t : times)
        offer(stage, t, 1);
    EXPECT_LE(test::zoneLookups() - before, 1);
    EXPECT_EQ(spy.count(), 59) << "every second but the held last one is handed on";
}
