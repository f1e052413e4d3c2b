/*
 * Checks ChannelModel through its public calls and signals: the state each channel starts in, how
 * a frame updates the channels it carries and clamps the meter position into the channel's range,
 * how base-only samples and resets differ from full frames, and that configuration setters
 * announce only real changes. Each test gets a fresh fixture, and the teardown fails a test that
 * leaves any top-level widget open.
 */
#include "channels/ChannelModel.h"
#include "channels/ChannelCount.h"
#include "platform/VoraError.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vora;

namespace {

// Builds a sample whose display value is the base narrowed to double, so a test sets one number
// and both fields agree.
ChannelSample sample(long double base, const QString& text, int position, const QString& line) {
    ChannelSample s;
    s.base = base;
    s.display = static_cast<double>(base);
    s.text = text;
    s.position = position;
    s.valueLine = line;
    return s;
}

// Turns 1-based channel numbers into a ChannelSet, whose bits are 0-based: {2, 7} sets bits 1 and
// 6.
ChannelSet setOf(std::initializer_list<int> channels) {
    ChannelSet set;
    for (int n : channels)
        set.set(n - 1);
    return set;
}

class ChannelModelTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()); }

    test::TestEnv env;
    ChannelModel model;
};

TEST_F(ChannelModelTest, StartsBlankWithItsBuiltRanges) {
    for (const ChannelRecord& r : model.records()) {
        EXPECT_EQ(r.text, "0,0") << r.number;
        EXPECT_EQ(r.position, 0) << r.number;
        EXPECT_FALSE(r.enabled) << r.number;
        EXPECT_EQ(r.rangeMin, 0) << r.number;
        // Channel 1 is expected to start with a range of 0 to 150 and every other channel with 0
        // to 100; a null frame time marks a channel that no frame has reached.
        EXPECT_EQ(r.rangeMax, r.number == 1 ? 150 : 100) << r.number;
        EXPECT_TRUE(r.frameTime.isNull()) << r.number;
    }
}

TEST_F(ChannelModelTest, FrameSetsItsChannelsAndAnnouncesThemOnce) {
    QSignalSpy frames(&model, &ChannelModel::frameApplied);
    ChannelFrame frame;
    frame.time = QDateTime(QDate(2026, 3, 14), QTime(12, 0, 1));
    frame.set(2, sample(1.25L, "13,20", 13, "Solar = 13,20"));
    frame.set(7, sample(-0.5L, "-25,5", -26, "Load = -25,5")); // below the range: held at 0
    frame.set(9, sample(3.5L, "0,0", 500, "Bat = 0,0"));       // above: held at 100
    model.applyFrame(frame);

    // One signal carries the whole frame's channel set, not one signal per channel.
    ASSERT_EQ(frames.count(), 1);
    EXPECT_EQ(frames.at(0).at(0).value<ChannelSet>(), setOf({2, 7, 9}));
    const ChannelRecord& two = model.record(2);
    EXPECT_EQ(two.base, 1.25L);
    EXPECT_EQ(two.text, "13,20");
    EXPECT_EQ(two.position, 13);
    EXPECT_EQ(two.valueLine, "Solar = 13,20");
    EXPECT_EQ(two.frameTime, frame.time);
    EXPECT_EQ(model.record(7).position, 0);
    EXPECT_EQ(model.record(9).position, 100);
    EXPECT_EQ(model.record(1).text, "0,0"); // absent channels keep what they hold
    EXPECT_TRUE(model.record(1).frameTime.isNull());
}

TEST_F(ChannelModelTest, BaseOnlySampleKeepsTheShownReadingAndIsNotAnnounced) {
    ChannelFrame first;
    first.set(3, sample(2.0L, "2,000", 2, "A = 2,000"));
    model.applyFrame(first);
    // The spy starts after the first frame, so only the signals of the base-only frame are
    // counted.
    QSignalSpy frames(&model, &ChannelModel::frameApplied);
    ChannelFrame second;
    ChannelSample partial = sample(9.0L, "9,000", 9, "A = 9,000");
    partial.baseOnly = true;
    second.set(3, partial);
    model.applyFrame(second);
    // A base-only sample replaces base but keeps the text and position from the first frame.
    EXPECT_EQ(model.record(3).base, 9.0L);
    EXPECT_EQ(model.record(3).text, "2,000");
    EXPECT_EQ(model.record(3).position, 2);
    EXPECT_EQ(frames.count(), 0);
}

