#pragma once

#include "channels/SecondSampleStage.h"
#include "publishing/Broker.h"
#include "publishing/Publisher.h"
#include "support/TestEnv.h"

#include <QTest>
#include <QTimeZone>

#include <memory>

#include <gtest/gtest.h>

namespace vora::test {

// Short waits so reconnection shows within a test's seconds.
inline Publisher::Timings quickTimings() {
    Publisher::Timings t;
    t.firstRetry = std::chrono::milliseconds(100);
    t.maxRetry = std::chrono::milliseconds(400);
    return t;
}

// The demo's channels: 1-3 on with units 0/1/2, 6 and 7 on without unit conversion.
inline ChannelStates demoChannels(float base = 1.0f) {
    ChannelStates c;
    const char* units[] = {"Ampere", "Voltage", "Temperature"};
    for (int n : {1, 2, 3, 6, 7}) {
        ChannelState s;
        s.value = base + static_cast<float>(n) / 4;
        s.text = QString::number(s.value).left(5);
        s.unitIndex = n <= 3 ? n - 1 : 1;
        s.unitName = QString::fromLatin1(units[s.unitIndex]);
        s.name = QStringLiteral("Meter%1").arg(n);
        c[n - 1] = s;
    }
    return c;
}

// One completed second as the stage hands it on: the given channels' states at `time`, the
// channels with a state enabled.
inline SecondSamples secondOf(const QDateTime& time, const ChannelStates& channels) {
    SecondSamples s;
    s.second = time.toSecsSinceEpoch();
    for (int i = 0; i < kPublishedChannels; ++i) {
        if (!channels[i])
            continue;
        s.channels[i] = *channels[i];
        s.channels[i]->time = time;
        s.enabled.set(i);
    }
    return s;
}

// One frame offered to the stage.
inline void offerFrame(SecondSampleStage& stage, const QDateTime& time, const ChannelStates& channels) {
    const SecondSamples s = secondOf(time, channels);
    stage.offer(time, s.channels, s.enabled);
}

inline bool waitForStatus(const Publisher& p, PublishStatus status, int timeoutMs = 5000) {
    return QTest::qWaitFor([&] { return p.status() == status; }, timeoutMs);
}

// A broker, a private world, a publisher for device 127.0.0.1 and a subscriber to everything.
struct RunningPublisher {
    Broker broker;
    TestEnv env;
    Publisher publisher{quickTimings(), nullptr};
    std::unique_ptr<Subscriber> sub;
    QString base = QStringLiteral("vora/127-0-0-1");

    bool up(MqttSettings s = {}) {
        if (!broker.start())
            return false;
        sub = std::make_unique<Subscriber>(broker.plainPort());
        if (s.host.isEmpty())
            s = brokerSettings(broker.port());
        publisher.apply(s, {}, QStringLiteral("127.0.0.1"));
        return waitForStatus(publisher, PublishStatus::Connected);
    }
};

inline QDateTime at(int second, int ms = 0) {
    return QDateTime(QDate(2026, 3, 14), QTime(12, 0, 0), Qt::OffsetFromUTC, 3600)
        .addSecs(second)
        .addMSecs(ms);
}

} // namespace vora::test