TEST_F(ChannelModelTest, ResetBlanksReadingsButKeepsBaseAndValueLine) {
    // Channel 4's range becomes 5..50, so the reset's blank position 0 is clamped up to 5.
    model.setRange(4, 5, 50);
    ChannelFrame frame;
    for (int n = 1; n <= kChannelCount; ++n)
        frame.set(n, sample(n, "7,7", 7, "x = 7,7"));
    model.applyFrame(frame);
    QSignalSpy resets(&model, &ChannelModel::readingsReset);

    model.resetReadings();
    ASSERT_EQ(resets.count(), 1);
    // resetReadings announces every channel in one signal, while blank announces only the channel
    // it is given.
    EXPECT_TRUE(resets.at(0).at(0).value<ChannelSet>().all());
    for (const ChannelRecord& r : model.records()) {
        EXPECT_EQ(r.text, "0,0") << r.number;
        EXPECT_EQ(r.position, r.number == 4 ? 5 : 0) << r.number; // 0 held within the range
        EXPECT_EQ(r.base, static_cast<long double>(r.number)) << r.number;
        EXPECT_EQ(r.valueLine, "x = 7,7") << r.number;
    }

    // The channels are refilled first, so blanking channel 6 can be told apart from channel 5,
    // which keeps '7,7'.
    model.applyFrame(frame);
    model.blank(6);
    ASSERT_EQ(resets.count(), 2);
    EXPECT_EQ(resets.at(1).at(0).value<ChannelSet>(), setOf({6}));
    EXPECT_EQ(model.record(6).text, "0,0");
    EXPECT_EQ(model.record(5).text, "7,7");
}

TEST_F(ChannelModelTest, ConfigChangesAreAnnouncedPerChannelAndField) {
    QSignalSpy changes(&model, &ChannelModel::configChanged);
    model.setEnabled(3, true);
    // Seven calls give five signals, because a setter given the value it already holds emits
    // nothing; the repeated unit call shows the same.
    model.setEnabled(3, true); // unchanged: silent
    model.setUnitIndex(2, 1);
    model.setUnitIndex(2, 1);
    model.setName(5, "Battery");
    model.setRange(6, -10, 10);
    model.setRate(8, "5");

    using F = ChannelModel::Field;
    const std::vector<std::pair<int, F>> expected{
        {3, F::Enabled}, {2, F::Unit}, {5, F::Name}, {6, F::Range}, {8, F::Rate}};
    ASSERT_EQ(changes.count(), static_cast<int>(expected.size()));
    for (int i = 0; i < changes.count(); ++i) {
        EXPECT_EQ(changes.at(i).at(0).toInt(), expected[i].first) << i;
        // The signal's second argument is the Field that changed, so a listener can react to one
        // kind of change.
        EXPECT_EQ(changes.at(i).at(1).value<F>(), expected[i].second) << i;
    }
    EXPECT_TRUE(model.record(3).enabled);
    EXPECT_EQ(model.record(2).unitIndex, 1);
    EXPECT_EQ(model.record(8).rate, "5");
}

TEST_F(ChannelModelTest, NameShowsWithTheMeterPositionInTheValueLine) {
    ChannelFrame frame;
    frame.set(2, sample(1, "42,17", 42, "old = 42,17"));
    model.applyFrame(frame);
    model.setName(2, "Panel");
    EXPECT_EQ(model.record(2).name, "Panel");
    // After a rename the value line is rebuilt from the new name and the integer position, so
    // '42,17' becomes 'Panel = 42'.
    EXPECT_EQ(model.record(2).valueLine, "Panel = 42");
}

TEST_F(ChannelModelTest, InvertedRangeIsRefusedAndChangesNothing) {
    ChannelFrame frame;
    frame.set(1, sample(1, "120", 120, "a = 120"));
    model.applyFrame(frame);
    QSignalSpy changes(&model, &ChannelModel::configChanged);
    // setRange must throw VoraError when min is above max; reaching FAIL means it returned
    // normally.
    try {
        model.setRange(1, 10, 9);
        FAIL() << "no error raised";
    } catch (const VoraError& e) {
        EXPECT_EQ(e.message(), "Value out of range.");
    }
    // The refused call raises no configChanged and leaves channel 1's built range of 0..150.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(model.record(1).rangeMin, 0);
    EXPECT_EQ(model.record(1).rangeMax, 150);

    model.setRange(1, 10, 100); // a narrower range pulls the position in
    EXPECT_EQ(model.record(1).position, 100);
    // A range of one value is accepted and forces the position onto it, so 100 becomes 7.
    model.setRange(1, 7, 7);
    EXPECT_EQ(model.record(1).position, 7);
}

} // namespace
